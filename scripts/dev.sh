#!/usr/bin/env bash
# The development build against the page's dev server (hot reload in the real shell):
#   scripts/dev.sh APP_BINARY      (make dev)
# Starts the dev server on localhost:1420, waits until it answers, runs the app; when the
# app ends (or on Ctrl-C) the dev server ends with it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app=${1:?usage: dev.sh APP_BINARY}
port=1420

if (exec 3<>"/dev/tcp/localhost/$port") 2>/dev/null; then
  echo "dev: port $port is already taken; end what listens there first" >&2
  exit 1
fi
# In its own session, so it and its helpers end together and Ctrl-C reaches only the app.
cd "$root/web"
setsid node node_modules/vite/bin/vite.js --port "$port" --strictPort &
server=$!
cd "$root"
trap 'kill -TERM -- "-$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

for _ in $(seq 300); do
  (exec 3<>"/dev/tcp/localhost/$port") 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { echo "dev: the dev server ended before it answered" >&2; exit 1; }
  sleep 0.1
done
(exec 3<>"/dev/tcp/localhost/$port") 2>/dev/null || { echo "dev: the dev server did not answer on port $port" >&2; exit 1; }
status=0
"$app" || status=$?
exit "$status"
