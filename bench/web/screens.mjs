// Screen drawing benchmark: the time to draw the statistics screen over a
// full 5000-entry history and the live feed over a full 200-entry log, on the
// page's real screens (production React) served by the Vite dev server on
// 127.0.0.1, in WebKitGTK (the shell's engine; MiniBrowser through
// WebKitWebDriver, needs a display) and in Debian's Chromium. One draw =
// render and commit, then style and layout. Goal: one frame (16 ms) each. The
// feed draws a screenful of rows at once; beside it, the time until all 200 are
// in and the longest frame on the way.
// Usage: scripts/with_display.sh node bench/web/screens.mjs [--json]
//   BENCH_DRAWS=N draws per screen (default 30); BENCH_REDUCED=1 with reduced
//   motion (Chromium); BENCH_WEB_DIR=dir another copy of web/.
import { runInBothEngines } from "./engines.mjs";

process.env.NODE_ENV = "production";
const DRAWS = Number(process.env.BENCH_DRAWS ?? 30);

// Draws one screen into a window-sized box, outside the app's own root.
const ENTRY = `
import { createElement as h } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MemoryRouter } from "react-router";
import Stats from "/src/routes/Stats.tsx";
import Feed from "/src/routes/Feed.tsx";
import "/src/index.css";

// The feed draws a screenful of rows at once and the rest over the next frames: the time
// until every row is in, and the longest frame on the way.
export async function fill() {
  const box = document.createElement("div");
  box.style.cssText = "width:1280px;height:764px";
  document.body.append(box);
  const root = createRoot(box);
  const t0 = performance.now();
  flushSync(() => root.render(h(MemoryRouter, null, h(Feed))));
  let last = performance.now();
  let longest = last - t0;
  while (box.querySelectorAll("li").length < 200 && performance.now() - t0 < 10000) {
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }
  const result = { ms: performance.now() - t0, rows: box.querySelectorAll("li").length, longestFrameMs: longest };
  root.unmount();
  box.remove();
  return result;
}

export function draw(which) {
  const box = document.createElement("div");
  box.style.cssText = "width:1280px;height:764px";
  document.body.append(box);
  const root = createRoot(box);
  const t0 = performance.now();
  flushSync(() => root.render(h(MemoryRouter, null, h(which === "stats" ? Stats : Feed))));
  const tRender = performance.now();
  box.getBoundingClientRect();
  void document.body.offsetHeight;
  const t1 = performance.now();
  (window.__split ??= []).push([which, tRender - t0, t1 - tRender]);
  const rows = box.querySelectorAll("li").length;
  root.unmount();
  box.remove();
  return { ms: t1 - t0, rows };
}
`;

const benchEntry = {
  name: "bench-screens-entry",
  resolveId: (id) => (id === "/@bench/screens.js" ? id : undefined),
  load: (id) => (id === "/@bench/screens.js" ? ENTRY : undefined),
};

// Runs in the page: fills the stores as full as they get, then draws each screen.
const PAGE_BENCH = `async (draws) => {
  const DAY = 86400000;
  const now = Date.now();
  const kinds = ["scan", "score", "match", "letter", "send", "skip", "invite", "info"];
  const history = Array.from({ length: 5000 }, (_, i) => {
    const kind = kinds[i % kinds.length];
    const entry = { at: new Date(now - (5000 - i) * (365 * DAY / 5000)).toISOString(), kind };
    if (kind === "scan") entry.source = ["hh.ru", "LinkedIn", "Хабр Карьера"][i % 3];
    if (kind !== "scan" && kind !== "info") { entry.vacancy = "Senior iOS Developer · Company " + i; entry.company = "Company " + i; }
    return entry;
  });
  const events = [
    (i) => ({ type: "match", vacancy: "Senior iOS Developer · Company " + i, company: "Company " + i, salary: "350 000 ₽", match: 0.87 }),
    (i) => ({ type: "letter", vacancy: "v" + i, words: 200, latencyMs: 900 }),
    (i) => ({ type: "send", vacancy: "v" + i, at: new Date(now).toISOString(), dryRun: true }),
    (i) => ({ type: "scan", source: ["hh.ru", "LinkedIn"][i % 2], found: 120 }),
    (i) => ({ type: "skip", vacancy: "v" + i, reason: "офис", match: 0.5 }),
  ];
  const log = Array.from({ length: 200 }, (_, i) => ({ id: now + "-" + i, at: new Date(now - i * 1000).toISOString(), event: events[i % events.length](i) }));
  const cards = Array.from({ length: 30 }, (_, i) => ({ id: "iv_" + i, vacancy: "v", company: "c", stage: ["invited", "screen", "tech", "team", "wait_offer", "offer"][i % 6], createdAt: new Date(now).toISOString() }));
  localStorage.clear();
  localStorage.setItem("tolvo.stats", JSON.stringify(history));
  localStorage.setItem("tolvo.agentLog", JSON.stringify(log));
  localStorage.setItem("tolvo.interviews", JSON.stringify(cards));
  const { draw, fill } = await import("/@bench/screens.js");
  const summary = (times) => {
    const sorted = [...times].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return { mean: times.reduce((a, b) => a + b, 0) / times.length, p50: at(0.5), p95: at(0.95) };
  };
  const result = {};
  for (const which of ["stats", "feed"]) {
    for (let i = 0; i < 3; i++) draw(which);
    const times = [];
    let rows = 0;
    for (let i = 0; i < draws; i++) {
      const t = draw(which);
      times.push(t.ms);
      rows = t.rows;
    }
    result[which] = { ...summary(times), rows };
    const split = window.__split.filter((x) => x[0] === which).slice(-draws);
    result[which].render = summary(split.map((x) => x[1])).p50;
    result[which].layout = summary(split.map((x) => x[2])).p50;
  }
  const fills = [];
  for (let i = 0; i < 5; i++) fills.push(await fill());
  fills.sort((a, b) => a.ms - b.ms);
  result.feedFill = fills[2];
  return result;
}`;

const line = (name, s, what) =>
  `  ${name} (${what}): mean ${s.mean.toFixed(1)} ms, p50 ${s.p50.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms (goal ≤ 16 ms)`;
const split = (s) => `${s.render.toFixed(1)} ms render, ${s.layout.toFixed(1)} ms style and layout`;
await runInBothEngines({
  mode: "production",
  plugins: [benchEntry],
  head: { draws: DRAWS },
  expr: `(${PAGE_BENCH})(${DRAWS})`,
  chromium: { reducedMotion: Boolean(process.env.BENCH_REDUCED) },
  report: (engine, t) => {
    console.log(`${engine}, one draw, ${DRAWS} draws each:`);
    console.log(line("statistics", t.stats, "history 5000"));
    console.log(line("live feed", t.feed, `log 200, ${t.feed.rows} rows`));
    console.log(`  p50 split: statistics ${split(t.stats)}; live feed ${split(t.feed)}`);
    const f = t.feedFill;
    console.log(`  live feed, every row in (median of 5): ${f.ms.toFixed(0)} ms, ${f.rows} rows, longest frame ${f.longestFrameMs.toFixed(0)} ms`);
  },
});
