#!/usr/bin/env bash
# Runs a command under a real window manager (openbox) on the private desktop session's
# display, as a user runs the self-test on their desktop. The command starts once the
# window manager has announced itself on the root window; the window manager ends with it.
set -euo pipefail
log=$(mktemp)
manager=
trap '[ -n "$manager" ] && { kill "$manager" 2>/dev/null || true; wait "$manager" 2>/dev/null || true; }; rm -f "$log"' EXIT

# Starts openbox and waits until it manages the display: a compliant window manager names its
# check window on the root window once it does. Fails when openbox ends first.
start_manager() {
  openbox --sm-disable >"$log" 2>&1 &
  manager=$!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$manager" 2>/dev/null; then
      wait "$manager" 2>/dev/null || true
      manager=
      return 1
    fi
    sleep 0.1
  done
}

# On a busy machine openbox once ended right after its start (its output was not kept then):
# what it says is shown, and it is started once more.
if ! start_manager; then
  echo "openbox ended before it managed the display; its output:" >&2
  cat "$log" >&2
  start_manager || { echo "openbox did not start" >&2; cat "$log" >&2; exit 1; }
fi
"$@"
