#!/usr/bin/env bash
# Builds and runs every test. On a fresh Debian machine it first installs what is missing.
#   ./test.sh           unit, gui, e2e and windows suites
#   ./test.sh --asan    unit suites built with AddressSanitizer + UndefinedBehaviorSanitizer, and
#                       the page suites labelled asan_gui in that build under Xvfb
#   ./test.sh --tsan    unit suites built with ThreadSanitizer
# Extra arguments after "--" go to ctest (e.g. ./test.sh -- -R json).
set -uo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

MODE=plain
CTEST_EXTRA=()
while [ $# -gt 0 ]; do
    case "$1" in
        --asan) MODE=asan ;;
        --tsan) MODE=tsan ;;
        --) shift; CTEST_EXTRA=("$@"); break ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

PACKAGES=(build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source libspdlog-dev libudev-dev libsystemd-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev libfontconfig-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxtst-dev
    xvfb xauth x11-utils fonts-wqy-microhei
    g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}
install_missing || { echo "could not install the packages the tests need" >&2; exit 1; }

JOBS=$(nproc)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
FAILED=0

configure_and_build() { # dir, extra cmake args...
    local dir=$1; shift
    mkdir -p "$dir"
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log"; return 1; }
    cmake --build "$dir" -j "$JOBS" || return 1
}

run_ctest() { # dir, label, jobs, [wrapper...]
    local dir=$1 label=$2 jobs=$3; shift 3
    echo "=== ctest -L $label ($dir)"
    "$@" ctest --test-dir "$dir" -L "^$label\$" --output-on-failure --no-tests=ignore -j "$jobs" \
        "${CTEST_EXTRA[@]+"${CTEST_EXTRA[@]}"}" || FAILED=1
}

if [ -n "${QZ_SETUP_ONLY:-}" ]; then
    cmake -S "$ROOT" -B build -G Ninja >/dev/null || exit 1
    exit 0
fi

case "$MODE" in
    asan)
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        configure_and_build build-asan -DSANITIZE=address -DCMAKE_BUILD_TYPE=Debug || exit 1
        run_ctest build-asan unit "$JOBS"
        LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" \
            run_ctest build-asan asan_gui 1 xvfb-run -a -s "-screen 0 1920x1080x24"
        ;;
    tsan)
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp"
        configure_and_build build-tsan -DSANITIZE=thread -DCMAKE_BUILD_TYPE=Debug || exit 1
        run_ctest build-tsan unit "$JOBS"
        ;;
    plain)
        configure_and_build build || exit 1
        run_ctest build unit "$JOBS"
        # Windows on one display steal each other's focus: GUI and end-to-end suites run one at a time.
        run_ctest build gui 1 xvfb-run -a -s "-screen 0 1920x1080x24"
        run_ctest build e2e 1 xvfb-run -a -s "-screen 0 1920x1080x24"
        # The Windows build of the library and the platform layer, its portable suites under Wine
        # (each test gets its Wine prefix inside build-win from CMake).
        if configure_and_build build-win -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"; then
            run_ctest build-win windows "$JOBS"
        else
            FAILED=1
        fi
        ;;
esac

if [ $FAILED -ne 0 ]; then
    echo "SOME TESTS FAILED ($MODE)"
    exit 1
fi
echo "All $MODE tests passed."
