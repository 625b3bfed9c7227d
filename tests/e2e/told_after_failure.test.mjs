// What the app tells after things go wrong, in the real app: each outage of the
// engine in one run (a stand-in agent that watches a real local engine server,
// which the test stops and starts twice), the agent killed mid-run, a résumé PDF
// without a text layer, and a logout that leaves nothing of the job-site sign-in
// behind (the sign-in window on a fake board over https). With TOLVO_SHOTS_DIR
// set, the changed screens are also taken in both themes at 1280×820 and 900×600.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { By, until } from "selenium-webdriver";
import { FakeBoard, makeCert, tempDir, writeJobSites } from "./fake_sites.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const LIMIT = 20000;
const shotsDir = process.env.TOLVO_SHOTS_DIR;

// The app finds its agent beside its binary: a copy of the binary in a folder of its
// own, with the stand-in agent as sidecar/dist/index.js.
const appDir = mkdtempSync(path.join(os.tmpdir(), "tolvo-told-"));
const agentScript = path.join(appDir, "sidecar", "dist", "index.js");
mkdirSync(path.dirname(agentScript), { recursive: true });
copyFileSync(process.env.TOLVO_APP_BIN ?? path.resolve(here, "../../build/app/tolvo"), path.join(appDir, "tolvo"));
copyFileSync(path.join(here, "fixtures", "engine_agent.cjs"), agentScript);
process.env.TOLVO_APP_BIN = path.join(appDir, "tolvo");
const {
  answerQuestion,
  byText,
  click,
  mainWindowGeometry,
  openWith,
  questionTexts,
  startApp,
  typeInto,
  visibleWindows,
} = await import("./harness.mjs");

// A local engine that answers its model list, and can be stopped and started again on
// the same port, as a user's LM Studio or Ollama is.
class Engine {
  port = 0;
  async start() {
    this.server = http.createServer((req, res) => {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ models: [{ name: "llama3.3", model: "llama3.3", size: 1 }] }));
    });
    await new Promise((resolve) => this.server.listen(this.port, "127.0.0.1", resolve));
    this.port = this.server.address().port;
    return `http://127.0.0.1:${this.port}`;
  }
  stop() {
    return new Promise((resolve) => {
      this.server.closeAllConnections();
      this.server.close(() => resolve());
    });
  }
}

const work = tempDir("tolvo-told-work-");
const cert = makeCert(work);
const board = new FakeBoard(cert);
const engine = new Engine();
let engineUrl;
let boardEnv;

before(async () => {
  await board.start();
  engineUrl = await engine.start();
  boardEnv = { TOLVO_JOB_SITES: writeJobSites(work, board.origin), TOLVO_TRUST_CERT: cert.certPath };
});

after(async () => {
  await board.stop();
  await engine.stop().catch(() => {});
  rmSync(work, { recursive: true, force: true });
  rmSync(appDir, { recursive: true, force: true });
});

