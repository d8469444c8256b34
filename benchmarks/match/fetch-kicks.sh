#!/usr/bin/env bash
# Fetches the out-of-domain kicks for thudsmith_match_eval from Debian's archive: freely licensed
# acoustic and electronic kick samples of Hydrogen's drum kits (hydrogen-data: GPL-2+;
# hydrogen-drumkits: GPL-2+ and CC-BY-SA-3.0, see each package's copyright file). Nothing is kept
# in the repository.
#   bash benchmarks/match/fetch-kicks.sh [FOLDER]   (default build/match-kicks)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
target="${1:-$root/build/match-kicks}"
# The work below happens in a temporary folder: a relative FOLDER means the caller's.
mkdir -p "$target"
target="$(cd "$target" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cd "$work"
apt-get download hydrogen-data hydrogen-drumkits > /dev/null
for deb in ./*.deb; do dpkg-deb -x "$deb" unpacked; done
kits=unpacked/usr/share/hydrogen/data/drumkits

mkdir -p "$target/acoustic" "$target/electronic"
acoustic=(
    "GMRockKit/Kick-Hard.wav" "GMRockKit/Kick-Soft.wav" "BJA_Pacific/BD_01.aiff" "BJA_Pacific/BD_05.aiff"
    "ColomboAcousticDrumkit/bassdrum-4mics-br-stereo-normal3.flac" "BJA_Pacific/BD_08.aiff" "ForzeeStereo/Kick-2.wav"
)
electronic=(
    "TR808EmulationKit/808_Kick_Long.flac" "TR808EmulationKit/808_Kick_Short.flac" "ElectricEmpireKit/EE_Kick_Hard_1.flac"
    "ElectricEmpireKit/EE_Kick_Low_1.flac" "ElectricEmpireKit/EE_Kick_Dist.flac" "HardElectro1/PowR_BD_1.flac" "Millo_MultiLayered3/bd_03.flac"
)
copy() {
    local kind="$1" path="$2"
    local name
    name="$(dirname "$path" | tr ' ' '_')-$(basename "$path")"
    cp "$kits/$path" "$target/$kind/$name"
}
for f in "${acoustic[@]}"; do copy acoustic "$f"; done
for f in "${electronic[@]}"; do copy electronic "$f"; done
echo "kicks in $target"
