#!/usr/bin/env bash
# Builds and runs the processor's block loop under RealtimeSanitizer (not part of the default tests).
# Needs clang-19's runtime: apt-get install libclang-rt-19-dev.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
runtime="${THUDSMITH_RTSAN_RUNTIME:-/usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.rtsan-x86_64.a}"
if [ ! -f "$runtime" ]; then
    echo "rtsan: no runtime at $runtime (apt-get install libclang-rt-19-dev)" >&2
    exit 1
fi
export CCACHE_BASEDIR="$root"
[ -f build/CMakeCache.txt ] || cmake --preset default
cmake -S . -B build -DTHUDSMITH_RTSAN_RUNTIME="$runtime" >/dev/null
# The normal build stays as it was once the harness is built.
trap 'cmake -S . -B build -DTHUDSMITH_RTSAN_RUNTIME= >/dev/null' EXIT
cmake --build build --target thudsmith_rtsan_blockloop --parallel "${THUDSMITH_JOBS:-$(nproc)}"
harness=build/tests/rtsan/thudsmith_rtsan_blockloop
if "$harness" --self-check 2>/dev/null; then
    echo "rtsan: the runtime did not stop an allocation in a real-time context; nothing was checked" >&2
    exit 1
fi
echo "rtsan: self-check stopped as it should"
"$harness"
