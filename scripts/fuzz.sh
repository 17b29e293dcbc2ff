#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz/ (clang, libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 5) from its seed corpus in
# fuzz/corpus/<target>/. Runs work on a scratch copy, so the repo is never written. Prints
# each target's executions and what it found; exits non-zero when any target crashed.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-5}

source "$root/scripts/ccache-env.sh"

# The grammars come from the main build when there is one (scripts/build.sh), brought up
# to date first; without it this build generates its own.
grammars=()
if [ -f build/build.ninja ]; then
  cmake --build build --target grammars
  grammars=(-DQUEDRA_GRAMMARS_FROM="$root/build/generated/grammars")
fi

if [ ! -f build-fuzz/build.ninja ]; then
  # Line tables are all a crash report needs; full debug information only makes compiling
  # and linking slower. Unity batches compile the standard library once per batch. -O1, as
  # libFuzzer is usually built: a few seconds per target find as much, for less compiling.
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEDRA_FUZZ=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DQUEDRA_UNITY=ON "${grammars[@]}"
fi
cmake --build build-fuzz --target fuzz_targets

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quedra-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# One target per core at a time: each still runs SECONDS in a process of its own.
fuzz_target() {
  local target=$1 work="$scratch/$1" status=0
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "fuzz/corpus/$target/"* "$work/corpus/"
  "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}
targets=()
for corpus in fuzz/corpus/*/; do
  targets+=("$(basename "$corpus")")
  fuzz_target "${targets[-1]}" &
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
done
wait

failed=()
for target in "${targets[@]}"; do
  work="$scratch/$target"
  status=$(cat "$work/status")
  runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | tail -n 1 | grep -o '[0-9]*$' || true)
  runs=${runs:-?}
  if [ "$status" -eq 0 ]; then
    printf '%-20s %12s executions, found nothing\n' "$target" "$runs"
  else
    printf '%-20s %12s executions, FOUND A CRASH (exit %d):\n' "$target" "$runs" "$status"
    grep -a -E 'ERROR|SUMMARY|contract broken|runtime error|Test unit written' "$work/log" | head -n 8 | sed 's/^/    /'
    # Keep the reproducer where CI logs can show it and a developer can rerun it.
    mkdir -p build-fuzz/findings
    cp "$work/artifacts/"* build-fuzz/findings/ 2>/dev/null || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing: crashes in ${failed[*]}; inputs kept in build-fuzz/findings/"
  exit 1
fi
echo "fuzzing: no target found anything in ${seconds} s each"
