# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: package installation and the build.
set -euo pipefail

QUIBO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build and the tests need.
QUIBO_PAQUETS_BUILD=(cmake ninja-build g++ ccache pkg-config libreadline-dev
    qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    qt6-translations-l10n)
QUIBO_PAQUETS_TEST=(googletest libgtest-dev libssl-dev)
# Screenshots of the window: a virtual X server and a font for the texts.
QUIBO_PAQUETS_CAPTURES=(xvfb xauth fonts-dejavu-core)

installe_paquets() {
    local manquants=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            manquants+=("$p")
        fi
    done
    if [ "${#manquants[@]}" -gt 0 ]; then
        echo "Installing: ${manquants[*]}"
        local sudo=""
        if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${manquants[@]}"
    fi
}

# A compiler cache, where the machine has one, makes the repeated builds of the tests cheap;
# paths are taken relative to the checkout so that clones share it.
QUIBO_CMAKE_CACHE=()
if command -v ccache >/dev/null 2>&1; then
    QUIBO_CMAKE_CACHE=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$QUIBO_ROOT"
fi

# construit DIR [cmake options...]
construit() {
    local dir="$1"
    shift
    cmake -S "$QUIBO_ROOT" -B "$dir" -G Ninja "${QUIBO_CMAKE_CACHE[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
