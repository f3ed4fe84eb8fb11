#!/usr/bin/env bash
# Fuzzes each target in turn: run.sh BUILD_DIR SECONDS JOBS. New inputs go to BUILD_DIR/found/,
# crashes to BUILD_DIR/artifacts/; the kept corpus in tests/fuzz/corpus/ is only read.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="$2"
jobs="$3"
# Every input writes files; in memory that goes several times faster than on a disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
status=0
for corpus in "$here"/corpus/*/; do
  name="$(basename "$corpus")"
  mkdir -p "$build/found/$name" "$build/artifacts"
  options=(-max_total_time="$seconds" -timeout=25 -artifact_prefix="$build/artifacts/$name-")
  [ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  echo "fuzz_$name: $seconds s on $jobs processes"
  if ! "$build/fuzz_$name" "${options[@]}" "$build/found/$name" "$corpus" >"$build/$name.log" 2>&1; then
    echo "fuzz_$name found a fault: see $build/$name.log and $build/artifacts/"
    status=1
  fi
  grep -E '^#[0-9]+' "$build/$name.log" | tail -n 1 || true
done
exit "$status"
