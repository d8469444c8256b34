#!/bin/sh
# Builds the libFuzzer harnesses with clang in build-fuzz and runs each for SECONDS (default 60)
# on a scratch copy of the committed corpus; crashes land in build-fuzz/findings.
#   tests/fuzz/run.sh [SECONDS]
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTHUDSMITH_FUZZ=ON -DTHUDSMITH_WERROR=OFF -DTHUDSMITH_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j2 --target thudsmith_fuzz_container_open thudsmith_fuzz_preset_read thudsmith_fuzz_state_restore

mkdir -p "$build/findings"
for name in container_open preset_read state_restore; do
    scratch="$build/corpus/$name"
    mkdir -p "$scratch"
    cp "$root/tests/fuzz/corpus/$name/"* "$scratch/"
    # A single input taking 10 s is a hang worth a finding (the default waits 20 minutes).
    "$build/tests/fuzz/thudsmith_fuzz_$name" "$scratch" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
        -artifact_prefix="$build/findings/$name-"
done
