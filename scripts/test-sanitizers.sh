#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The whole CTest suite (the library, our producer SDK, the recorder) under
# ThreadSanitizer, then under AddressSanitizer with UndefinedBehaviorSanitizer,
# each in a build of its own: build-sanitize-thread and
# build-sanitize-address-undefined (VANTROPEU_SANITIZE_BUILD_PREFIX names
# another prefix).
#
# Any report fails the stage, also one from a process that a test starts and
# whose exit status it does not look at (a recorder, a host program, a
# process that only ends after the test has its answer): every sanitizer
# writes its reports into the build's sanitizer-reports folder, which must
# be empty once the tests have run. Both sanitizers run even when the first
# fails, so that one run shows every report. Options already set in
# TSAN_OPTIONS, ASAN_OPTIONS, LSAN_OPTIONS or UBSAN_OPTIONS are kept; for
# instance ASAN_OPTIONS=fast_unwind_on_malloc=0 follows an allocation
# through FFmpeg, which keeps no frame pointers, to the code that asked.
#
# The ThreadSanitizer build is optimised a little (-O1, keeping frame
# pointers and debug information): its tests run a quarter faster, which
# more than pays for the longer build. The AddressSanitizer build stays
# unoptimised: with UndefinedBehaviorSanitizer, -O1 takes longer to build
# than it saves in the tests. On two cores the stage takes about 8 minutes.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
prefix="${VANTROPEU_SANITIZE_BUILD_PREFIX:-build-sanitize}"

callers_tsan="${TSAN_OPTIONS:-}"
callers_asan="${ASAN_OPTIONS:-}"
callers_ubsan="${UBSAN_OPTIONS:-}"
# A matched suppression prints nothing: the report files hold faults only.
common="halt_on_error=1 log_exe_name=1 print_suppressions=0"

status=0
summary="$(mktemp)"
for sanitizer in thread address,undefined; do
    build="$prefix-$(echo "$sanitizer" | tr ',' '-')"
    reports="$root/$build/sanitizer-reports"
    case "$sanitizer" in
    thread) flags="-g -O1" ;;
    *) flags="-g" ;;
    esac
    echo "-- sanitizer: $sanitizer ($build, $flags)"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVANTROPEU_SANITIZE="$sanitizer" -DVANTROPEU_BENCH=OFF \
        -DVANTROPEU_WERROR=ON -DCMAKE_C_FLAGS_DEBUG="$flags" -DCMAKE_CXX_FLAGS_DEBUG="$flags" >/dev/null
    cmake --build "$build" -j2

    rm -rf "$reports"
    mkdir -p "$reports"
    export TSAN_OPTIONS="$common second_deadlock_stack=1 log_path=$reports/tsan $callers_tsan"
    export ASAN_OPTIONS="$common detect_leaks=1 log_path=$reports/asan $callers_asan"
    export UBSAN_OPTIONS="$common print_stacktrace=1 log_path=$reports/ubsan $callers_ubsan"
    sanitizer_status=0
    ctest --test-dir "$build" --output-on-failure -j2 || sanitizer_status=1
    for report in "$reports"/*; do
        [ -f "$report" ] || continue
        echo "-- $sanitizer report: $report"
        cat "$report"
        sanitizer_status=1
    done
    if [ "$sanitizer_status" -ne 0 ]; then
        # Said again at the end, where a log cut to its tail still shows it.
        failed="$root/$build/Testing/Temporary/LastTestsFailed.log"
        {
            echo "-- $sanitizer: failing tests or reports:"
            [ -f "$failed" ] && sed 's/^/   test /' "$failed"
            for report in "$reports"/*; do
                [ -f "$report" ] && echo "   report $report: $(grep -m1 'WARNING\|ERROR' "$report")"
            done
        } >>"$summary"
        status=1
    fi
done
if [ "$status" -ne 0 ]; then
    cat "$summary"
    cat "$summary" >&2
fi
rm -f "$summary"
exit "$status"
