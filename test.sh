#!/usr/bin/env bash
# Builds and runs every test. On a fresh Debian machine it first installs what is missing (as
# root or through sudo; otherwise it names the packages and the command to run as root).
#   ./test.sh           unit, gui, e2e and windows suites
#   ./test.sh --asan    unit suites built with AddressSanitizer + UndefinedBehaviorSanitizer, and
#                       the page suites labelled asan_gui in that build under Xvfb
#   ./test.sh --tsan    unit suites built with ThreadSanitizer
#   ./test.sh --fuzz [SECONDS]  fuzz targets built with clang's libFuzzer, each fuzzed for SECONDS
#                       (default 60) from its seeds and regressions; not part of CI
#   --only build        (with any of the first three) builds and runs nothing; --only suites runs
#                       the suites of a build made before (the Windows phase is a suite phase:
#                       it builds and runs the mingw suites). .ci/run uses these to build the
#                       sanitizer builds while the plain suites run.
# Extra arguments after "--" go to ctest (e.g. ./test.sh -- -R json).
set -uo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

MODE=plain
CTEST_EXTRA=()
FUZZ_SECONDS=60
ONLY=""
while [ $# -gt 0 ]; do
    case "$1" in
        --asan) MODE=asan ;;
        --only)
            case "${2:-}" in build|suites) ONLY=$2; shift ;; *) echo "--only takes build or suites" >&2; exit 2 ;; esac ;;
        --tsan) MODE=tsan ;;
        --fuzz)
            MODE=fuzz
            if [[ "${2:-}" =~ ^[0-9]+$ ]]; then FUZZ_SECONDS=$2; shift; fi ;;
        --) shift; CTEST_EXTRA=("$@"); break ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

# The package lists live in one place; the programs' own packages and the tests' ones.
source "$ROOT/tools/packages.sh"
PACKAGES=("${QZ_RUN_PACKAGES[@]}" "${QZ_TEST_PACKAGES[@]}")
[ "$MODE" = fuzz ] && PACKAGES+=("${QZ_FUZZ_PACKAGES[@]}")
qz_install_packages test.sh "${PACKAGES[@]}" || exit 1

JOBS=$(nproc)
# The unit suites spend most of their time waiting (timers due, child processes, files synced):
# their processor time is a quarter of the sum of their run times, so four run per core. Each
# has folders of its own (tests/support/IsolatedFolders.h); the few that must not share the
# machine are RUN_SERIAL.
UNIT_JOBS=$((JOBS * 4))
# Under a sanitizer the same suites use their processor several times over: two per core.
SANITIZER_UNIT_JOBS=$((JOBS * 2))
# The sanitizer builds are for the suites alone: unoptimised, with line tables only (every report
# still names file and line; full debug information was a fifth of a file's compile time).
SANITIZER_BUILD=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
FAILED=0

# A line when each phase ends, with its length, for tools/ci_time.sh (phases of two test.sh runs
# may overlap, so each tells its own length).
PHASE="" PHASE_START=0
phase() {
    local now
    now=$(date +%s)
    [ -n "$PHASE" ] && echo "=== phase $PHASE $((now - PHASE_START)) s"
    PHASE=$1 PHASE_START=$now
}
wanted() { # build|suites: whether this run does that half
    [ -z "$ONLY" ] || [ "$ONLY" = "$1" ]
}

