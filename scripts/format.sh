#!/usr/bin/env bash
# Formats every C and C++ source of the project in place with the repo's .clang-format.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -z '*.cpp' '*.hpp' '*.h' '*.c' | xargs -0 -r -n 50 -P "$(nproc)" clang-format -i
