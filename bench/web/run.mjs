// Page benchmark: (1) time for the agent event sync and the statistics
// recorder to take one agent event with full stores (200 log entries, 5000
// history entries), on the page's real lib code served by the Vite dev server
// on 127.0.0.1, in WebKitGTK (the shell's engine; MiniBrowser through
// WebKitWebDriver, needs a display) and in Debian's Chromium; (2) gzip size of
// the built page's scripts. Goals: <= 2 ms per event, <= 200 KB gzip of script.
// Usage: scripts/with_display.sh node bench/web/run.mjs [--json]
//   BENCH_EVENTS=N measured events (default 500). WebKit's clock has 1 ms steps,
//   so its per-event figures are means over many events.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { runInBothEngines, webDir } from "./engines.mjs";

const EVENTS = Number(process.env.BENCH_EVENTS ?? 500);

function scriptSizes() {
  const assets = join(webDir, "dist", "assets");
  let files;
  try {
    files = readdirSync(assets).filter((f) => f.endsWith(".js"));
  } catch {
    return null;
  }
  return files.map((f) => {
    const bytes = readFileSync(join(assets, f));
    return { file: f, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
  });
}

// Runs in the page: fills the stores, then times each subscriber per event.
const PAGE_BENCH = `async (count) => {
  const sync = await import("/src/lib/sync.ts");
  const stats = await import("/src/lib/stats.ts");
  const match = (i) => ({
    type: "match",
    vacancy: "Senior iOS Developer · Company " + i,
    company: "Company " + i,
    salary: "350 000 – 450 000 ₽",
    match: 0.87,
    url: "https://hh.ru/vacancy/" + (100000 + i),
  });
  const now = new Date().toISOString();
  localStorage.clear();
  const log = Array.from({ length: 200 }, (_, i) => ({ id: Date.now() + "-" + i, at: now, event: match(i) }));
  const history = Array.from({ length: 5000 }, (_, i) => ({ at: now, kind: "match", vacancy: match(i).vacancy, company: match(i).company }));
  localStorage.setItem("tolvo.agentLog", JSON.stringify(log));
  localStorage.setItem("tolvo.stats", JSON.stringify(history));
  localStorage.setItem("varnel.platforms", JSON.stringify([{ id: "hh.ru", label: "hh.ru", status: "connected" }]));
  const kinds = [
    (i) => match(i),
    (i) => ({ type: "letter", vacancy: "v" + i, words: 200, latencyMs: 900 }),
    (i) => ({ type: "send", vacancy: "v" + i, at: new Date().toISOString(), dryRun: true }),
    (i) => ({ type: "score", vacancy: "v" + i, match: 0.5 }),
    (i) => ({ type: "auth_required", platform: "hh.ru" }),
  ];
  const syncTimes = [];
  const recordTimes = [];
  // What the subscribers write to the store, in characters (UTF-16 units), per event.
  let written = 0;
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    written += String(key).length + String(value).length;
    return setItem.call(this, key, value);
  };
  let wallStart = 0;
  for (let i = 0; i < count + 50; i++) {
    if (i === 50) {
      written = 0;
      wallStart = performance.now();
    }
    const event = kinds[i % kinds.length](i);
    const t0 = performance.now();
    sync.syncAgentEvent(event);
    const t1 = performance.now();
    stats.recordStatEvent(event);
    const t2 = performance.now();
    if (i >= 50) {
      syncTimes.push(t1 - t0);
      recordTimes.push(t2 - t1);
    }
  }
  const wall = (performance.now() - wallStart) / count;
  Storage.prototype.setItem = setItem;
  const summary = (times) => {
    const sorted = [...times].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return { mean: times.reduce((a, b) => a + b, 0) / times.length, p50: at(0.5), p95: at(0.95) };
  };
  return {
    events: syncTimes.length,
    sync: summary(syncTimes),
    recorder: summary(recordTimes),
    both: summary(syncTimes.map((t, i) => t + recordTimes[i])),
    wallMean: wall,
    writtenPerEvent: written / count,
    logLength: JSON.parse(localStorage.getItem("tolvo.agentLog")).length,
    historyLength: JSON.parse(localStorage.getItem("tolvo.stats")).length,
  };
}`;

function report(engine, t) {
  const line = (name, s) =>
    `  ${name}: mean ${s.mean.toFixed(3)} ms, p50 ${s.p50.toFixed(3)} ms, p95 ${s.p95.toFixed(3)} ms`;
  console.log(`${engine}, per agent event (log ${t.logLength}, history ${t.historyLength}, ${t.events} events):`);
  console.log(line("event sync", t.sync));
  console.log(line("statistics recorder", t.recorder));
  console.log(`${line("both", t.both)} (goal <= 2 ms)`);
  console.log(`  whole loop over the events: ${t.wallMean.toFixed(3)} ms per event`);
  console.log(`  written to the store per event: ${(t.writtenPerEvent / 1024).toFixed(0)} K characters`);
}

const sizes = scriptSizes();
await runInBothEngines({
  head: { events: EVENTS },
  expr: `(${PAGE_BENCH})(${EVENTS})`,
  report,
  finish: (out) => {
    out.scriptGzipBytes = sizes ? sizes.reduce((a, s) => a + s.gzip, 0) : null;
  },
  footer: (out) => {
    if (!sizes) {
      console.log("script gzip size: web/dist missing, run `npm run build` in web/ first");
      return;
    }
    for (const s of sizes) console.log(`  ${s.file}: ${s.raw} bytes, gzip ${s.gzip} bytes`);
    console.log(`script gzip size total: ${(out.scriptGzipBytes / 1024).toFixed(1)} KB (goal <= 200 KB)`);
  },
});
