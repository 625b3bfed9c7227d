// Starts the real app through WebKitWebDriver, with a fresh home folder, and hands the
// test a WebDriver session whose window is the app's main window.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, By, until } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
export const appBinary = process.env.TOLVO_APP_BIN ?? path.resolve(here, "../../build/app/tolvo");

const freePort = () =>
  new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

const waitForPort = async (port, limitMs) => {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    const ok = await new Promise((resolve) => {
      const c = net.connect(port, "127.0.0.1", () => {
        c.end();
        resolve(true);
      });
      c.once("error", () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
};

// Processes whose parent is pid (the app under the driver), from /proc.
const childrenOf = (pid) =>
  readdirSync("/proc")
    .filter((d) => /^\d+$/.test(d))
    .filter((d) => {
      try {
        return readFileSync(`/proc/${d}/stat`, "utf8").replace(/^.*\) /s, "").split(" ")[1] === String(pid);
      } catch {
        return false;
      }
    })
    .map(Number);

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// WebKit's helper processes may still be writing into a home for a moment after the app has
// ended, so its removal is retried on ENOTEMPTY/EBUSY.
export const removeHome = (home) => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });

// opts.home: reuse a home folder (to test what survives a restart); opts.env: extra variables
// (the caller's XDG_* ones are dropped, those in opts.env kept); opts.binary: another program.
export async function startApp(opts = {}) {
  const home = opts.home ?? mkdtempSync(path.join(os.tmpdir(), "tolvo-e2e-"));
  const port = await freePort();
  const env = { ...process.env, HOME: home };
  for (const k of Object.keys(env)) if (k.startsWith("XDG_")) delete env[k];
  Object.assign(env, opts.env);
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let driverLog = "";
  driverProcess.stderr.on("data", (d) => (driverLog += d));
  await waitForPort(port, 10000);
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "Tolvo",
      "webkitgtk:browserOptions": { binary: opts.binary ?? appBinary, args: ["--automation"] },
    })
    .build();
  await driver.wait(async () => (await driver.executeScript("return document.readyState")) === "complete", 20000);
  const stop = async ({ keepHome = false } = {}) => {
    const apps = alive(driverProcess.pid) ? childrenOf(driverProcess.pid) : [];
    try {
      await driver.quit();
    } catch {
      // The app may already be gone.
    }
    // An app that outlives its session would hold the next test's servers and display.
    for (let i = 0; i < 50 && apps.some(alive); i++) await new Promise((r) => setTimeout(r, 100));
    for (const pid of apps.filter(alive)) {
      console.error(`the app (pid ${pid}) did not end with its session; killed`);
      process.kill(pid, "SIGKILL");
    }
    driverProcess.kill();
    if (!keepHome && !opts.home) removeHome(home);
  };
  const pids = () => (alive(driverProcess.pid) ? childrenOf(driverProcess.pid) : []);
  return { driver, home, env, pids, stop, driverLog: () => driverLog };
}

// Starts the program a second time with `link`, as the desktop does for a tolvo: link:
// that start hands the link to the running app (started with TOLVO_AUTOMATION_UNIQUE=1)
// and ends. The second start is not driven, so it is the one instance on the bus.
export function openLink(app, link, limitMs = 30000) {
  execFileSync(appBinary, [link], {
    env: { ...app.env, TOLVO_AUTOMATION_UNIQUE: undefined, TOLVO_NON_UNIQUE: undefined },
    stdio: ["ignore", "ignore", "pipe"],
    timeout: limitMs,
  });
}

// Runs `script`, which ends by leaving the page, and returns once the next document is the
// one answering: a step taken before then would act on the page being left, or lose its
// script to the unload. Under load the page may unload before the script's answer is sent,
// which is no failure here.
export async function leaveBy(driver, script, ...args) {
  try {
    await driver.executeScript(`window.__leaving = true; ${script}`, ...args);
  } catch (e) {
    if (e.name !== "NoSuchFrameError") throw e;
  }
  await driver.wait(
    async () => {
      try {
        return await driver.executeScript('return !window.__leaving && document.readyState === "complete"');
      } catch {
        return false; // between the two documents
      }
    },
    20000,
    "the next page did not open",
  );
}

// Stores the records in the page's local storage and opens `address` in a new document.
export const openWith = (driver, records, address) =>
  leaveBy(
    driver,
    "for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v); location.href = arguments[1];",
    records,
    address,
  );

// Calls a command through the page's bridge: { ok: value } or { error: text }.
export const invoke = (driver, command, payload) =>
  driver.executeScript(
    `return window.tolvo.invoke(arguments[0], arguments[1]).then((ok) => ({ ok }), (e) => ({ error: String(e.message) }));`,
    command,
    payload ?? {},
  );

const x = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

// The ids of the app's visible windows: the main one, and a question while one is open.
export const visibleWindows = () => {
  try {
    return x("search", "--onlyvisible", "--name", "^Tolvo$").split("\n").filter(Boolean);
  } catch {
    return []; // none yet
  }
};

