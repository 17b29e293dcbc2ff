#!/usr/bin/env bash
# Installs what is missing, builds, checks the thread-safety annotations with clang, runs
# every test suite, and runs the code that reads bytes by hand, with its tests, under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/, one focused binary). Each step
# ends with a line of its wall and CPU seconds, which is what CI time is tuned by: a cold run
# must stay within 45 minutes on 2 cores.
#   scripts/test.sh [--instrumented]
# --instrumented then adds the concurrency tests under ThreadSanitizer (build-tsan/) and a
# short run of every fuzz target (build-fuzz/): two more trees, which a cold run on 2 cores
# has no room for, so CI leaves them to the engineer who lands a change. scripts/sanitize.sh
# --all and scripts/tsan.sh --all run what those steps leave out (ARCHITECTURE.md, "What CI
# runs").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
instrumented=false
case "${1:-}" in
  --instrumented) instrumented=true ;;
  "") ;;
  *)
    echo "usage: scripts/test.sh [--instrumented]" >&2
    exit 2
    ;;
esac

# CPU seconds (user and system) of every child process this shell has waited for so far:
# cutime and cstime of /proc/<pid>/stat, the 14th and 15th fields after the command's name.
children_cpu() {
  local stat fields
  stat=$(</proc/$$/stat)
  read -r -a fields <<<"${stat##*) }"
  echo $(((fields[13] + fields[14]) / $(getconf CLK_TCK)))
}

step() {
  local name=$1 started=$SECONDS cpu
  shift
  cpu=$(children_cpu)
  "$@"
  echo "step ${name}: $((SECONDS - started)) s wall, $(($(children_cpu) - cpu)) s CPU"
}

step install-deps "$root/scripts/install-deps.sh"
step check-format "$root/scripts/check-format.sh"
# build/ is configured as run.sh configures it (scripts/build-options.sh): what run.sh built
# is not built again.
source "$root/scripts/build-options.sh"
step build "$root/scripts/build.sh" "${QUEDRA_BUILD_OPTIONS[@]}"
step thread-safety "$root/scripts/check-thread-safety.py"
cd "$root/build"
# Every test CTest registers, the GoogleTest cases grouped into a few processes per suite
# (each libtorch process pays about half a second to start, more than most tests take);
# the rest, and those with fixtures or serial runs, through CTest in the same pool, the
# costliest first, so no core idles at the end. Two jobs a core: many tests wait on a
# desktop session, a child process or a loopback server for part of their time, and the
# other job keeps the core busy meanwhile. Failures are named.
# Two jobs a core leave an OpenMP worker (libtorch's, NumPy's BLAS) waiting for a core now and
# then: a passive wait sleeps instead of spinning through the other job's time. The suites
# allocate and free tensors of megabytes many times over: glibc maps each one afresh and the
# kernel zeroes every page of it; a higher mapping threshold keeps them in the heap between
# calls. Neither changes what a test checks; together they halve the step's CPU time on 2 cores.
export OMP_WAIT_POLICY=PASSIVE
export GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=536870912:glibc.malloc.top_pad=67108864
step ctest "$root/scripts/run-test-shards.py" --timeout 900 -j "$((2 * $(nproc)))"
step sanitize "$root/scripts/sanitize.sh"
if $instrumented; then
  step sanitize-kernels "$root/scripts/sanitize.sh" --kernels
  step tsan "$root/scripts/tsan.sh"
  step fuzz "$root/scripts/fuzz.sh" 5
fi
