#!/usr/bin/env bash
# Runs a command inside a private desktop session: a virtual X server on a free display
# (xvfb-run -a), a private session bus (dbus-run-session), and the accessibility bus and
# registry, which that bus starts on demand. Nothing of the user's own session is used,
# so the tests run alongside others under ctest -j.
set -euo pipefail
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- "$@"