// The main window's place on the screen, GTK's frame round the page included, as X sees it.
export function mainWindowGeometry() {
  const [id] = visibleWindows();
  const out = x("getwindowgeometry", "--shell", id);
  const get = (k) => Number(new RegExp(`^${k}=(-?\\d+)$`, "m").exec(out)[1]);
  return { x: get("X"), y: get("Y"), width: get("WIDTH"), height: get("HEIGHT") };
}

// The screen point at the middle of the open question's "ОК" button, read through the
// accessibility bus; null while there is none.
const okButtonPoint = String.raw`
import json, sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pids = {int(p) for p in sys.argv[1:]}
def find(node, depth=0):
    if node is None or depth > 16: return None
    if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == "ОК":
        e = node.get_extents(Atspi.CoordType.SCREEN)
        return [e.x + e.width // 2, e.y + e.height // 2]
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), depth + 1)
        if found: return found
    return None
desktop = Atspi.get_desktop(0)
apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
wins = [a.get_child_at_index(j) for a in apps if a and a.get_process_id() in pids for j in range(a.get_child_count())]
points = [find(w) for w in wins if w and w.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG)]
print(json.dumps(next((p for p in points if p), None)))
`;

// After earlier tests' apps have used the same accessibility bus, finding and answering a
// question has taken more than 10 s here, hence the roomy limit.
// Answers the app's native question dialog (a GTK window, out of WebDriver's reach): "ОК"
// with a click on it, as the user does (the keyboard's Enter and Space answer "Отмена"), or
// Escape for "Отмена". The app must run with its accessibility bridge on:
// startApp({ env: { NO_AT_BRIDGE: undefined } }).
export async function answerQuestion(app, accept, limitMs = 30000) {
  const end = Date.now() + limitMs;
  const okPoint = () => JSON.parse(python(okButtonPoint, app));
  while (Date.now() < end) {
    const ids = visibleWindows();
    const point = ids.length > 1 && accept ? okPoint() : null;
    if (ids.length > 1 && (point || !accept)) {
      const area = (id) => {
        const g = /Geometry: (\d+)x(\d+)/.exec(x("getwindowgeometry", id));
        return g ? Number(g[1]) * Number(g[2]) : Infinity;
      };
      const dialog = ids.reduce((a, b) => (area(a) <= area(b) ? a : b));
      // Answered once it has gone (for "ОК", once the app shows no question with that
      // button, as a sign-in window may be open beside it): the page has its answer before
      // anything the test does next. A click read from a dialog still being placed can
      // miss it; then the button's point is read again and clicked again.
      let target = point;
      while (Date.now() < end) {
        try {
          x("windowfocus", "--sync", dialog);
        } catch {
          /* gone meanwhile */
        }
        if (accept) x("mousemove", "--sync", String(target[0]), String(target[1]), "click", "1");
        else x("key", "Escape");
        const retry = Date.now() + 2000;
        while (Date.now() < Math.min(retry, end)) {
          if (!visibleWindows().includes(dialog)) return;
          if (accept) {
            const now = okPoint();
            if (!now) return;
            target = now;
          }
          await new Promise((r) => setTimeout(r, 100));
        }
      }
      throw new Error("the question dialog did not close");
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("no question dialog appeared");
}

const python = (script, app) =>
  execFileSync("/usr/bin/python3", ["-c", script, ...app.pids().map(String)], { encoding: "utf8" });

// The texts of the app's open question dialog, read through the accessibility bus (the app
// must run with its bridge on: startApp({ env: { NO_AT_BRIDGE: undefined } })); waits for one.
const dialogTexts = String.raw`
import json, sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pids = {int(p) for p in sys.argv[1:]}
def labels(node, out, depth=0):
    if node is None or depth > 16: return out
    if node.get_role() == Atspi.Role.LABEL and node.get_name(): out.append(node.get_name())
    for i in range(node.get_child_count()): labels(node.get_child_at_index(i), out, depth + 1)
    return out
desktop = Atspi.get_desktop(0)
apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
wins = [a.get_child_at_index(j) for a in apps if a and a.get_process_id() in pids for j in range(a.get_child_count())]
print(json.dumps([labels(w, []) for w in wins if w and w.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG)]))
`;
export async function questionTexts(app, limitMs = 10000) {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    const dialogs = JSON.parse(python(dialogTexts, app));
    if (dialogs.length > 0) return dialogs[0];
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("no question dialog appeared");
}

// The page element of `tag` whose whole text is `text`.
export const byText = (tag, text) => By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`);

// Clicks it once it is there and enabled (a step appears after the previous one has faded out).
export async function click(driver, tag, text, limitMs = 20000) {
  const el = await driver.wait(until.elementLocated(byText(tag, text)), limitMs, `no ${tag} "${text}"`);
  await driver.wait(until.elementIsEnabled(el), limitMs);
  await el.click();
}

// Types into the input of the field whose caption is `label`.
export async function typeInto(driver, label, text, limitMs = 20000) {
  const field = By.xpath(`//label[.//span[normalize-space(.)=${JSON.stringify(label)}]]//input`);
  await (await driver.wait(until.elementLocated(field), limitMs, `no field "${label}"`)).sendKeys(text);
}
