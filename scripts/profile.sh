#!/usr/bin/env bash
# Counts the instructions processBlock spends per second of audio under callgrind (factory preset 0,
# 48 kHz): one kick per quarter note at 120 BPM in 512-sample blocks, sixteenths at 174 BPM (each
# hit choking the last) in 64-sample blocks, and the instrument at rest in 512- and 64-sample
# blocks. Instruction counts, unlike timings, stay put on a shared machine.
#
#   scripts/profile.sh            every case, top ten functions of the one-kick and dense cases
#   scripts/profile.sh --no-build use the benchmark binary as it is
#   THUDSMITH_BENCH=path          count another build's benchmark binary instead (for instance one
#                                 configured with -DCMAKE_CXX_FLAGS=-DTHUDSMITH_NO_VECTOR_CLONES,
#                                 the baseline SSE2 code alone, as on a processor without AVX2)
#
# The Release build keeps its symbol table (nothing strips it), which is all callgrind needs to name
# functions; inlined code is counted in the function it was inlined into.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [ "${1:-}" != "--no-build" ]; then
    bash scripts/setup.sh
    export CCACHE_BASEDIR="$root"
    if [ ! -f build/CMakeCache.txt ]; then
        cmake --preset default
    fi
    cmake --build build --target thudsmith_benchmarks --parallel "${THUDSMITH_JOBS:-$(nproc)}"
fi

bench="${THUDSMITH_BENCH:-$root/build/bin/thudsmith_benchmarks}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

rate=48000
seconds=10 # of audio per case

# measure <name> <block size> <benchmark filter>: prints instructions per audio-second of processBlock.
measure()
{
    local name="$1" blockSize="$2" filter="$3"
    local blocks=$((seconds * rate / blockSize))
    THUDSMITH_BENCH_ITERATIONS=$blocks valgrind --tool=callgrind --callgrind-out-file="$out/$name.out" \
        --toggle-collect='*timedProcessBlock*' \
        "$bench" --benchmark_filter="$filter" > "$out/$name.log" 2>&1
    local total
    total=$(callgrind_annotate "$out/$name.out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    awk -v ir="$total" -v n="$blocks" -v b="$blockSize" -v r="$rate" -v name="$name" \
        'BEGIN { s = n * b / r; printf "%-10s %12.0f instructions in %.2f s of audio: %.2f M instructions per audio-second\n", name, ir, s, ir / s / 1e6 }'
}

measure one-kick 512 '^processBlockHitsPerMinute/hits_per_minute:120/block:512(/|$)'
measure dense-64 64 '^processBlockHitsPerMinute/hits_per_minute:696/block:64(/|$)'
measure at-rest 512 '^processBlockAtRest/block:512(/|$)'
measure at-rest-64 64 '^processBlockAtRest/block:64(/|$)'

for name in one-kick dense-64; do
    echo
    echo "Top ten functions, $name (self cost):"
    callgrind_annotate "$out/$name.out" | awk '/file:function/ { listing = 1; next } listing && NF > 0 && ! /^-+$/' | head -n 10
done
