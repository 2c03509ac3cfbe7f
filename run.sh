#!/usr/bin/env bash
# Builds the programs (once) and starts them: the settings program, with the virtual mouse when
# no real mouse is present. On a fresh Debian machine it first installs the packages the
# programs need (as root or through sudo; otherwise it names them and the command to run as
# root). The test packages are ./test.sh's.
#   ./run.sh [--rebuild] [arguments for the settings program]
# The service, the background program, the tray and the virtual mouse keep running after the
# window closes: build/bin/install-user-service --stop ends them, --remove also removes the
# service's registration (nothing starts at login then). A first start whose agreement is
# declined leaves nothing of what this script set up for it: no registration, no virtual mouse.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD="$ROOT/build"
BIN="$BUILD/bin"

source "$ROOT/tools/packages.sh"
qz_install_packages run.sh "${QZ_RUN_PACKAGES[@]}" || exit 1

# Nothing starts without a display the window can open on (an ssh shell has none).
if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: no X display (DISPLAY is unset)" >&2
    exit 1
fi
if command -v xdpyinfo >/dev/null 2>&1 && ! xdpyinfo >/dev/null 2>&1; then
    echo "run.sh: cannot open display $DISPLAY (DISPLAY=$DISPLAY)" >&2
    exit 1
fi

# Only what running needs (target qz_programs); ./test.sh builds the suites and tools.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
REBUILD=""
if [ "${1:-}" = "--rebuild" ] || [ ! -f "$BUILD/build.ninja" ]; then
    [ "${1:-}" = "--rebuild" ] && shift
    REBUILD=1
    mkdir -p "$BUILD"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 1; }
fi
# A repeat start skips the build when nothing it reads has changed since the last one: every
# program is there, and no file of the tree (the build folders and .git aside) and no package
# installed since is newer than the mark that build left. The build's own check of the source
# folders alone takes about a second.
BUILT_MARK="$BUILD/.run-sh-built"
build_needed() {
    [ -n "$REBUILD" ] || [ ! -f "$BUILT_MARK" ] || [ /var/lib/dpkg/status -nt "$BUILT_MARK" ] && return 0
    local program
    for program in WvGamingUI WvGamingTray WvBgService WvService sarvik-virtual-mouse install-user-service; do
        [ -x "$BIN/$program" ] || return 0
    done
    [ -n "$(find "$ROOT" \( -path "$ROOT/build" -o -path "$ROOT/build-*" -o -path "$ROOT/.git" \) -prune \
        -o -newer "$BUILT_MARK" -print -quit)" ]
}
if build_needed; then
    # Marked as of the build's start: a file changed while it runs is built the next time.
    touch "$BUILT_MARK.new"
    cmake --build "$BUILD" -j "$(nproc)" --target qz_programs
    mv -f "$BUILT_MARK.new" "$BUILT_MARK"
fi

# A real mouse shows up as a hidraw node with the mouse's vendor id; otherwise use the virtual one.
have_real_mouse() {
    for f in /sys/class/hidraw/hidraw*/device/uevent; do
        [ -f "$f" ] && grep -qi "HID_ID=.*:0000${QZ_MOUSE_VID:-2E8B}:" "$f" && return 0
    done
    return 1
}

# The virtual mouse runs detached, its output in a log file; one already serving the folder
# (an earlier run.sh) holds the folder's lock and is used as it is (one started meanwhile
# refuses the folder and ends with 3). STARTED_MOUSE: the one this script started.
STARTED_MOUSE=""
start_virtual_mouse() {
    if [ -e "$QZ_VIRTUAL_MOUSE_DIR/.lock" ] && ! flock -n "$QZ_VIRTUAL_MOUSE_DIR/.lock" true 2>/dev/null; then
        echo "run.sh: the virtual mouse already running serves $QZ_VIRTUAL_MOUSE_DIR"
        return 0
    fi
    local state_dir="${XDG_STATE_HOME:-$HOME/.local/state}/sarvik"
    mkdir -p -m 700 "$state_dir"
    local log="$state_dir/virtual-mouse.log"
    # The state file keeps the mouse's settings across restarts, as the mouse's own memory would.
    setsid "$BIN/sarvik-virtual-mouse" --dir "$QZ_VIRTUAL_MOUSE_DIR" --state "$state_dir/virtual-mouse.txt" \
        </dev/null >>"$log" 2>&1 &
    local pid=$! tries=0
    while kill -0 "$pid" 2>/dev/null && [ ! -S "$QZ_VIRTUAL_MOUSE_DIR/cable.sock" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        STARTED_MOUSE=$pid
        echo "run.sh: started the virtual mouse; it serves $QZ_VIRTUAL_MOUSE_DIR (log: $log)"
        return 0
    fi
    local rc=0
    wait "$pid" || rc=$?
    if [ $rc -eq 3 ]; then
        echo "run.sh: the virtual mouse already running serves $QZ_VIRTUAL_MOUSE_DIR"
        return 0
    fi
    echo "run.sh: the virtual mouse did not start:" >&2
    tail -n 3 "$log" >&2
    return 1
}

if ! have_real_mouse; then
    # The folder comes from the programs' own runtime folder (or QZ_VIRTUAL_MOUSE_DIR, when set).
    QZ_VIRTUAL_MOUSE_DIR=$("$BIN/sarvik-virtual-mouse" --print-dir)
    export QZ_VIRTUAL_MOUSE_DIR
    start_virtual_mouse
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
REGISTERED_NOW=""
if ! service_registered; then
    [ -f "$REGISTRATION" ] || REGISTERED_NOW=1
    "$BIN/install-user-service"
fi

echo "run.sh: the service, the background program, the tray and the virtual mouse keep running after the" \
    "window closes; $BIN/install-user-service --stop ends them, --remove also unregisters the service."
# The settings program keeps the user's agreement as this marker in its data folder.
AGREED="$CONFIG_HOME/Sarvik/Gaming Mouse/Q/ui_firsttime"
if [ -e "$AGREED" ] || [ -z "$REGISTERED_NOW$STARTED_MOUSE" ]; then
    exec "$BIN/WvGamingUI" "$@"
fi

# A first start that set something up waits for the program: when it ends with the agreement
# declined (or never answered), what this start set up goes again, so that nothing starts at
# login or runs on, and the next ./run.sh asks again.
status=0
"$BIN/WvGamingUI" "$@" || status=$?
if [ ! -e "$AGREED" ]; then
    if [ -n "$REGISTERED_NOW" ]; then
        if "$BIN/install-user-service" --unregister >/dev/null; then
            echo "run.sh: the agreement was declined: the service is no longer registered"
        fi
    fi
    if [ -n "$STARTED_MOUSE" ]; then
        kill "$STARTED_MOUSE" 2>/dev/null || true
        wait "$STARTED_MOUSE" 2>/dev/null || true
        echo "run.sh: the agreement was declined: the virtual mouse this start began has ended"
    fi
fi
exit $status
