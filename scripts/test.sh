#!/usr/bin/env bash
# Installs what is missing, builds, checks the thread-safety annotations with clang, and runs
# every test suite; then the sanitizer suites (build-asan/), the concurrency tests under
# ThreadSanitizer (build-tsan/) and a short run of every fuzz target (build-fuzz/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
"$root/scripts/check-thread-safety.py"
cd "$root/build"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
"$root/scripts/sanitize.sh"
"$root/scripts/tsan.sh"
"$root/scripts/fuzz.sh" 5
