#!/bin/sh
# The benchmark: the real quire in a pseudo-terminal at 80x25 against less, with wc -l and grep as
# the floor, all in the same run, printing the ratios. Builds nothing (make bench builds first).
# The test files are generated into bench/out on the first run. RUNS sets the runs per figure.
set -eu
cd "$(dirname "$0")/.."
build/bench/bench_terminal_bench build/quire bench/out "${RUNS:-5}"
