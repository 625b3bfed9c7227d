// What the page benchmarks share: the Vite dev server over web/ on 127.0.0.1, and
// running one script on a page of it in Debian's Chromium (playwright-core) and in
// WebKitGTK, the shell's engine (MiniBrowser through WebKitWebDriver; needs a display).
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer as createNetServer } from "node:net";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
// The flags the page's own Chromium runs use: nothing but this machine is resolved.
import { CHROMIUM_ARGS } from "../../web/scripts/preview_server.mjs";

export const webDir = process.env.BENCH_WEB_DIR ?? fileURLToPath(new URL("../../web/", import.meta.url));
const requireFromWeb = createRequire(join(webDir, "package.json"));
const load = (name) => import(pathToFileURL(requireFromWeb.resolve(name)).href);

// A document of the server's origin that does not start the app.
export const BLANK_PATH = "/src/lib/config.ts";

export async function startServer({ mode = "development", plugins = [] } = {}) {
  const { createServer } = await load("vite");
  const server = await createServer({
    root: webDir,
    configFile: join(webDir, "vite.config.ts"),
    mode,
    logLevel: "error",
    plugins,
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
  });
  await server.listen();
  return { base: `http://127.0.0.1:${server.httpServer.address().port}`, close: () => server.close() };
}

// `expr` is the text of an expression whose value (or promise) is the result.
export async function inChromium(url, expr, { viewport = { width: 1280, height: 820 }, reducedMotion } = {}) {
  const playwright = await load("playwright-core");
  const chromium = playwright.chromium ?? playwright.default.chromium;
  const profile = mkdtempSync(join(tmpdir(), "tolvo-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport,
    ...(reducedMotion ? { reducedMotion: "reduce" } : {}),
    args: CHROMIUM_ARGS,
  });
  try {
    const page = await context.newPage();
    await page.goto(url);
    return await page.evaluate(expr);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

export const webKitMissing = () =>
  !existsSync(MINI_BROWSER)
    ? "MiniBrowser is not installed"
    : !existsSync("/usr/bin/WebKitWebDriver")
      ? "WebKitWebDriver is not installed"
      : !process.env.DISPLAY
        ? "no display (run under scripts/with_display.sh)"
        : null;

// Null when WebKitGTK cannot run here (see webKitMissing).
export async function inWebKit(url, expr) {
  if (webKitMissing()) return null;
  const port = await freePort();
  const driver = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { stdio: "ignore" });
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
          capabilities: {
            alwaysMatch: { "webkitgtk:browserOptions": { binary: MINI_BROWSER, args: ["--automation"] } },
          },
        });
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    const id = session.sessionId;
    await call("POST", `/session/${id}/timeouts`, { script: 600000 });
    await call("POST", `/session/${id}/url`, { url });
    const result = await call("POST", `/session/${id}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve(${expr}).then(done, (e) => done({ error: String(e) }));`,
      args: [],
    });
    await call("DELETE", `/session/${id}`);
    if (result && result.error) throw new Error(`in WebKitGTK: ${result.error}`);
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

export function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { mean: times.reduce((a, b) => a + b, 0) / times.length, p50: at(0.5), p95: at(0.95) };
}

const machineLoad = () => loadavg().map((l) => Number(l.toFixed(1)));

/**
 * What each page benchmark does around its page script: the server, the script in
 * WebKitGTK and then in Chromium, and the output: with `--json` one object (`head`, each
 * engine's result, why WebKitGTK was skipped, the load average before and after), else the
 * machine's line, `report(engine, result)` for each engine that ran and `footer(out)`.
 * `finish(out)` may add to the output before it is printed. Returns the output.
 */
export async function runInBothEngines({ mode, plugins, expr, chromium, head = {}, report, finish, footer }) {
  const out = { ...head, load: { start: machineLoad() } };
  const server = await startServer({ mode, plugins });
  try {
    const url = server.base + BLANK_PATH;
    out.webkit = await inWebKit(url, expr);
    out.chromium = await inChromium(url, expr, chromium);
  } finally {
    await server.close();
  }
  out.load.end = machineLoad();
  finish?.(out);
  if (process.argv.includes("--json")) {
    if (!out.webkit) out.webkitSkipped = webKitMissing();
    console.log(JSON.stringify(out));
    return out;
  }
  // Timings swing with whatever else the machine runs; say what that was.
  const load = (l) => l.join(" ");
  console.log(`machine: ${cpus().length} cores, load average ${load(out.load.start)} at the start, ${load(out.load.end)} at the end`);
  for (const [engine, result] of [["WebKitGTK", out.webkit], ["Chromium", out.chromium]]) {
    if (result) report(engine, result);
    else console.log(`${engine}: skipped (${webKitMissing()})`);
  }
  footer?.(out);
  return out;
}
