#!/usr/bin/env bash
# Fuzzes one target with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, for a given time.
#
#   tools/run-fuzzer.sh TARGET [SECONDS] [JOBS]      (default 600 seconds, 1 job)
#
# TARGET is one of parserfuzzer, parsediffuzzer, pipelinefuzzer, xtreefuzzer,
# callgrindfuzzer. The corpus grows in bench/data/fuzz-corpus/TARGET, seeded
# from the fixtures and every regression. Each crashing, leaking, timing out
# or slow (over a second) input is minimised into fuzz/regressions/TARGET,
# where the test suite replays it through every target. Last, the slowest
# inputs of the corpus are named.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
targets="parserfuzzer parsediffuzzer pipelinefuzzer xtreefuzzer callgrindfuzzer"
target=${1:-}
if [[ " $targets " != *" $target "* ]]; then
    echo "usage: $0 TARGET [SECONDS] [JOBS]; TARGET is one of: $targets" >&2
    exit 2
fi
seconds=${2:-600}
jobs=${3:-1}

exec tools/kf6-env bash -c '
set -euo pipefail
target=$1 seconds=$2 jobs=$3
build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        -DQUILLMAP_BUILD_FUZZERS=ON -DECM_ENABLE_SANITIZERS="address;undefined" >/dev/null
fi
cmake --build "$build" --target "$target"
fuzzer=$PWD/$build/bin/$target
corpus=bench/data/fuzz-corpus/$target findings=bench/data/fuzz-findings/$target regressions=fuzz/regressions/$target
mkdir -p "$corpus" "$findings" "$regressions"
# The callgrind form for its reader, massif for the others; the pipeline reads both.
case $target in
callgrindfuzzer) seeds=(tests/fixtures/xtree/*.kcg tests/fixtures/malformed/*.kcg tests/fixtures/other/*) dicts=(fuzz/callgrind.dict) ;;
pipelinefuzzer) seeds=(tests/fixtures/*.massif tests/fixtures/xtree/* tests/fixtures/malformed/*) dicts=(fuzz/massif.dict fuzz/callgrind.dict) ;;
*) seeds=(tests/fixtures/*.massif tests/fixtures/xtree/*.ms tests/fixtures/malformed/*) dicts=(fuzz/massif.dict) ;;
esac
cp -n "${seeds[@]}" "$corpus"/
find fuzz/regressions -type f ! -name .keep -exec cp -n {} "$corpus"/ \;
cat "${dicts[@]}" >"$findings/../$target.dict"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
parallel=()
[ "$jobs" -le 1 ] || parallel=(-jobs="$jobs" -workers="$jobs")
cd bench/data # where parallel jobs write their fuzz-N.log files
"$fuzzer" "fuzz-corpus/$target" -dict="fuzz-findings/$target.dict" -artifact_prefix="fuzz-findings/$target/" -max_total_time="$seconds" \
    "${parallel[@]}" -timeout=10 -report_slow_units=1 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 || true
cd ../..
# Keep each finding, minimised where it still fails, for the test suite.
for finding in "$findings"/*; do
    [ -f "$finding" ] || continue
    kept=$regressions/$(basename "$finding")
    [ -e "$kept" ] && continue
    case $(basename "$finding") in
    slow-unit-*) cp "$finding" "$kept" ;;
    *) "$fuzzer" -minimize_crash=1 -runs=20000 -timeout=10 -exact_artifact_path="$kept" "$finding" >/dev/null 2>&1 || true
       [ -e "$kept" ] || cp "$finding" "$kept" ;;
    esac
    echo "finding kept: $kept"
done
# Each input of the corpus once more, timed: the slowest ones left.
echo "slowest inputs of the corpus (ms):"
find "$corpus" -type f -print0 | xargs -0 -r "$fuzzer" -timeout=10 -rss_limit_mb=2048 2>&1 |
    sed -n "s/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p" | sort -n | tail -n 3 || true
' run-fuzzer "$target" "$seconds" "$jobs"
