#!/usr/bin/env bash
# tools/run.sh against the simulated board already built, with a stand-in for the window:
# the board's help and errors reach the terminal and end the script with the board's status
# and no window; each run gets a link of its own that the window finds in QUINDLE_COM2.
#   run_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The window's stand-in: records what it was given, then waits for its release file if one is
# named, and ends with the status it is told.
cat >"$work/window" <<'STUB'
#!/usr/bin/env bash
out=$STUB_OUT
printf '%s\n' "${QUINDLE_COM2-unset}" >"$out.com2"
if [ -n "${QUINDLE_COM2:-}" ] && [ -L "$QUINDLE_COM2" ] && [ -c "$QUINDLE_COM2" ]; then
    echo "a symlink to a terminal device" >"$out.kind"
fi
if [ -n "${STUB_RELEASE:-}" ]; then
    for _ in $(seq 600); do
        [ -e "$STUB_RELEASE" ] && break
        sleep 0.05
    done
    [ -e "${QUINDLE_COM2:-/nonexistent}" ] && echo yes >"$out.stillthere"
fi
exit "${STUB_STATUS:-0}"
STUB
chmod +x "$work/window"

# run.sh NAME ARGS...: runs the script with the stand-in; output in $work/NAME.{out,err,status}.
run() {
    local name=$1
    shift
    QUINDLE_RUN_BUILD="$build_dir" QUINDLE_RUN_WINDOW="$work/window" STUB_OUT="$work/$name" \
        "$source_dir/tools/run.sh" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
    echo $? >"$work/$name.status"
}
contains() { grep -qF -- "$2" "$1"; }

# The board's help reaches the terminal, the script ends with its status and starts no window.
run help -- --help
[ "$(cat "$work/help.status")" = 0 ] || fail "--help: status $(cat "$work/help.status")"
contains "$work/help.out" "Usage: quindle-simboard" || fail "--help: the help text is lost"
contains "$work/help.out" "Simulated board on" && fail "--help: the script went on after the board"
[ -e "$work/help.com2" ] && fail "--help: a window was started"

# A bad option: the board's error reaches the terminal with its status; no window.
run badoption -- --signal sawtooth
[ "$(cat "$work/badoption.status")" = 2 ] ||
    fail "bad option: status $(cat "$work/badoption.status"), not the board's 2"
contains "$work/badoption.err" "bad value 'sawtooth' for --signal" ||
    fail "bad option: the board's error is lost"
[ -e "$work/badoption.com2" ] && fail "bad option: a window was started"

# A run: the window is given a link to the board's terminal, and the window's status is the
# script's; the link and its folder are gone afterwards.
STUB_STATUS=3 run plain
[ "$(cat "$work/plain.status")" = 3 ] || fail "plain run: status $(cat "$work/plain.status")"
[ "$(cat "$work/plain.kind" 2>/dev/null)" = "a symlink to a terminal device" ] ||
    fail "plain run: QUINDLE_COM2 '$(cat "$work/plain.com2" 2>/dev/null)' is no link to a terminal"
contains "$work/plain.out" "Simulated board on $(cat "$work/plain.com2") (COM2)" ||
    fail "plain run: the link is not announced"
[ -e "$(dirname "$(cat "$work/plain.com2")")" ] && fail "plain run: the link's folder stays behind"

# Two runs at once: each has its own link, and the second ending leaves the first one's link.
STUB_RELEASE="$work/release" run first &
first=$!
for _ in $(seq 600); do
    [ -e "$work/first.com2" ] && break
    sleep 0.05
done
run second
touch "$work/release"
wait "$first"
[ -e "$work/first.com2" ] || fail "two runs: the first window was never started"
[ "$(cat "$work/first.com2")" != "$(cat "$work/second.com2")" ] ||
    fail "two runs share the link $(cat "$work/first.com2")"
[ "$(cat "$work/second.kind" 2>/dev/null)" = "a symlink to a terminal device" ] ||
    fail "two runs: the second window has no link of its own"
[ -e "$work/first.stillthere" ] || fail "two runs: the second run took the first one's link"
[ "$(cat "$work/first.status")" = 0 ] || fail "two runs: the first ended with $(cat "$work/first.status")"

# --board starts the window alone, with no board and no link.
run board --board
[ "$(cat "$work/board.com2" 2>/dev/null)" = unset ] || fail "--board: QUINDLE_COM2 was set"

if [ "$failures" -ne 0 ]; then
    for f in "$work"/*.out "$work"/*.err; do
        echo "--- $(basename "$f")"
        cat "$f"
    done
    exit 1
fi
echo "run.sh: every case passed"
