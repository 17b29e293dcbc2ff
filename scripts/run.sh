#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quedra. Arguments go to the application.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/quedra" "$@"
