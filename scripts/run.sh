#!/usr/bin/env bash
# Installs what is missing, builds the application (only it and the libraries it links: no
# test suite or benchmark), and starts Quedra. Arguments go to the application.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/build-options.sh"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target quedra "${QUEDRA_BUILD_OPTIONS[@]}"
exec "$root/build/quedra" "$@"
