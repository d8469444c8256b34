#!/usr/bin/env bash
# Sets up, builds and runs every test. CI runs exactly this.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh

# GUI tests need a display; a headless machine gets a virtual one. -noreset: the server would
# otherwise reset (and refuse connections for a moment) whenever its last client leaves, which
# happens between parallel GUI tests.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" ctest --preset default "$@"
else
    ctest --preset default "$@"
fi
