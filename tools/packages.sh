# The Debian packages, listed once (sourced by run.sh and test.sh).
#   QZ_RUN_PACKAGES   build and run the programs (./run.sh)
#   QZ_TEST_PACKAGES  the rest that the suites, the Windows build and the figures need (./test.sh)
#   QZ_FUZZ_PACKAGES  clang's libFuzzer (./test.sh --fuzz)
QZ_RUN_PACKAGES=(build-essential cmake ninja-build pkg-config patch
    juce-modules-source libspdlog-dev libudev-dev libsystemd-dev
    libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev libfontconfig-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxtst-dev libxrender-dev
    x11-utils fonts-wqy-microhei)
QZ_TEST_PACKAGES=(ccache git libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth dbus-daemon systemd openbox libglib2.0-bin
    trayer haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
    g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev)
QZ_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# qz_missing_packages <packages...>: prints those not installed, one line, space separated.
# One query for all of them (each query costs dpkg its whole database read); a package dpkg
# does not know is missing too.
qz_missing_packages() {
    local -A installed=()
    local name want ok state
    while read -r name want ok state; do
        [ "$ok $state" = "ok installed" ] && installed[$name]=1
    done < <(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null)
    local missing=() p
    for p in "$@"; do
        [ -n "${installed[$p]:-}" ] || missing+=("$p")
    done
    echo "${missing[*]}"
}

# qz_install_packages <caller> <packages...>: installs the missing ones, as root or through sudo.
# When that cannot be done it names them and the one command to run as root, and fails.
qz_install_packages() {
    local caller=$1; shift
    local missing
    missing=$(qz_missing_packages "$@")
    [ -z "$missing" ] && return 0
    local command="apt-get install --no-install-recommends $missing"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "$caller: these packages are missing: $missing" >&2
            echo "$caller: installing them needs root (and there is no sudo); as root, run:" >&2
            echo "    $command" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "$caller: installing $missing"
    if ! "${sudo[@]}" apt-get update -qq ||
        ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing; then
        echo "$caller: could not install the packages; as root, run:" >&2
        echo "    $command" >&2
        return 1
    fi
}
