#!/usr/bin/env bash
# Builds Quindle and starts it: against the simulated board by default, or alone with --board.
#   ./tools/run.sh                 simulated board on a pseudo-terminal, linked as COM2
#   ./tools/run.sh --board         Quindle alone, for a real board (see the user guide's port names)
#   ./tools/run.sh -- ARGS...      extra options for the simulated board, e.g. --signal square
# The board's own messages (its --help, errors and reports) reach the terminal; when it ends
# before its link appears, so does this script, with the board's status and no window.
# For tests: QUINDLE_RUN_BUILD=DIR uses the programs already built in DIR (nothing is installed
# or built), and QUINDLE_RUN_WINDOW=PROGRAM runs PROGRAM in place of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=simulated
if [ "${1:-}" = "--board" ]; then
    mode=board
    shift
fi
[ "${1:-}" = "--" ] && shift

build="${QUINDLE_RUN_BUILD:-}"
if [ -z "$build" ]; then
    build=build
    tools/deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" --target quindle quindle-simboard
fi
window="${QUINDLE_RUN_WINDOW:-$build/app/quindle}"

if [ "$mode" = board ]; then
    exec "$window"
fi

# Each run has a folder and link of its own, so a second run never takes the first one's board.
rundir=$(mktemp -d -p "${XDG_RUNTIME_DIR:-/tmp}" quindle-run.XXXXXX 2>/dev/null ||
         mktemp -d -p /tmp quindle-run.XXXXXX)
link="$rundir/com2"
board=""
cleanup() {
    if [ -n "$board" ]; then
        kill "$board" 2>/dev/null || true
        wait "$board" 2>/dev/null || true
    fi
    rm -rf "$rundir"
}
trap cleanup EXIT
# A sine with a harmonic at 200 Hz shows a few periods at the start's 100 us sample time, and
# its default 2.5 V +- 2 V most of the start's 5 V range.
[ $# -eq 0 ] && set -- --signal sine2 --freq 200
# The board prints its slave device's path, or its help, on stdout.
"$build/tools/simboard/quindle-simboard" --link "$link" --until-pid $$ "$@" &
board=$!
for _ in $(seq 200); do
    [ -e "$link" ] && break
    if ! kill -0 "$board" 2>/dev/null; then
        status=0
        wait "$board" || status=$?
        board=""
        exit "$status"
    fi
    sleep 0.05
done
if [ ! -e "$link" ]; then
    echo "run.sh: the simulated board made no link at $link in 10 s" >&2
    exit 1
fi
echo "Simulated board on $link (COM2). Click the tick button to open the link."
status=0
QUINDLE_COM2="$link" "$window" || status=$?
exit "$status"
