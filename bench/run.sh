#!/bin/sh
# Loading to the end of a chapter against wc -l. Builds nothing: build the bench_load_bench target
# in build/ first. The test files are generated into bench/out on the first run.
set -eu
cd "$(dirname "$0")/.."
bench=build/bench/bench_load_bench
[ -x "$bench" ] || bench=build/bench_load_bench
exec "$bench" bench/out "$@"
