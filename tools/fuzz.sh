#!/usr/bin/env bash
# Builds the libFuzzer target with clang in build-fuzz/ and runs it on the committed seeds.
#   tools/fuzz.sh                      60 seconds
#   tools/fuzz.sh 600                  ten minutes
#   tools/fuzz.sh 0 -runs=10000000     no time limit: ten million inputs
#   tools/fuzz.sh 0 -runs=10000000 -fork=6   the same on six worker processes
# Options after the duration go to libFuzzer. Fails when libFuzzer finds a crash, a sanitizer
# report or a broken invariant; the input that did it is left in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=build-fuzz

# Only the fuzz target and the libraries below it are built; none of them needs a display.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUINDLE_FUZZ=ON -DQUINDLE_TESTS=ON -DQUINDLE_BENCH=OFF \
    >/dev/null
cmake --build "$build" --target quindle_fuzz

# The corpus keeps what earlier runs found; the seeds are copied in afresh each time.
mkdir -p "$build/corpus" "$build/crashes"
cp tests/fuzz/seeds/* "$build/corpus/"
before=$(find "$build/crashes" -type f | wc -l)

status=0
"$build/tests/fuzz/quindle_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/" "$@" "$build/corpus" 2>&1 | tee "$build/fuzz.log" ||
    status=$?

after=$(find "$build/crashes" -type f | wc -l)
echo "---"
# A single process ends with libFuzzer's final stats; with -fork=N the parent prints none, and
# the count of inputs run is that of its last status line.
last() { grep -E "$1" "$build/fuzz.log" | tail -n 1 || true; }
last '^#[0-9]+[[:space:]]+DONE'
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' \
    "$build/fuzz.log" || true
units=$(last '^stat::number_of_executed_units' | awk '{print $2}')
if [ -z "$units" ]; then
    last '^#[0-9]+: cov:'
    units=$(last '^#[0-9]+: cov:' | sed -E 's/^#([0-9]+):.*/\1/')
fi
echo "inputs run: ${units:-unknown}"
if [ "$status" -ne 0 ] || [ "$after" -ne "$before" ]; then
    echo "fuzz: libFuzzer found a fault (exit $status); see $build/crashes/" >&2
    exit 1
fi
