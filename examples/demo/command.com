#!/bin/sh
# A stand-in command interpreter for books: "command.com /cNAME.BAT" runs the
# batch file NAME.BAT with sh. Batch files keep their DOS line ends, so the
# carriage returns are dropped before sh sees the lines. This book's batch
# files are shell scripts written for it: without it in the book's folder,
# quire runs a batch file in DOSBox, as the DOS batch file of a DOS book.

case $1 in
/[cC]*) batch=${1#/?} ;;
*)
  echo "usage: command.com /cNAME.BAT" >&2
  exit 1
  ;;
esac

# DOS names ignore letter case: take the first file that matches in any case.
if [ ! -f "$batch" ]; then
  wanted=$(printf '%s' "$batch" | tr '[:lower:]' '[:upper:]')
  for candidate in *; do
    if [ "$(printf '%s' "$candidate" | tr '[:lower:]' '[:upper:]')" = "$wanted" ]; then
      batch=$candidate
      break
    fi
  done
fi
if [ ! -f "$batch" ]; then
  echo "command.com: cannot find $batch" >&2
  exit 1
fi

script=$(tr -d '\r' <"$batch") || exit 1
exec sh -c "$script" "$batch"
