#!/bin/sh
# Builds the libFuzzer harnesses with clang in build-fuzz and runs each for SECONDS (default 60)
# on a scratch copy of the committed corpus; crashes land in build-fuzz/findings. NAMES picks
# harnesses (default all: container_open preset_read state_restore sample_load); SECONDS 0 only
# builds. A JUCE tree unpacked elsewhere is found through THUDSMITH_CACHE, as scripts/setup.sh does.
#   tests/fuzz/run.sh [SECONDS [NAME...]]
# Extra libFuzzer flags (-fork=1 -ignore_crashes=1, say) go in THUDSMITH_FUZZ_FLAGS.
set -eu
seconds="${1:-60}"
[ $# -gt 0 ] && shift
names="${*:-container_open preset_read state_restore sample_load}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-fuzz"
export CCACHE_BASEDIR="$root"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DJUCE_DIR="${THUDSMITH_CACHE:-$root/.cache}/juce" \
    -DTHUDSMITH_FUZZ=ON -DTHUDSMITH_WERROR=OFF -DTHUDSMITH_BUILD_BENCHMARKS=OFF
targets=""
for name in $names; do targets="$targets thudsmith_fuzz_$name"; done
# shellcheck disable=SC2086 # one word per target
cmake --build "$build" -j2 --target $targets
[ "$seconds" -gt 0 ] || exit 0

mkdir -p "$build/findings"
for name in $names; do
    scratch="$build/corpus/$name"
    mkdir -p "$scratch"
    cp "$root/tests/fuzz/corpus/$name/"* "$scratch/"
    # A single input taking 10 s is a hang worth a finding (the default waits 20 minutes).
    # shellcheck disable=SC2086 # flags split on purpose
    "$build/tests/fuzz/thudsmith_fuzz_$name" "$scratch" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
        -artifact_prefix="$build/findings/$name-" ${THUDSMITH_FUZZ_FLAGS:-}
done
