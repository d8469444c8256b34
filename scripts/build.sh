#!/usr/bin/env bash
# Sets up what is missing, configures once and builds every target.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

if [ ! -f build/CMakeCache.txt ]; then
    cmake --preset default
fi
# Two cores: more parallel jobs only thrash the JUCE compile.
cmake --build --preset default --parallel "${THUDSMITH_JOBS:-$(nproc)}"
