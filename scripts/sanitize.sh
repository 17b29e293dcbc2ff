#!/usr/bin/env bash
# Builds test suites into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc, Debug, unity batches) and runs them. Any sanitizer report fails its test; the leaks
# system libraries keep for the life of the process are suppressed by
# tests/sanitize/lsan.supp, which CTest hands every test.
#   scripts/sanitize.sh [--kernels | --all] [ctest selection arguments, e.g. -R <regex>]
# Without --all (what scripts/test.sh, and so CI, runs): bytes_tests, the code that reads
# files, headers, network answers and model files by hand with its tests, compiled from those
# sources alone (tests/sanitize/CMakeLists.txt): the platform's core, audio files and
# resampling, partial downloads; text normalization; Tallow's configuration and tokenizer
# files; the stores; Rivulet's readers of RTTM, ARPA, SSML, SentencePiece and audio files.
# --kernels adds kernel_tests, the hand-written vector kernels' tests, unoptimized: nothing is
# inlined there, so a kernel right only when its operations are inlined fails. CI leaves it
# out: compiling the model library unoptimized with the sanitizers costs a cold run on 2 cores
# about 15 minutes, which its budget does not hold. Every build, CI's Release build among
# them, refuses a vector passed across a call between instruction sets (-Werror=psabi and the
# lane type's static_assert), which is what made the kernels wrong when not inlined.
# --all builds the packages' whole suites instead (platform, text_processing, Tallow,
# Susurra, Rivulet and the application): run it before changing byte handling elsewhere.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

suites=(bytes_tests)
if [ "${1:-}" = "--kernels" ]; then
  shift
  suites+=(kernel_tests)
elif [ "${1:-}" = "--all" ]; then
  shift
  suites=(platform_tests text_processing_tests tallow_tests susurra_tests rivulet_tests quedra_tests)
fi

source "$root/scripts/ccache-env.sh"

# The grammars come from the main build when there is one (scripts/build.sh), brought up
# to date first; without it this build generates its own.
grammars=()
if [ -f build/build.ninja ]; then
  cmake --build build --target grammars
  grammars=(-DQUEDRA_GRAMMARS_FROM="$root/build/generated/grammars")
fi

if [ ! -f build-asan/build.ninja ]; then
  # Line tables are all a sanitizer report needs; full debug information only makes
  # compiling and linking slower. Unity batches compile the standard library once per batch;
  # batches of 32 sources halve the headers parsed again per batch, which is most of an
  # unoptimized build's compiling (the sanitizer step of a cold CI run has little room).
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DQUEDRA_SANITIZE=ON -DQUEDRA_BUILD_BENCH=OFF -DQUEDRA_UNITY=ON -DQUEDRA_UNITY_BATCH=32 "${grammars[@]}"
fi
cmake --build build-asan --target "${suites[@]}"

# Leak checking stays on; reports stop the process so that the test fails. Each suite's
# name labels its tests: suites built earlier but not asked for now are left out.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
labels=$(IFS='|'; echo "${suites[*]}")
cd build-asan
# A process per test would pay the instrumented start-up with libtorch loaded for each of
# them, more than most tests take: the runner runs each suite in a few processes instead,
# with the environment CTest gives each test, and names every test that fails.
"$root/scripts/run-test-shards.py" --timeout 900 -j "$(nproc)" -L "^(${labels})$" "$@"
