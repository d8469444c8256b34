#!/usr/bin/env bash
# Sets up, builds and runs every test. CI runs exactly this.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh

# GUI tests need a display; a headless machine gets a virtual one.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    xvfb-run -a -s "-screen 0 1600x1200x24" ctest --preset default "$@"
else
    ctest --preset default "$@"
fi
