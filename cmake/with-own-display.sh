#!/usr/bin/env bash
# Runs a GUI suite on an X server of its own (Xvfb), so that suites can run side by side without
# taking each other's keyboard focus or windows, and none touches the display it was started
# from:  with-own-display.sh <program> [arguments...]
set -uo pipefail
fifo_dir=$(mktemp -d "${TMPDIR:-/tmp}/qz-display.XXXXXX") || exit 1
fifo=$fifo_dir/display
mkfifo "$fifo" || exit 1
# The server names its display on the descriptor once it accepts connections (-displayfd).
/usr/bin/Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp -noreset 4>"$fifo" >/dev/null 2>&1 &
server=$!
cleanup() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$fifo_dir"
}
trap cleanup EXIT
if ! read -r -t 30 number <"$fifo" || [ -z "$number" ]; then
    echo "with-own-display: Xvfb did not start" >&2
    exit 1
fi
DISPLAY=:$number "$@"
