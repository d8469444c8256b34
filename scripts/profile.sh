#!/usr/bin/env bash
# Counts the instructions processBlock spends per second of audio under callgrind: one kick per
# quarter note at 120 BPM (factory preset 0, 48 kHz, 512-sample blocks) and the instrument at rest.
# Instruction counts, unlike timings, stay put on a shared machine.
#
#   scripts/profile.sh            both cases, top ten functions of the one-kick case
#   scripts/profile.sh --no-build use the benchmark binary as it is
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

bench="$root/build/bin/thudsmith_benchmarks"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

blockSize=512
rate=48000
blocks=940 # about ten seconds of audio

# measure <name> <benchmark filter>: prints instructions per audio-second of processBlock.
measure()
{
    local name="$1" filter="$2"
    THUDSMITH_BENCH_ITERATIONS=$blocks valgrind --tool=callgrind --callgrind-out-file="$out/$name.out" \
        --toggle-collect='*timedProcessBlock*' \
        "$bench" --benchmark_filter="$filter" > "$out/$name.log" 2>&1
    local total
    total=$(callgrind_annotate "$out/$name.out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    awk -v ir="$total" -v n="$blocks" -v b="$blockSize" -v r="$rate" -v name="$name" \
        'BEGIN { s = n * b / r; printf "%-10s %12.0f instructions in %.2f s of audio: %.2f M instructions per audio-second\n", name, ir, s, ir / s / 1e6 }'
}

measure one-kick '^processBlockHitsPerMinute/hits_per_minute:120(/|$)'
measure at-rest '^processBlockAtRest(/|$)'

echo
echo "Top ten functions, one kick (self cost):"
callgrind_annotate "$out/one-kick.out" | awk '/file:function/ { listing = 1; next } listing && NF > 0 && ! /^-+$/' | head -n 10
