#!/usr/bin/env bash
# Sets up and builds, installs the plug-in for this user, then starts the instrument: the
# Standalone app when there is a display, otherwise a short demo rendered through the real
# processor by the command-line tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh

artefacts="build/source/Thudsmith_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/THUDSMITH.vst3" "$HOME/.lv2/THUDSMITH.lv2"
cp -r "$artefacts/VST3/THUDSMITH.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/THUDSMITH.lv2" "$HOME/.lv2/"
echo "run: installed $HOME/.vst3/THUDSMITH.vst3 and $HOME/.lv2/THUDSMITH.lv2"

if [ -n "${DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/thudsmith-app"
fi

# A bar of four-on-the-floor with a left-foot pickup, rendered as a host would play it.
demo="build/demo"
mkdir -p "$demo"
build/bin/thudsmith render --midi resources/demo/demo-beat.mid --tempo 120 --play-from 0 -o "$demo/thudsmith-demo.wav"
echo "run: no display; the demo is at $root/$demo/thudsmith-demo.wav"
