#!/usr/bin/env bash
# Builds Quindle and starts it: against the simulated board by default, or alone with --board.
#   ./tools/run.sh                 simulated board on a pseudo-terminal, linked as COM2
#   ./tools/run.sh --board         Quindle alone, for a real board (see the README's port names)
#   ./tools/run.sh -- ARGS...      extra options for the simulated board, e.g. --signal square
set -euo pipefail
cd "$(dirname "$0")/.."
mode=simulated
if [ "${1:-}" = "--board" ]; then
    mode=board
    shift
fi
[ "${1:-}" = "--" ] && shift

tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quindle quindle-simboard

if [ "$mode" = board ]; then
    exec build/app/quindle
fi

rundir="${XDG_RUNTIME_DIR:-/tmp}/quindle-$(id -u)"
mkdir -p "$rundir"
link="$rundir/simboard-com2"
# A sine with a harmonic at 200 Hz shows a few periods at the start's 100 us sample time.
[ $# -eq 0 ] && set -- --signal sine2 --freq 200
build/tools/simboard/quindle-simboard --link "$link" --until-pid $$ "$@" >/dev/null &
board=$!
trap 'kill "$board" 2>/dev/null || true; wait "$board" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -e "$link" ] && break
    sleep 0.05
done
echo "Simulated board on $link (COM2). Click the tick button to open the link."
QUINDLE_COM2="$link" build/app/quindle
