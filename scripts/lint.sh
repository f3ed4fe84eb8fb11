#!/usr/bin/env bash
# The style checks: clang-format's layout (checked, never applied), then clang-tidy over src/ and
# tests/ with the compile commands of the build folder given (build/ by default), and over the fuzz
# targets with those of the fuzz build folder, when one is given. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
fuzz_build=${2:-}
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json" >&2; exit 2; }
if [ -n "$fuzz_build" ] && [ ! -f "$fuzz_build/compile_commands.json" ]; then
  echo "lint: no $fuzz_build/compile_commands.json" >&2
  exit 2
fi

mapfile -t sources < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${sources[@]}"

# run-clang-tidy prints every finding but fails only when clang-tidy does: .clang-tidy makes each
# finding an error. LINT_JOBS sets how many run at once (all cores by default).
tidy() {
  local folder=$1 files=$2 log="$1/clang-tidy.log"
  if ! run-clang-tidy -quiet -p "$folder" -j "${LINT_JOBS:-$(nproc)}" "$files" 2>&1 |
    sed 's/\x1b\[[0-9;]*m//g' >"$log"; then
    grep -E 'warning:|error:' -A3 "$log" >&2 || cat "$log" >&2
    echo "lint: clang-tidy findings (all of them in $log)" >&2
    exit 1
  fi
}
tidy "$build" "^$PWD/(src|tests)/"
# The fuzz build compiles src/ too, but with other flags; only the targets themselves are new there.
[ -z "$fuzz_build" ] || tidy "$fuzz_build" "^$PWD/tests/fuzz/"
