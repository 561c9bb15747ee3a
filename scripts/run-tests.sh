#!/bin/sh
# make test's build and test run, quiet: the build's output goes to BUILD/build.log and is
# shown only when the build fails; then one line for each test that fails and a summary.
#   run-tests.sh BUILD JOBS [ctest options...]
set -u
build=$1
jobs=$2
shift 2

log=$build/build.log
if ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
  grep -E -A3 'error|Error [0-9]|undefined reference' "$log" | head -80 >&2
  echo "The build failed; its whole output is in $log" >&2
  exit 1
fi
if grep -q 'warning:' "$log"; then
  grep 'warning:' "$log" | sort -u >&2
fi

results=$build/Testing/Temporary
rm -f "$results/LastTestsFailed.log"
started=$(date +%s)
ctest --test-dir "$build" -j "$jobs" --timeout 600 -Q --output-on-failure \
  --output-log "$build/test.log" "$@"
status=$?
seconds=$(( $(date +%s) - started ))
total=$(ctest --test-dir "$build" -N "$@" | sed -n 's/^Total Tests: //p')
if [ -s "$results/LastTestsFailed.log" ]; then
  failed=$(wc -l <"$results/LastTestsFailed.log")
  sed 's/^[0-9]*:/FAILED /' "$results/LastTestsFailed.log" >&2
  # Each failed test's own output, from its result line to the next test's.
  awk '/Test +#[0-9]+:/ { keep = /\*\*\*|Not Run|Timeout/ } keep' "$build/test.log" \
    >"$build/failed.log"
  echo "$failed of $total tests failed in ${seconds} s; their output is in $build/failed.log" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "ctest failed (exit $status); its output is in $build/test.log" >&2
  exit "$status"
fi
echo "$total tests passed in ${seconds} s"