# BUILD_TARGETS: what configure_and_build builds (empty: everything).
BUILD_TARGETS=()
configure_and_build() { # dir, extra cmake args...
    local dir=$1; shift
    mkdir -p "$dir"
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log"; return 1; }
    cmake --build "$dir" -j "$JOBS" ${BUILD_TARGETS[@]+--target "${BUILD_TARGETS[@]}"} || return 1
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
        # Only the suites run here and what they start (not every program and tool).
        if wanted build; then
            phase asan-build
            BUILD_TARGETS=(qz_suites_unit qz_suites_asan_gui)
            configure_and_build build-asan -DSANITIZE=address "${SANITIZER_BUILD[@]}" || exit 1
        fi
        wanted suites || { phase end; exit 0; }
        phase asan-suites
        run_ctest build-asan unit "$SANITIZER_UNIT_JOBS"
        # Each page suite has an X server of its own (cmake/with-own-display.sh); one at a time
        # until they have been seen side by side under the sanitizer.
        LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" run_ctest build-asan asan_gui 1
        ;;
    tsan)
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp"
        if wanted build; then
            phase tsan-build
            BUILD_TARGETS=(qz_suites_unit)
            configure_and_build build-tsan -DSANITIZE=thread "${SANITIZER_BUILD[@]}" || exit 1
        fi
        wanted suites || { phase end; exit 0; }
        phase tsan-suites
        run_ctest build-tsan unit "$SANITIZER_UNIT_JOBS"
        ;;
    fuzz)
        # Only the fuzz targets are built. A finding is saved under build-fuzz/fuzz/findings; once
        # mended, its input goes into tests/fuzz/regressions/<target>/ so that CI replays it.
        mkdir -p build-fuzz
        cmake -S "$ROOT" -B build-fuzz -G Ninja -DQZ_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >build-fuzz/configure.log 2>&1 \
            || { cat build-fuzz/configure.log; exit 1; }
        cmake --build build-fuzz -j "$JOBS" --target qz_fuzzers || exit 1
        export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        for corpus in build-fuzz/fuzz/*.corpus; do
            target=$(basename "$corpus" .corpus)
            work=build-fuzz/fuzz/work/$target
            findings=build-fuzz/fuzz/findings
            mkdir -p "$work" "$findings"
            # libFuzzer takes folders: seeds and regressions are copied into the working corpus.
            while IFS= read -r seed; do
                [ -z "$seed" ] && continue
                if [ -d "$seed" ]; then cp -r "$seed"/. "$work"/; else cp "$seed" "$work"/; fi
            done <"$corpus"
            echo "=== fuzz $target for ${FUZZ_SECONDS}s"
            "build-fuzz/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=4096 \
                -artifact_prefix="$findings/$target-" -print_final_stats=1 "$work" 2>"build-fuzz/fuzz/$target.log" \
                || { tail -50 "build-fuzz/fuzz/$target.log"; FAILED=1; }
            grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "build-fuzz/fuzz/$target.log" || true
        done
        ;;
    plain)
        if wanted build; then
            phase plain-build
            configure_and_build build || exit 1
        fi
        wanted suites || { phase end; exit 0; }
        phase plain-suites
        run_ctest build unit "$UNIT_JOBS"
        # Each GUI suite has an X server of its own (cmake/with-own-display.sh), so they run side by
        # side; much of their time is waiting for the server and for timers. The end-to-end suites
        # run one at a time: besides displays, they share the machine's process table and cgroups.
        run_ctest build gui "$((JOBS * 2))"
        run_ctest build e2e 1 xvfb-run -a -s "-screen 0 1920x1080x24"
        # The Windows build of the library and the platform layer, its portable suites under Wine
        # (each test gets its Wine prefix inside build-win from CMake).
        phase windows
        if configure_and_build build-win -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"; then
            # Two at a time: many Wine prefixes starting at once make Wine's service manager and
            # process creation fail now and then (error 1359, a process that never starts).
            # Wine's server ends a few seconds after its last client, and a suite starting
            # just then can lose it ("wine client error ... Connection reset by peer"): a suite
            # that failed is run once more, alone, and must pass then.
            if ! ctest --test-dir build-win -L '^windows$' --output-on-failure --no-tests=ignore -j 2 \
                "${CTEST_EXTRA[@]+"${CTEST_EXTRA[@]}"}"; then
                echo "=== ctest -L windows: the failed suites once more, one at a time"
                ctest --test-dir build-win --rerun-failed --output-on-failure -j 1 || FAILED=1
            fi
        else
            FAILED=1
        fi
        ;;
esac

phase end
if [ $FAILED -ne 0 ]; then
    echo "SOME TESTS FAILED ($MODE)"
    exit 1
fi
echo "All $MODE tests passed."
