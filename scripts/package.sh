#!/usr/bin/env bash
# Builds the Debian package build/package/thudsmith_<version>_amd64.deb through CPack: the VST3 in
# /usr/lib/vst3, the LV2 in /usr/lib/lv2, the Standalone app (thudsmith-app) and the thudsmith tool in
# /usr/bin, a desktop entry with the logo, the copyright and changelog. Its dependencies come from
# the binaries (dpkg-shlibdeps).
#
#   scripts/package.sh             set up, build what the package holds, package
#   scripts/package.sh --no-build  package the build as it is
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [ "${1:-}" != "--no-build" ]; then
    bash scripts/setup.sh
    export CCACHE_BASEDIR="$root"
    if [ ! -f build/CMakeCache.txt ]; then
        cmake --preset default
    fi
    cmake --build build --parallel "${THUDSMITH_JOBS:-$(nproc)}" \
        --target Thudsmith_VST3 Thudsmith_LV2 Thudsmith_Standalone thudsmith_cli thudsmith_package_files thudsmith_man_pages
fi

# Only this package's files in the output folder, so what is there is what was just made.
rm -f build/package/thudsmith_*.deb
cpack --config build/CPackConfig.cmake
deb="$(ls build/package/thudsmith_*_amd64.deb)"
echo "package: $root/$deb"
