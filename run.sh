#!/usr/bin/env bash
# Builds the software (once) and starts it: the settings program, with the virtual mouse
# when no real mouse is present. Installs what the build needs on a fresh Debian machine.
#   ./run.sh [--rebuild] [arguments for the settings program]
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD="$ROOT/build"
BIN="$BUILD/bin"

if [ "${1:-}" = "--rebuild" ] || [ ! -f "$BUILD/build.ninja" ]; then
    [ "${1:-}" = "--rebuild" ] && shift
    # test.sh knows the package list: it installs what is missing and configures the build.
    QZ_SETUP_ONLY=1 ./test.sh
fi
cmake --build "$BUILD" -j "$(nproc)"

# A real mouse shows up as a hidraw node with the mouse's vendor id; otherwise use the virtual one.
have_real_mouse() {
    for f in /sys/class/hidraw/hidraw*/device/uevent; do
        [ -f "$f" ] && grep -qi "HID_ID=.*:0000${QZ_MOUSE_VID:-2E8B}:" "$f" && return 0
    done
    return 1
}

VM_PID=""
TMP_RUNTIME=""
cleanup() {
    if [ -n "$VM_PID" ]; then kill "$VM_PID" 2>/dev/null || true; wait "$VM_PID" 2>/dev/null || true; fi
    [ -n "$TMP_RUNTIME" ] && rm -rf "$TMP_RUNTIME"
    return 0
}
trap cleanup EXIT INT TERM

if ! have_real_mouse; then
    RUNTIME="${XDG_RUNTIME_DIR:-}"
    if [ -z "$RUNTIME" ]; then
        RUNTIME=$(mktemp -d /tmp/sarvik-run-XXXXXX)
        TMP_RUNTIME="$RUNTIME"
    fi
    export QZ_VIRTUAL_MOUSE_DIR="$RUNTIME/sarvik-virtual-mouse"
    mkdir -p -m 700 "$QZ_VIRTUAL_MOUSE_DIR"
    # The state file keeps the mouse's settings across restarts, as the mouse's own memory would.
    STATE_DIR="${XDG_STATE_HOME:-$HOME/.local/state}/sarvik"
    mkdir -p -m 700 "$STATE_DIR"
    "$BIN/sarvik-virtual-mouse" --dir "$QZ_VIRTUAL_MOUSE_DIR" --state "$STATE_DIR/virtual-mouse.txt" &
    VM_PID=$!
    echo "No mouse found: the virtual mouse serves $QZ_VIRTUAL_MOUSE_DIR"
fi

# The service runs per user: register it (a user unit, or an autostart entry without a user
# manager) whenever that is missing or points at another virtual mouse folder.
CONFIG_HOME="${XDG_CONFIG_HOME:-$HOME/.config}"
UNIT="$CONFIG_HOME/systemd/user/wvpkservice.service"
AUTOSTART="$CONFIG_HOME/autostart/wvpkservice.desktop"
REGISTRATION="$CONFIG_HOME/Sarvik/Services/WvPkService.service"
service_registered() {
    local entry=""
    if systemctl --user show-environment >/dev/null 2>&1; then entry="$UNIT"; else entry="$AUTOSTART"; fi
    [ -f "$entry" ] && [ -f "$REGISTRATION" ] || return 1
    grep -q "QZ_VIRTUAL_MOUSE_DIR=${QZ_VIRTUAL_MOUSE_DIR:-}\"" "$entry" && return 0
    [ -z "${QZ_VIRTUAL_MOUSE_DIR:-}" ] && ! grep -q QZ_VIRTUAL_MOUSE_DIR "$entry"
}
if [ -x "$BIN/install-user-service" ] && ! service_registered; then
    "$BIN/install-user-service"
fi

if [ ! -x "$BIN/WvGamingUI" ]; then
    echo "The settings program is not built yet. Built so far: $(ls "$BIN" | tr '\n' ' ')"
    if [ -n "$VM_PID" ] && [ -t 0 ]; then
        echo "The virtual mouse keeps running for programs started with QZ_VIRTUAL_MOUSE_DIR=$QZ_VIRTUAL_MOUSE_DIR; Ctrl+C stops it."
        wait "$VM_PID" || true
    fi
    exit 0
fi

"$BIN/WvGamingUI" "$@"
