#!/usr/bin/env bash
# Builds test suites into build-tsan/ with ThreadSanitizer (gcc, -O1 with line tables) and
# runs their tests labelled "concurrency": the live preview beside the final transcription,
# Whisper decodes sharing one decoder, models loading while others wait or transcribe. Any
# report fails its test; reports inside libtorch and its threading runtimes, which are not
# instrumented, are suppressed by tests/sanitize/tsan.supp.
#   scripts/tsan.sh [--all] [ctest selection arguments, e.g. -R <regex>]
# Without --all (what scripts/test.sh --instrumented runs): the suites of Tallow and Susurra.
# --all adds Rivulet's and the application's (Quedra), which take the longest to build.
# Since only those tests run here, each suite of this build compiles just the sources that
# define them and the helpers, which define no test (quedra_concurrency_tests in
# cmake/QuedraPackage.cmake).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

suites=(tallow_tests susurra_tests)
if [ "${1:-}" = "--all" ]; then
  shift
  suites+=(rivulet_tests quedra_tests)
fi

source "$root/scripts/ccache-env.sh"

# The grammars come from the main build when there is one (scripts/build.sh), brought up
# to date first; without it this build generates its own.
grammars=()
if [ -f build/build.ninja ]; then
  cmake --build build --target grammars
  grammars=(-DQUEDRA_GRAMMARS_FROM="$root/build/generated/grammars")
fi

if [ ! -f build-tsan/build.ninja ]; then
  # Unity batches: the standard library is compiled once per batch, not once per source.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
    -DQUEDRA_TSAN=ON -DQUEDRA_BUILD_BENCH=OFF -DQUEDRA_UNITY=ON "${grammars[@]}"
fi
cmake --build build-tsan --target "${suites[@]}"

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitize/tsan.supp}
# One OpenMP thread keeps the uninstrumented kernels' own threads out of the picture; the
# threads of our code are all still there.
export OMP_NUM_THREADS=1
cd build-tsan
labels=$(IFS='|'; echo "${suites[*]}")
# A few processes per suite rather than one per test, as in scripts/sanitize.sh: each start
# pays the instrumented start-up with libtorch loaded.
"$root/scripts/run-test-shards.py" --timeout 900 -j "$(nproc)" -L "^(${labels})$" -L '^concurrency$' "$@"
