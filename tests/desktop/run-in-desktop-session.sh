#!/usr/bin/env bash
# Runs a command inside a private desktop session: a virtual X server on a free display, a
# private session bus (dbus-run-session), and the accessibility bus and registry, which that
# bus starts on demand. Nothing of the user's own session is used, so the tests run
# alongside others under ctest -j.
set -euo pipefail
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
runtime=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
# The server picks a free display itself and writes its number once it takes connections
# (-displayfd): two sessions started at once never share one, as they could when each
# chose by looking for lock files (xvfb-run -a). No reset when the last client leaves: a
# client that connects while the server resets is refused ("could not connect to display"),
# and the session's programs come and go while others start.
mkfifo "$runtime/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$runtime/display" 2>"$runtime/server.log" &
server=$!
read -r number <"$runtime/display" || true
if [ -z "${number:-}" ]; then
  echo "The virtual X server did not start:" >&2
  cat "$runtime/server.log" >&2
  exit 1
fi
export DISPLAY=":$number"
dbus-run-session -- "$@"
