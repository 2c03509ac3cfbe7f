#!/usr/bin/env bash
# Builds the software (once) and starts it: the settings program, with the virtual mouse
# when no real mouse is present. Installs what the build needs on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD="$ROOT/build"
BIN="$BUILD/bin"

if [ ! -f "$BUILD/build.ninja" ] || [ "${1:-}" = "--rebuild" ]; then
    # test.sh knows the package list; reuse its installer by asking it to only set up.
    QZ_SETUP_ONLY=1 ./test.sh
fi
cmake --build "$BUILD" -j "$(nproc)"

if [ ! -x "$BIN/WvGamingUI" ]; then
    echo "The settings program is not built yet: there is nothing to start."
    echo "Built so far: $(ls "$BIN" 2>/dev/null | tr '\n' ' ')"
    exit 0
fi

# A real mouse shows up as a hidraw node with the mouse's vendor id; otherwise use the virtual one.
have_real_mouse() {
    for f in /sys/class/hidraw/hidraw*/device/uevent; do
        [ -f "$f" ] && grep -qi "HID_ID=.*:0000${QZ_MOUSE_VID:-2E8B}:" "$f" && return 0
    done
    return 1
}

VM_PID=""
cleanup() { [ -n "$VM_PID" ] && kill "$VM_PID" 2>/dev/null || true; }
trap cleanup EXIT

if ! have_real_mouse && [ -x "$BIN/sarvik-virtual-mouse" ]; then
    export QZ_VIRTUAL_MOUSE_DIR="${XDG_RUNTIME_DIR:-/tmp}/sarvik-virtual-mouse-$(id -u)"
    mkdir -p "$QZ_VIRTUAL_MOUSE_DIR"
    chmod 700 "$QZ_VIRTUAL_MOUSE_DIR"
    "$BIN/sarvik-virtual-mouse" --dir "$QZ_VIRTUAL_MOUSE_DIR" \
        --state "$QZ_VIRTUAL_MOUSE_DIR/state.txt" &
    VM_PID=$!
    echo "No mouse found: started the virtual mouse in $QZ_VIRTUAL_MOUSE_DIR"
fi

"$BIN/WvGamingUI" "$@"
