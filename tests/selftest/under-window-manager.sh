#!/usr/bin/env bash
# Runs a command under a real window manager (openbox) on the private desktop session's
# display, as a user runs the self-test on their desktop. The command starts once the
# window manager has announced itself on the root window; the window manager ends with it.
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
trap 'kill "$manager" 2>/dev/null || true; wait "$manager" 2>/dev/null || true' EXIT
# A compliant window manager names its check window on the root window once it manages it.
for _ in $(seq 1 600); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  if ! kill -0 "$manager" 2>/dev/null; then
    echo "openbox did not start" >&2
    exit 1
  fi
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox never took the display" >&2; exit 1; }
"$@"
