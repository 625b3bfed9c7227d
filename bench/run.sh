#!/usr/bin/env bash
# Every benchmark in one run, printed as one table: each figure beside its baseline
# measured in the same run, the ratio, the goal, met or missed. Builds what the
# benchmarks need (Release, under build/bench/); the app itself comes from `make build`
# (or TOLVO_APP_BIN). `make bench` runs this inside a display; run alone it starts one.
# The raw figures and each step's log stay in build/bench/results/.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ -n "${DISPLAY:-}" ] || exec "$ROOT/scripts/with_display.sh" "$0" "$@"

BUILD=$ROOT/build/bench
NATIVE=$BUILD/native
OUT=$BUILD/results
APP=${TOLVO_APP_BIN:-$ROOT/build/app/tolvo}
RUNS=${BENCH_RUNS:-5}
cd "$ROOT"

say() { echo "bench: $*" >&2; }
[ -x "$APP" ] || { say "no app at $APP: run make build first"; exit 1; }
[ -d web/node_modules ] || { say "web/node_modules is missing: run make setup first"; exit 1; }

say "building the benchmark programs (Release) in $NATIVE"
mkdir -p "$BUILD"
if ! { cmake -S bench -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build "$NATIVE"; } \
  >"$BUILD/build.log" 2>&1; then
  tail -30 "$BUILD/build.log" >&2
  say "build failed (log: $BUILD/build.log)"
  exit 1
fi

rm -rf "$OUT"
mkdir -p "$OUT"
python3 bench/table.py --machine >"$OUT/machine_start.json"

# step NAME COMMAND…: standard output to NAME.json, standard error to NAME.log; a failed
# step leaves its row marked failed and the run goes on.
step() {
  local name=$1
  shift
  say "$name"
  if ! "$@" >"$OUT/$name.json" 2>"$OUT/$name.log"; then
    say "$name failed (log: $OUT/$name.log)"
  fi
}

step startup python3 bench/startup/run.py --app "$APP" --bare "$NATIVE/bare_webview" --probe "$NATIVE/probe.so" \
  --runs "$RUNS"
step rest python3 bench/startup/rest.py --app "$APP" --bare "$NATIVE/bare_webview" --probe "$NATIVE/probe.so"
for i in 1 2 3; do
  # Its standard error carries one echo line per event: not worth keeping.
  say "agent_events_$i"
  "$NATIVE/agent_events/agent_events_bench" >"$OUT/agent_events_$i.json" 2>/dev/null ||
    say "agent_events_$i failed"
done
step page_sync node bench/web/run.mjs --json
step page_flood node bench/web/flood.mjs --json
step screens node bench/web/screens.mjs --json
for i in 1 2 3; do
  step "url_native_$i" "$NATIVE/url_bench" native/tests/data/url/urltestdata.json 1
  step "url_node_$i" node bench/url/node_url.mjs native/tests/data/url/urltestdata.json 1
done

python3 bench/table.py --machine >"$OUT/machine_end.json"
python3 bench/table.py "$OUT" | tee "$OUT/table.md"
