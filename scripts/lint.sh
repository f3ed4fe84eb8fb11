#!/usr/bin/env bash
# The style checks: clang-format's layout (checked, never applied), then clang-tidy over src/ and
# tests/ with the compile commands of the build folder given (build/ by default). Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json" >&2; exit 2; }

mapfile -t sources < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${sources[@]}"

# run-clang-tidy prints every finding but fails only when clang-tidy does: .clang-tidy makes each
# finding an error.
log="$build/clang-tidy.log"
if ! run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$PWD/(src|tests)/" 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' >"$log"; then
  grep -E 'warning:|error:' -A3 "$log" >&2 || cat "$log" >&2
  echo "lint: clang-tidy findings (all of them in $log)" >&2
  exit 1
fi
