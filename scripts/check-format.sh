#!/usr/bin/env bash
# Fails, naming the files, when a C or C++ source differs from the repo's .clang-format.
# scripts/format.sh fixes them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
unformatted=$(git ls-files -z '*.cpp' '*.hpp' '*.h' '*.c' \
  | xargs -0 -r -n 50 -P "$(nproc)" clang-format --dry-run 2>&1 \
  | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' | cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "Not formatted with .clang-format (run scripts/format.sh):"
  echo "$unformatted"
  exit 1
fi
echo "formatting: every source follows .clang-format"
