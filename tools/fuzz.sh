#!/usr/bin/env bash
# Runs the fuzz programs of tests/fuzz (libFuzzer, clang, AddressSanitizer and UBSan).
#   tools/fuzz.sh TARGET SECONDS    one program, e.g. tools/fuzz.sh MftRecordFuzz 600
#   tools/fuzz.sh --all SECONDS     every program for SECONDS each (test.sh runs this briefly)
#   tools/fuzz.sh --list            the programs
# The programs are built in build-fuzz (or $ZELVORIN_FUZZ_BUILD) with clang; each run starts
# from the seeds made from builder disks (build-fuzz/fuzz-seeds/TARGET) and from what earlier
# runs found (build-fuzz/fuzz-corpus/TARGET). An input that crashes, hangs (over 25 seconds)
# or trips a sanitizer is kept in build-fuzz/fuzz-findings/TARGET/ and the run fails.
# One line per program reports its executions and findings.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZELVORIN_FUZZ_BUILD:-build-fuzz}

usage() {
    echo "usage: tools/fuzz.sh TARGET SECONDS | --all SECONDS | --list" >&2
    exit 2
}
(($# >= 1)) || usage
targets=()
for src in tests/fuzz/*Fuzz.cpp; do
    name=${src##*/}
    targets+=("${name%.cpp}")
done
if [[ $1 == --list ]]; then
    printf '%s\n' "${targets[@]}"
    exit 0
fi
(($# == 2)) && [[ $2 =~ ^[0-9]+$ ]] || usage
seconds=$2
if [[ $1 == --all ]]; then
    chosen=("${targets[@]}")
else
    [[ " ${targets[*]} " == *" $1 "* ]] || { echo "fuzz.sh: no fuzz program $1 (see --list)" >&2; exit 2; }
    chosen=("$1")
fi

if [[ ! -f $build/build.ninja ]]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZELVORIN_FUZZ=ON -DZELVORIN_GUI=OFF >/dev/null
fi
ninja -C "$build" "${chosen[@]}" >/dev/null
[[ -d $build/fuzz-seeds ]] || ninja -C "$build" fuzz-seeds >/dev/null

failed=0
for target in "${chosen[@]}"; do
    corpus=$build/fuzz-corpus/$target
    findings=$build/fuzz-findings/$target
    seeds=$build/fuzz-seeds/$target
    mkdir -p "$corpus" "$findings" "$seeds"
    log=$build/fuzz-findings/$target.log
    status=0
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    found=$(find "$findings" -type f | wc -l)
    printf '%-20s %10s executions in %ss, %s findings kept\n' "$target" "${runs:-?}" "$seconds" "$found"
    if ((status != 0)); then
        echo "fuzz.sh: $target stopped with status $status; see $log" >&2
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" >&2 || true
        failed=1
    fi
done
exit "$failed"
