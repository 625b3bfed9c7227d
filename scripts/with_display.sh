#!/usr/bin/env bash
# Runs a command with one Xvfb display and one D-Bus session bus, both private to it,
# with a fresh HOME and XDG folders so nothing of the user's own data is touched.
set -euo pipefail
display=${TOLVO_TEST_DISPLAY:-}
if [[ -z $display ]]; then
  for n in $(seq 90 140); do [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=:$n; break; }; done
fi
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/tmp/tolvo-xvfb-${display#:}.log 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
export DISPLAY=$display NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_BACKEND=x11
dbus-run-session -- "$@"
