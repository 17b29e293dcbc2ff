#!/usr/bin/env bash
# Builds the suites of platform, text_processing and the stores into build-asan/ with
# AddressSanitizer and UndefinedBehaviorSanitizer (gcc, Debug) and runs them with ctest.
# Any sanitizer report fails its test. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}

if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUEDRA_SANITIZE=ON -DQUEDRA_BUILD_BENCH=OFF
fi
cmake --build build-asan --target platform_tests text_processing_tests stores_tests

# Leak checking stays on; reports stop the process so that the test fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-asan
ctest --output-on-failure --timeout 900 -j "$(nproc)" "$@"
