#!/usr/bin/env bash
# Runs a command with one Xvfb display and one D-Bus session bus, both private to it.
# Xvfb picks a free display number itself, so several runs can share a machine.
set -euo pipefail
fifo=$(mktemp -u /tmp/tolvo-xvfb-XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 20 number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_BACKEND=x11
dbus-run-session -- "$@"
