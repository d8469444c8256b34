#!/usr/bin/env bash
# Sets up what is missing, configures once and builds every target.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

# ccache keys on relative paths below the checkout, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="$root"

if [ ! -f build/CMakeCache.txt ]; then
    cmake --preset default
fi
# One job per core: more only thrash the JUCE compile on small machines.
cmake --build --preset default --parallel "${THUDSMITH_JOBS:-$(nproc)}"
