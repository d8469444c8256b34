#!/bin/sh
# Builds the libFuzzer harnesses with clang in build-fuzz and runs each for SECONDS (default 60)
# on a scratch copy of the committed corpus, all targets at once, each spread over FORK worker
# processes. Findings (crashes, timeouts, out-of-memory, leaks) land in build-fuzz/findings, each
# run's log in build-fuzz/logs/NAME.log. NAMES picks harnesses (default all: container_open
# preset_read state_restore sample_load); SECONDS 0 only builds. A JUCE tree unpacked elsewhere is
# found through THUDSMITH_CACHE, as scripts/setup.sh does.
#   tests/fuzz/run.sh [SECONDS [NAME...]]
# Every target gets tests/fuzz/dict/NAME.dict when there is one, and limits that make a slow or
# greedy input a finding, not a wait: THUDSMITH_FUZZ_TIMEOUT seconds per input (default 5; a good
# state or preset decodes in milliseconds even instrumented), THUDSMITH_FUZZ_RSS_MB for the whole
# process (default 2048) and THUDSMITH_FUZZ_MALLOC_MB for any one allocation (default 512; no
# outside input may make the instrument ask for more). THUDSMITH_FUZZ_FORK worker processes per
# target (default 2; findings do not stop the run), THUDSMITH_FUZZ_MAX_LEN the longest input
# (default 262144 for the XML targets, 65536 otherwise), THUDSMITH_JOBS the build's parallelism.
# Extra libFuzzer flags go in THUDSMITH_FUZZ_FLAGS.
set -eu
seconds="${1:-60}"
[ $# -gt 0 ] && shift
names="${*:-container_open preset_read state_restore sample_load}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-fuzz"
export CCACHE_BASEDIR="$root"

# clang, libFuzzer and JUCE, on a fresh machine too.
bash "$root/scripts/setup.sh" --fuzz

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DJUCE_DIR="${THUDSMITH_CACHE:-$root/.cache}/juce" \
    -DTHUDSMITH_FUZZ=ON -DTHUDSMITH_WERROR=OFF -DTHUDSMITH_BUILD_BENCHMARKS=OFF
targets=""
for name in $names; do targets="$targets thudsmith_fuzz_$name"; done
# shellcheck disable=SC2086 # one word per target
cmake --build "$build" -j"${THUDSMITH_JOBS:-2}" --target $targets
[ "$seconds" -gt 0 ] || exit 0

mkdir -p "$build/findings" "$build/logs"
fork="${THUDSMITH_FUZZ_FORK:-2}"
for name in $names; do
    scratch="$build/corpus/$name"
    mkdir -p "$scratch"
    cp "$root/tests/fuzz/corpus/$name/"* "$scratch/"
    dict="$root/tests/fuzz/dict/$name.dict"
    dictFlag=""
    [ -f "$dict" ] && dictFlag="-dict=$dict"
    case "$name" in
        state_restore | preset_read) maxLen="${THUDSMITH_FUZZ_MAX_LEN:-262144}" ;;
        *) maxLen="${THUDSMITH_FUZZ_MAX_LEN:-65536}" ;;
    esac
    # shellcheck disable=SC2086 # flags split on purpose
    "$build/tests/fuzz/thudsmith_fuzz_$name" "$scratch" $dictFlag \
        -max_total_time="$seconds" -max_len="$maxLen" \
        -timeout="${THUDSMITH_FUZZ_TIMEOUT:-5}" -rss_limit_mb="${THUDSMITH_FUZZ_RSS_MB:-2048}" \
        -malloc_limit_mb="${THUDSMITH_FUZZ_MALLOC_MB:-512}" \
        -fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -artifact_prefix="$build/findings/$name-" ${THUDSMITH_FUZZ_FLAGS:-} \
        >"$build/logs/$name.log" 2>&1 &
done
status=0
wait || status=$?

# One line per target: its last progress report (coverage, corpus, exec/s, findings).
for name in $names; do
    printf '%s: ' "$name"
    grep -E '^#[0-9]+' "$build/logs/$name.log" | tail -n 1 || echo "no progress report (see $build/logs/$name.log)"
done
findings=$(find "$build/findings" -type f | wc -l)
echo "findings: $findings file(s) in $build/findings"
exit "$status"
