#!/bin/sh
# The library's tests under ThreadSanitizer, then AddressSanitizer with
# UndefinedBehaviorSanitizer. Any report fails the stage.
set -eu
cd "$(dirname "$0")/.."
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
for sanitizer in thread address,undefined; do
    build="build-sanitize-$(echo "$sanitizer" | tr ',' '-')"
    echo "-- sanitizer: $sanitizer"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVANTROPEU_SANITIZE="$sanitizer" \
        -DVANTROPEU_BENCH=OFF -DVANTROPEU_RECORDER=OFF -DVANTROPEU_PRODUCER=OFF >/dev/null
    cmake --build "$build" -j2
    ctest --test-dir "$build" --output-on-failure -j2
done
