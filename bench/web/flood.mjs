// Event flood benchmark: the real page (the app itself, on its live feed, with a stand-in
// for the shell's bridge) takes a burst of 20 000 agent events, delivered the way the
// shell delivers them: many events per evaluation, evaluations back to back. Measures the
// rate until the last event is stored and the longest time the page answered nothing
// (the longest gap between ticks of a 10 ms timer). Baseline: the same events handled one
// by one, each rewriting the stored records, as the page did before. In WebKitGTK (the
// shell's engine; MiniBrowser through WebKitWebDriver, needs a display) and in Chromium.
// Goals: >= 10 000 events/s, no stall over 250 ms.
// Usage: scripts/with_display.sh node bench/web/flood.mjs [--json]
//   BENCH_FLOOD=N events (default 20000); BENCH_PER_DELIVERY=N events per evaluation (200).
import { readFileSync } from "node:fs";
import { runInBothEngines } from "./engines.mjs";

// Production React, as the app runs (the development build also needs the refresh preamble).
process.env.NODE_ENV = "production";
const EVENTS = Number(process.env.BENCH_FLOOD ?? 20000);
const PER_DELIVERY = Number(process.env.BENCH_PER_DELIVERY ?? 200);
// The onboarded store the start-up benchmark uses.
const ONBOARDED = JSON.parse(readFileSync(new URL("../startup/onboarded.json", import.meta.url), "utf8"));

const PAGE_BENCH = `async ([count, perDelivery, records]) => {
  const listeners = new Map();
  window.tolvo = {
    async invoke(command) {
      if (command === "agent_status") return { state: "running", started_at: new Date().toISOString() };
      return null;
    },
    async listen(event, cb) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(cb);
      return () => listeners.get(event).delete(cb);
    },
  };
  localStorage.clear();
  for (const [k, v] of Object.entries(records)) localStorage.setItem(k, v);
  const root = document.createElement("div");
  root.id = "root";
  document.body.replaceChildren(root);
  history.replaceState(null, "", "/feed");
  const lastStored = () => {
    try { return JSON.parse(localStorage.getItem("tolvo.agentLog"))[0].event.n; } catch { return -1; }
  };
  await import("/src/main.tsx");
  const until = async (ok, what) => {
    const end = performance.now() + 120000;
    while (!ok()) {
      if (performance.now() > end) throw new Error("never: " + what + " (" + location.pathname + ", " + document.body.innerText.slice(0, 120) + ", last stored " + lastStored() + ")");
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  await until(() => (listeners.get("agent://event")?.size ?? 0) >= 1 && document.querySelector("main h1"), "the feed");
  const deliver = (events) => { for (const payload of events) for (const cb of [...listeners.get("agent://event")]) cb({ event: "agent://event", payload }); };
  const kinds = [
    (n) => ({ type: "match", vacancy: "Senior iOS · Co " + n, company: "Co " + n, salary: "350 000 ₽", match: 0.9, n }),
    (n) => ({ type: "letter", vacancy: "v" + n, words: 200, latencyMs: 900, n }),
    (n) => ({ type: "send", vacancy: "v" + n, at: new Date().toISOString(), dryRun: true, n }),
    (n) => ({ type: "score", vacancy: "v" + n, match: 0.5, n }),
    (n) => ({ type: "scan", source: "hh.ru", found: n, n }),
  ];
  const events = Array.from({ length: count }, (_, n) => kinds[n % kinds.length](n));
  // The responsiveness probe: a 10 ms timer; the longest gap between its ticks.
  let last = performance.now(), longest = 0;
  const probe = setInterval(() => { const t = performance.now(); longest = Math.max(longest, t - last); last = t; }, 10);
  const channel = new MessageChannel();
  let at = 0;
  const t0 = performance.now();
  channel.port1.onmessage = () => {
    deliver(events.slice(at, at + perDelivery));
    at += perDelivery;
    if (at < count) channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
  await until(() => lastStored() === count - 1, "the last event stored");
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 50));
  clearInterval(probe);
  const stats = JSON.parse(localStorage.getItem("tolvo.stats")).length;
  // Baseline: one by one, as each event was handled before (every record rewritten).
  const sync = await import("/src/lib/sync.ts");
  const rec = await import("/src/lib/stats.ts");
  const few = events.slice(0, Math.min(2000, count));
  const b0 = performance.now();
  for (const e of few) { sync.syncAgentEvent(e); rec.recordStatEvent(e); }
  const oneByOne = few.length / ((performance.now() - b0) / 1000);
  return { events: count, perDelivery, ms, perSecond: count / (ms / 1000), longestGapMs: longest, stats, oneByOnePerSecond: oneByOne };
}`;

await runInBothEngines({
  mode: "production",
  head: { events: EVENTS },
  expr: `(${PAGE_BENCH})([${EVENTS}, ${PER_DELIVERY}, ${JSON.stringify(ONBOARDED)}])`,
  report: (engine, r) =>
    console.log(
      `${engine}: ${r.events} events, ${r.perDelivery} per delivery: ${r.perSecond.toFixed(0)} events/s ` +
        `(goal >= 10 000), longest gap ${r.longestGapMs.toFixed(0)} ms (goal <= 250); one by one ${r.oneByOnePerSecond.toFixed(0)} events/s`,
    ),
});