const records = (sites) => ({
  "varnel.profiles": JSON.stringify([
    { id: "p_1", name: "iOS Engineer · Москва", role: "iOS Engineer", grade: "senior", cities: ["Москва"], salaryFrom: 0, remoteOk: true, blacklist: [] },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({ filename: "cv.pdf", text: "Swift, SwiftUI, восемь лет", uploadedAt: "2026-01-01T00:00:00.000Z" }),
  "varnel.session": JSON.stringify({ email: "ivan@mail.ru", name: "Иван Петров", token: "dev-told", createdAt: 0 }),
  "varnel.platforms": JSON.stringify(sites),
  "varnel.engine": JSON.stringify({ providerId: "ollama_local", baseUrl: engineUrl, model: "llama3.3" }),
});

const textOf = (driver, css) =>
  driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", css);
const title = (driver) => textOf(driver, "h1");
const pill = (driver) => textOf(driver, '[data-testid="status-pill"]');
const trouble = (driver) => textOf(driver, '[data-testid="agent-trouble"]');
const stored = (driver, key) => driver.executeScript("return JSON.parse(localStorage.getItem(arguments[0]))", key);
const pathname = (driver) => driver.executeScript("return location.pathname");

async function until_(driver, what, check) {
  await driver.wait(async () => check(), LIMIT, what);
}

// The stand-in agent's process: its script, run from the agent's folder.
function agentPids() {
  return readdirSync("/proc")
    .filter((d) => /^\d+$/.test(d))
    .filter((d) => {
      try {
        const args = readFileSync(`/proc/${d}/cmdline`, "utf8").split("\0");
        return args.includes("dist/index.js") && readlinkSync(`/proc/${d}/cwd`) === path.dirname(path.dirname(agentScript));
      } catch {
        return false;
      }
    })
    .map(Number);
}

// A click that outlasts a redraw between finding the button and clicking it.
async function press(driver, text) {
  for (let tries = 0; ; tries++) {
    try {
      return await click(driver, "button", text);
    } catch (e) {
      if (!["StaleElementReferenceError", "ElementNotInteractableError"].includes(e.name) || tries > 3) throw e;
      await new Promise((r) => setTimeout(r, 300));
    }
  }
}

// The app's X window, cut from the display: WebDriver's screenshots of the framed
// screens do not return here.
function grab(name) {
  const { x: left, y: top, width: w, height: h } = mainWindowGeometry();
  mkdirSync(shotsDir, { recursive: true });
  execFileSync("import", ["-window", "root", "-crop", `${w}x${h}+${left}+${top}`, "+repage", path.join(shotsDir, `${name}.png`)]);
}

// Switches the page's theme in place, its theme colour (which the window's frame takes)
// with it, as the page's own switch does.
const IN_THEME = `const root = document.documentElement;
  root.dataset.theme = arguments[0];
  document.querySelector('meta[name="theme-color"]').content = getComputedStyle(root).getPropertyValue("--bg-0").trim();`;

// The screen as it stands, in both themes at both sizes; the theme is switched in place,
// so the state on screen stays.
async function shots(driver, name) {
  if (!shotsDir) return;
  for (const theme of ["dark", "light"]) {
    await driver.executeScript(IN_THEME, theme);
    for (const [w, h] of [[1280, 820], [900, 600]]) {
      await driver.manage().window().setRect({ width: w, height: h });
      await new Promise((r) => setTimeout(r, 700));
      grab(`${name}-${theme}-${w}x${h}`);
    }
  }
  await driver.executeScript(IN_THEME, "dark");
  await driver.manage().window().setRect({ width: 1280, height: 820 });
}

const sessionsDir = (home) => {
  const data = path.join(home, ".local", "share");
  const [id] = readdirSync(data).filter((d) => existsSync(path.join(data, d, "sessions")));
  assert.ok(id, `no sessions folder under ${data}`);
  return path.join(data, id);
};

test("each engine outage of a run is shown until the engine answers; a killed agent is named in Russian", async () => {
  const app = await startApp({ env: { VARNEL_NODE_PATH: process.execPath } });
  try {
    const { driver } = app;
    await openWith(driver, records([{ id: "hh.ru", label: "hh.ru", status: "connected" }]), "/agent");
    await press(driver, "Запустить (тестовый режим)");
    await until_(driver, "the run did not start", async () => /^Поиск идёт/.test((await pill(driver)) ?? ""));

    for (const round of [1, 2]) {
      await engine.stop();
      await until_(driver, `outage ${round} not shown`, async () => /недоступен/.test((await trouble(driver)) ?? ""));
      assert.equal(await title(driver), "Агент сообщает об ошибке.");
      assert.match(await pill(driver), /^Сбои/);
      assert.match(await trouble(driver), new RegExp(`^Ошибка агента: Движок Ollama по адресу ${engineUrl} недоступен`));
      if (round === 2) await shots(driver, "agent-engine-down");
      await engine.start();
      await until_(driver, `outage ${round} still shown`, async () => (await trouble(driver)) === null);
      assert.equal(await title(driver), "Поиск идёт. Можно отдохнуть.");
      assert.equal(await textOf(driver, '[data-testid="last-event"]'), "Движок снова отвечает.");
    }
    const outages = (await stored(driver, "tolvo.agentLog")).filter((e) => e.event.engine === "down");
    assert.equal(outages.length, 2);

    const [pid] = agentPids();
    assert.ok(pid, "the agent's process was not found");
    process.kill(pid, "SIGKILL");
    await until_(driver, "the agent's end not shown", async () => (await pill(driver)) === "Сбой");
    assert.equal(await title(driver), "Агент остановился. Можно запустить снова.");
    assert.equal(await textOf(driver, '[data-testid="error-line"]'), "Ошибка: Агент неожиданно завершился (сигнал 9, SIGKILL).");
    // The agent's own last lines are in the log, not in the sentence.
    const [end] = await stored(driver, "tolvo.agentLog");
    assert.equal(end.event.type, "error");
    assert.match(end.event.log, /Error: engine request failed/);
    assert.ok(end.event.log.split("\n").length <= 8);
    await shots(driver, "agent-stopped");
    // The feed shows those lines under the entry of the agent's end.
    await driver.findElement(By.xpath('//header//a[normalize-space(.)="Лента"]')).click();
    const lines = await driver.wait(until.elementLocated(By.css("li pre")), LIMIT, "no log lines in the feed");
    assert.match(await lines.getAttribute("textContent"), /Error: engine request failed/);
    await shots(driver, "feed-agent-stopped");
  } finally {
    await app.stop();
  }
});

test("a résumé PDF without text is told as such, and the agent screen says the résumé has no text", async () => {
  const app = await startApp();
  try {
    const { driver } = app;
    await openWith(driver, {}, "/onboarding");
    await typeInto(driver, "Имя", "Иван Петров");
    await typeInto(driver, "Email", "ivan@mail.ru");
    await press(driver, "Дальше");
    await driver.wait(until.elementLocated(byText("h1", "Загрузите ваше резюме.")), LIMIT);
    await driver.findElement(By.css('input[type="file"]')).sendKeys(path.join(here, "fixtures", "scan.pdf"));
    const told = "В файле не найден текст: похоже, это скан или пустой файл. Вставьте резюме текстом ниже.";
    await driver.wait(until.elementLocated(byText("span", told)), LIMIT, "the scan was not told as such");
    assert.equal(await driver.findElement(By.css("textarea")).getAttribute("value"), "[файл scan.pdf, 0.5 КБ]");
    await shots(driver, "onboarding-resume-no-text");
    await press(driver, "Дальше");
    await typeInto(driver, "Должность", "iOS Engineer");
    await press(driver, "Дальше");
    await press(driver, "Дальше");
    await driver.wait(until.elementLocated(byText("li", "Текст резюме не найден — вставьте его текстом на шаге «Резюме»")), LIMIT);
    assert.equal(await driver.findElements(byText("li", "Резюме разобрано и сохранено локально")).then((l) => l.length), 0);
    await shots(driver, "onboarding-ready-no-text");
    await press(driver, "Запустить");
    await until_(driver, "not on the agent screen", async () => (await pathname(driver)) === "/agent");
    assert.deepEqual(await stored(driver, "varnel.resume"), {
      filename: "scan.pdf",
      text: "[файл scan.pdf, 0.5 КБ]",
      uploadedAt: (await stored(driver, "varnel.resume")).uploadedAt,
    });
    const item = await driver.wait(until.elementLocated(By.css('[data-testid="readiness-item"][data-warning]')), LIMIT);
    assert.match(await item.getAttribute("textContent"), /Резюме загружено\s*scan\.pdf · текст не найден/);
    await shots(driver, "agent-resume-no-text");
  } finally {
    await app.stop();
  }
});

test("logout stops the agent and leaves no job-site session, no agent memory and no sign-in cookie", async () => {
  const app = await startApp({ env: { ...boardEnv, VARNEL_NODE_PATH: process.execPath, NO_AT_BRIDGE: undefined } });
  try {
    const { driver } = app;
    await openWith(driver, records([{ id: "hh.ru", label: "hh.ru", status: "disconnected" }]), "/agent");
    const listen = `window.__auth = []; return window.tolvo.listen("auth://success", (e) => window.__auth.push(e.payload)).then(() => true);`;
    await driver.executeScript(listen);

    // Signed in through the sign-in window: the board's page sends its own form.
    board.mode.auto_sign_in = true;
    const signIn = By.xpath(`//li[@data-testid="site-row"]//button[normalize-space(.)="Войти →"]`);
    await (await driver.wait(until.elementLocated(signIn), LIMIT)).click();
    await until_(driver, 'no "auth://success"', async () => (await driver.executeScript("return window.__auth.length")) > 0);
    // The sign-in window closes on its success; with no window manager here, one still open
    // would lie over the question and take its click.
    await until_(driver, "the sign-in window stayed open", async () => visibleWindows().length === 1);
    const dataDir = sessionsDir(app.home);
    const sessions = path.join(dataDir, "sessions");
    assert.ok(existsSync(path.join(sessions, "auth-hh.ru.json")));
    writeFileSync(path.join(sessions, "agent-state.json"), JSON.stringify({ version: 1, vacancies: {} }));
    await press(driver, "Запустить (тестовый режим)");
    await until_(driver, "the run did not start", async () => agentPids().length === 1);

    await driver.findElement(By.css('button[title="Выйти"]')).click();
    assert.deepEqual(await questionTexts(app), [
      "Выйти из аккаунта? Локальные данные поиска сбросятся. Входы на площадки (hh.ru и другие) тоже будут удалены.",
    ]);
    await answerQuestion(app, true);
    await until_(driver, "not led to onboarding", async () => (await pathname(driver)) === "/onboarding");
    assert.deepEqual(agentPids(), [], "the agent still runs");
    assert.deepEqual(readdirSync(sessions).filter((f) => f.startsWith("auth-") || f.startsWith("agent-state")), []);
    assert.equal(await stored(driver, "varnel.session"), null);
    // No cookie of the board left in the sign-in windows' store on disk...
    const cookies = execFileSync(
      "/usr/bin/python3",
      ["-c", "import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from moz_cookies').fetchone()[0])",
        path.join(dataDir, "signin", "cookies.sqlite")],
      { encoding: "utf8" },
    ).trim();
    assert.equal(cookies, "0");

    // ...nor in the running network process: a sign-in window now shows the form.
    await openWith(driver, records([{ id: "hh.ru", label: "hh.ru", status: "disconnected" }]), "/agent");
    board.mode.auto_sign_in = false;
    board.reset();
    await (await driver.wait(until.elementLocated(signIn), LIMIT)).click();
    await until_(driver, "the sign-in page was not asked for", async () => board.requests.some((r) => r.path === "/account/login"));
    assert.deepEqual(
      board.requests.filter((r) => r.path === "/account/login").map((r) => [r.method, r.signed_in]),
      [["GET", false]],
    );
  } finally {
    await app.stop();
  }
});
