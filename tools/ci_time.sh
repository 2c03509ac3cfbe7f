#!/usr/bin/env bash
# Figure: the time of a cold CI run, phase by phase, as a new machine would see it.
# Clones the repository (its committed HEAD) into a temporary folder and runs .ci/run there with
# the compiler cache off, then prints the time of each phase and the total.
#   tools/ci_time.sh [--cores N] [--mode plain|asan|tsan] [--keep]
#     --cores N  pin the run to the first N cores (taskset); test.sh then builds with N jobs
#     --mode M   run only ./test.sh for that mode instead of the whole of .ci/run
#     --keep     keep the clone (its build folders) afterwards
# The end-to-end suites start the real programs: on a machine shared with others, run this
# under flock /tmp/qz-e2e.lock. There the wall time says little: tools/build_cpu.sh sums a build's
# processor time by kind of step, and ctest's times with /usr/bin/time give the suites'.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cores="" mode="" keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores=$2; shift ;;
        --mode) mode=$2; shift ;;
        --keep) keep=1 ;;
        *) echo "usage: $0 [--cores N] [--mode plain|asan|tsan] [--keep]" >&2; exit 2 ;;
    esac
    shift
done

work=$(mktemp -d /tmp/qz-ci-time.XXXXXX)
[ $keep -eq 1 ] || trap 'rm -rf "$work"' EXIT
git clone -q "$repo" "$work/repo"
log=$work/ci.log

cmd=(.ci/run)
case "$mode" in
    "") ;;
    plain) cmd=(./test.sh) ;;
    asan|tsan) cmd=(./test.sh "--$mode") ;;
    *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac
pin=()
if [ -n "$cores" ]; then
    pin=(taskset -c "0-$((cores - 1))")
fi

start=$(date +%s)
set +e
(cd "$work/repo" && CCACHE_DISABLE=1 "${pin[@]+"${pin[@]}"}" "${cmd[@]}") 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
end=$(date +%s)

# test.sh prints "=== phase <name> <seconds> s" as each phase ends; the sanitizer builds run beside
# the plain suites, so the phases' lengths add up to more than the total.
echo
echo "cores: ${cores:-$(nproc)}  mode: ${mode:-.ci/run}  exit: $rc"
awk '/^=== phase / { printf "%-14s %6d s\n", $3, $4 }' "$log"
printf "%-14s %6d s (%d min)\n" total $((end - start)) $(((end - start + 59) / 60))
[ $keep -eq 1 ] && echo "clone kept in $work/repo"
exit "$rc"
