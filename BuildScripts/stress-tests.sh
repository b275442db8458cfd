#!/usr/bin/env bash
# Runs one test executable many times, several copies side by side, to show
# faults that only come out under load (races, timing-dependent tests).
#
#   bash BuildScripts/stress-tests.sh build/dev/CoreTests            # 50 runs, 8 at a time
#   STRESS_RUNS=20 STRESS_COPIES=4 bash BuildScripts/stress-tests.sh build/tests/CoreTests --gtest_filter='Default*'
#
# Extra arguments go to the executable. The log of every failed run is kept in
# STRESS_LOG_DIR (default: a new folder under /tmp); the script prints the
# count of passed runs and exits 1 when any run failed. CI does not run it.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <test executable> [arguments...]" >&2
    exit 2
fi
EXE="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
RUNS="${STRESS_RUNS:-50}"
COPIES="${STRESS_COPIES:-8}"
case "$RUNS$COPIES" in
*[!0-9]*)
    echo "STRESS_RUNS and STRESS_COPIES must be whole numbers" >&2
    exit 2
    ;;
esac
if [ "$RUNS" -lt 1 ] || [ "$COPIES" -lt 1 ]; then
    echo "STRESS_RUNS and STRESS_COPIES must be at least 1" >&2
    exit 2
fi
LOG_DIR="${STRESS_LOG_DIR:-$(mktemp -d /tmp/orrery-stress.XXXXXX)}"
mkdir -p "$LOG_DIR"

# The environment CTest gives the sanitizer builds' test executables: Mesa's
# shader cache in the build folder (the one holding CMakeCache.txt), whose
# timing differs from compiling every shader afresh.
BUILD_DIR="$(dirname "$EXE")"
while [ "$BUILD_DIR" != "/" ] && [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; do
    BUILD_DIR="$(dirname "$BUILD_DIR")"
done
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
    export MESA_SHADER_CACHE_DIR="$BUILD_DIR/MesaShaderCache"
else
    export MESA_SHADER_CACHE_DISABLE=true
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

run_one() {
    local index="$1"
    shift
    local log="$LOG_DIR/run-$index.log"
    "$EXE" "$@" >"$log" 2>&1
    local status=$?
    if [ "$status" -eq 0 ]; then
        rm -f "$log"
        return 0
    fi
    # Above 128: ended by a signal (134 is an abort).
    echo "run $index failed (exit $status): $log"
    return 1
}

failed=0
started=0
declare -a pids=()
while [ "$started" -lt "$RUNS" ] || [ "${#pids[@]}" -gt 0 ]; do
    while [ "$started" -lt "$RUNS" ] && [ "${#pids[@]}" -lt "$COPIES" ]; do
        started=$((started + 1))
        run_one "$started" "$@" &
        pids+=("$!")
    done
    # Wait for any one copy, then top the batch up again.
    wait -n -p done_pid "${pids[@]}"
    status=$?
    [ "$status" -ne 0 ] && failed=$((failed + 1))
    remaining=()
    for pid in "${pids[@]}"; do
        [ "$pid" != "$done_pid" ] && remaining+=("$pid")
    done
    pids=("${remaining[@]}")
done

echo "$(basename "$EXE"): $((RUNS - failed)) of $RUNS runs passed, $COPIES side by side (logs of failures: $LOG_DIR)"
[ "$failed" -eq 0 ]
