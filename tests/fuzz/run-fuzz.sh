#!/bin/sh
# Fuzzes every target of a BECKON_FUZZ build for FUZZ_SECONDS each, several at once.
# New inputs go to BUILD/fuzz-corpus/<target> (the committed seeds stay as they are);
# crashes go to BUILD/fuzz-artifacts/. Prints each target's closing figures.
# Usage: run-fuzz.sh BUILD [SECONDS] [PARALLEL]
set -eu
build=$1
seconds=${2:-60}
parallel=${3:-2}
manifest=$build/fuzz-targets.txt
[ -s "$manifest" ] || { echo "no fuzz targets in $build" >&2; exit 1; }
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-logs"

run_one() {
    name=$1 seeds=$2 dict=$3
    work=$build/fuzz-corpus/$name
    mkdir -p "$work"
    set -- -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/fuzz-artifacts/$name-"
    [ "$dict" = "-" ] || set -- "$@" -dict="$dict"
    if "$build/bin/$name" "$@" "$work" "$seeds" >"$build/fuzz-logs/$name.log" 2>&1; then
        status=ok
    else
        status=FAILED
    fi
    figures=$(grep -E '^#[0-9]+' "$build/fuzz-logs/$name.log" | tail -1 | cut -c1-100)
    echo "$status $name: $figures"
    [ "$status" = ok ]
}

failed=0
running=0
pids=""
while read -r name seeds dict; do
    run_one "$name" "$seeds" "$dict" &
    pids="$pids $!"
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        for pid in $pids; do wait "$pid" || failed=1; done
        pids="" running=0
    fi
done <"$manifest"
for pid in $pids; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || { echo "fuzzing found crashes: see $build/fuzz-artifacts and $build/fuzz-logs" >&2; exit 1; }
