#!/bin/sh
# The benchmarks, each printing quire's figures beside a baseline measured in the same run. Builds
# nothing (make bench builds first). Test files are generated into bench/out on the first run.
set -eu
cd "$(dirname "$0")/.."
echo "== loading a chapter to its end, against wc -l"
build/bench/bench_load_bench bench/out
echo
echo "== the viewer on a 10,000,000-line chapter"
build/bench/bench_viewer_bench bench/out "${VIEWER_LINES:-10000000}"
echo
echo "== find and global search, against grep -c -i"
build/bench/bench_search_bench bench/out
echo
echo "== a 640x480 picture chapter on 80x25, against decoding alone"
build/bench/bench_picture_bench bench/out
