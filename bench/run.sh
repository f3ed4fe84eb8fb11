#!/bin/sh
# The benchmarks, each printing quire's figures beside a baseline measured in the same run. Builds
# nothing (make bench builds first). Test files are generated into bench/out on the first run.
# First the real quire in a pseudo-terminal at 80x25 against less, with wc -l and grep as the floor
# (RUNS sets the runs per figure); then the picture chapter against decoding alone.
set -eu
cd "$(dirname "$0")/.."
echo "== the reader in a terminal, against less -n -I, wc -l and grep -c -i"
build/bench/bench_terminal_bench build/quire bench/out "${RUNS:-5}"
echo
echo "== a 640x480 picture chapter on 80x25, against decoding alone"
build/bench/bench_picture_bench bench/out
