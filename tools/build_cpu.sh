#!/usr/bin/env bash
# Figure: where a build's compile time went, from its .ninja_log (the duration of every step,
# summed by kind). On a build made with the compiler cache off (CCACHE_DISABLE=1) and no more jobs
# than free cores, a step's duration is its processor time, so the total divided by N estimates
# the build's wall time on N cores.
#   tools/build_cpu.sh [build folder]   (default: build)
set -euo pipefail
log=${1:-build}/.ninja_log
[ -f "$log" ] || { echo "no $log" >&2; exit 1; }
# A step built more than once counts with its last duration.
awk -F'\t' '
    NR > 1 { d[$4] = ($2 - $1) / 1000 }
    END {
        for (o in d) {
            k = "other"
            if (o ~ /juce-modules/) k = "toolkit modules"
            else if (o ~ /\.o$/ && o ~ /^tests\//) k = "suite objects"
            else if (o ~ /\.o$/ && o ~ /^tools\//) k = "tool objects"
            else if (o ~ /\.o$/) k = "library and program objects"
            else if (o ~ /\.a$/) k = "archives"
            else if (o ~ /^(tests|bin)\//) k = "links"
            s[k] += d[o]; n[k]++; t += d[o]
        }
        for (k in s) printf "%-28s %4d steps %8.1f s\n", k, n[k], s[k]
        printf "%-28s %4s       %8.1f s (%.1f min; on 2 cores about %.1f min)\n", "total", "", t, t / 60, t / 120
    }' "$log" | sort -t$'\t' -k1,1
