#!/bin/sh
# Runs every benchmark of the door and prints its figures beside their same-run baselines:
# in-process output costs (Google Benchmark), then the whole-process figures of the real
# door on pseudo-terminals and sockets. Also written to BUILD/bench-results.txt.
#
#   bench/run.sh BUILD [door_driver options, e.g. --idle-seconds 10 --samples 200]
set -eu

BUILD=${1:?usage: bench/run.sh BUILD [driver options]}
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(cd "$BUILD/bin" && pwd)
OUT="$BIN/../bench-results.txt"
LOG="$BIN/../bench-output-detail.txt"

for program in beckon doorwatch wait_probe door_driver bench_output line_floor; do
    if [ ! -x "$BIN/$program" ]; then
        echo "bench/run.sh: $BIN/$program is missing; build with -DBECKON_BENCH=ON" >&2
        exit 1
    fi
done

{
    echo "beckon benchmarks"
    echo "  machine: $(nproc) CPUs ($(uname -m), $(uname -r)); $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "  command: make bench   (bench/run.sh $BUILD $*)"
    echo "  build:   $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown), Release"
    echo
    # Google Benchmark's own table goes to the detail file; the summary is ours.
    "$BIN/bench_output" --benchmark_color=false 2>&1 | awk -v detail="$LOG" '
        /^4. Output, in-process costs/ { summary = 1 }
        summary { print; next }
        { print > detail }'
    echo
    "$BIN/door_driver" --beckon "$BIN/beckon" --probe "$BIN/wait_probe" --doorwatch "$BIN/doorwatch" \
        --floor "$BIN/line_floor" \
        --example "$ROOT/examples/gap" "$@"
} 2>&1 | tee "$OUT"

echo
echo "Written to $(cd "$(dirname "$OUT")" && pwd)/bench-results.txt" \
    "(Google Benchmark's own table: bench-output-detail.txt)"
