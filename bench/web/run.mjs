// Page benchmark: (1) time for the agent event sync and the statistics
// recorder to take one agent event with full stores (200 log entries, 5000
// history entries), measured in Debian's Chromium on the page's real lib
// code served by the Vite dev server on 127.0.0.1; (2) gzip size of the built
// page's scripts. Both Chromium and, when present, WebKitGTK (the shell's
// engine) are measured. Goals: <= 2 ms per event, <= 200 KB gzip of script.
// Usage: (cd web && npm ci && npm run build) && xvfb-run -a node bench/web/run.mjs
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer as createNetServer } from "node:net";
import { createRequire } from "node:module";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";

const webDir = fileURLToPath(new URL("../../web/", import.meta.url));
const requireFromWeb = createRequire(join(webDir, "package.json"));
const load = (name) => import(pathToFileURL(requireFromWeb.resolve(name)).href);
const { createServer } = await load("vite");
const playwright = await load("playwright-core");
const chromium = playwright.chromium ?? playwright.default.chromium;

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
  for (let i = 0; i < count + 50; i++) {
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
    logLength: JSON.parse(localStorage.getItem("tolvo.agentLog")).length,
    historyLength: JSON.parse(localStorage.getItem("tolvo.stats")).length,
  };
}`;

const BROWSER_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--no-first-run",
  "--disable-sync",
  "--disable-quic",
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
];

// A document of the dev server's origin that does not start the app.
const blankPath = "/src/lib/config.ts";

async function inChromium(base) {
  const profile = mkdtempSync(join(tmpdir(), "tolvo-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: BROWSER_FLAGS,
  });
  try {
    const page = await context.newPage();
    await page.goto(base + blankPath);
    return await page.evaluate(`(${PAGE_BENCH})(${EVENTS})`);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// WebKitGTK, the shell's engine: MiniBrowser through WebKitWebDriver (needs
// a display; run under xvfb-run). Skipped when either is missing.
async function inWebKit(base) {
  const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
  if (!existsSync(miniBrowser) || !existsSync("/usr/bin/WebKitWebDriver") || !process.env.DISPLAY) return null;
  const port = await freePort();
  const driver = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`], { stdio: "ignore" });
  const call = async (method, path, body) => {
    const res = await fetch(`http://127.0.0.1:${port}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body && JSON.stringify(body),
    });
    return (await res.json()).value;
  };
  try {
    let session;
    for (let i = 0; i < 100 && !session; i++) {
      try {
        session = await call("POST", "/session", {
          capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] } } },
        });
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    const id = session.sessionId;
    await call("POST", `/session/${id}/url`, { url: base + blankPath });
    const result = await call("POST", `/session/${id}/execute/async`, {
      script: `const done = arguments[arguments.length - 1]; (${PAGE_BENCH})(${EVENTS}).then(done, (e) => done(String(e)));`,
      args: [],
    });
    await call("DELETE", `/session/${id}`);
    return result;
  } finally {
    driver.kill();
  }
}

function freePort() {
  return new Promise((resolve) => {
    const s = createNetServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function report(engine, t) {
  if (t === null) {
    console.log(`${engine}: skipped (needs MiniBrowser, WebKitWebDriver and a display: run under xvfb-run)`);
    return;
  }
  if (typeof t !== "object") {
    console.log(`${engine}: failed: ${t}`);
    return;
  }
  const line = (name, s) =>
    `  ${name}: mean ${s.mean.toFixed(3)} ms, p50 ${s.p50.toFixed(3)} ms, p95 ${s.p95.toFixed(3)} ms`;
  console.log(`${engine}, per agent event (log ${t.logLength}, history ${t.historyLength}, ${t.events} events):`);
  console.log(line("event sync", t.sync));
  console.log(line("statistics recorder", t.recorder));
  console.log(`${line("both", t.both)} (goal <= 2 ms)`);
}

// Timings swing with whatever else the machine runs; say what that was.
console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);

const server = await createServer({
  root: webDir,
  configFile: join(webDir, "vite.config.ts"),
  logLevel: "error",
  server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
});
await server.listen();
const base = `http://127.0.0.1:${server.httpServer.address().port}`;
try {
  report("Chromium", await inChromium(base));
  report("WebKitGTK", await inWebKit(base));
} finally {
  await server.close();
}

const sizes = scriptSizes();
if (!sizes) {
  console.log("script gzip size: web/dist missing, run `npm run build` in web/ first");
} else {
  for (const s of sizes) console.log(`  ${s.file}: ${s.raw} bytes, gzip ${s.gzip} bytes`);
  const total = sizes.reduce((a, s) => a + s.gzip, 0);
  console.log(`script gzip size total: ${(total / 1024).toFixed(1)} KB (goal <= 200 KB)`);
}
