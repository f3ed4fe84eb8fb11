#!/usr/bin/env bash
# Fuzzes each target in turn: run.sh BUILD_DIR SECONDS JOBS [TARGET...], every target when none is
# named. New inputs go to BUILD_DIR/found/, crashes to BUILD_DIR/artifacts/; the kept corpus in
# tests/fuzz/corpus/ is only read.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="$2"
jobs="$3"
shift 3
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for corpus in "$here"/corpus/*/; do names+=("$(basename "$corpus")"); done
fi
# Every input writes files; in memory that goes several times faster than on a disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
status=0
for name in "${names[@]}"; do
  corpus="$here/corpus/$name"
  target="$build/fuzz_$name"
  if [ ! -x "$target" ] || [ ! -d "$corpus" ]; then
    echo "run.sh: no fuzz target $name" >&2
    exit 2
  fi
  log="$build/$name.log"
  mkdir -p "$build/found/$name" "$build/artifacts"
  options=(-timeout=25 -artifact_prefix="$build/artifacts/$name-")
  [ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
  fuzzing=(-max_total_time="$seconds")
  [ "$jobs" -gt 1 ] && fuzzing+=(-fork="$jobs")
  echo "fuzz_$name: $seconds s on $jobs processes"
  # Forked runs pass over inputs that already fail: those are looked for in one process first.
  if ! "$target" "${options[@]}" -runs=0 "$build/found/$name" "$corpus" >"$log" 2>&1 ||
    ! "$target" "${options[@]}" "${fuzzing[@]}" "$build/found/$name" "$corpus" >>"$log" 2>&1; then
    echo "fuzz_$name found a fault: see $log and $build/artifacts/"
    status=1
  fi
  grep -E '^#[0-9]+' "$log" | tail -n 1 || true
done
exit "$status"
