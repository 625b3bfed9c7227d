// The whole flow as a new user meets it, in the real app with the real built
// agent: onboarding; the engine pointed at a local Ollama; a live start that
// asks for the board's sign-in; the sign-in window on the board (https, a
// certificate made here); "auth://success" and the storage-state file; the
// live run that applies with letters, reports an invitation and fills the
// agent screen, the feed, the statistics and the interviews board; pause;
// a restart that keeps all of it. A second user's test-mode run sends the
// board nothing.
//
// The sign-in window is not reachable through WebDriver (it is a web view of
// its own context, not one of the automation session's), so the board's
// sign-in page fills and sends its own form, as the user would.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { removeHome, startApp } from "./harness.mjs";
import { FakeBoard, FakeOllama, GOOD_TOKEN, letter_for, makeCert, tempDir, writeJobSites } from "./fake_sites.mjs";

const VACANCIES = [
  { id: "101", name: "Python-разработчик", employer: "ООО Альфа", city: "Москва", salary: { from: 200000, to: 300000, currency: "RUR" }, description: "Сервисы на Python и FastAPI, очереди на Kafka" },
  { id: "103", name: "Java-разработчик", employer: "ООО Гамма", city: "Москва", salary: { from: 300000, currency: "RUR" }, description: "Spring и Java" },
  { id: "102", name: "Senior Python Engineer", employer: "ООО Бета", city: "Москва", description: "Python, PostgreSQL, Kafka" },
];
// An invitation follows a response made earlier: its vacancy is not one the run responds to.
const INVITATIONS = [{ vacancy_id: "95", vacancy: "Python-разработчик", company: "ООО Альфа", status: "Приглашение", date: "2 марта" }];
const MODEL = "llama3.3:latest";
const RESUME = "Python, FastAPI, PostgreSQL";
const LIMIT = 20000;
const RUN_LIMIT = 120000; // a whole search cycle, paced a second or more per board request

const work = tempDir("tolvo-full-flow-");
const cert = makeCert(work);
const board = new FakeBoard(cert, { vacancies: VACANCIES, invitations: INVITATIONS });
// The user's part of the sign-in, done by the board's page itself.
board.mode.auto_sign_in = true;
const ollama = new FakeOllama(MODEL);
let env;

before(async () => {
  await board.start();
  await ollama.start();
  env = {
    TOLVO_JOB_SITES: writeJobSites(work, board.origin),
    TOLVO_TRUST_CERT: cert.certPath,
    TOLVO_HEADLESS: "1",
    TOLVO_CHROMIUM_PATH: "/usr/bin/chromium",
    VARNEL_NODE_PATH: process.execPath,
  };
});

after(async () => {
  await board.stop();
  await ollama.stop();
  rmSync(work, { recursive: true, force: true });
});

// ---- page helpers ---------------------------------------------------------------

const byText = (tag, text) => By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`);
const bodyText = (driver) => driver.executeScript("return document.body.innerText");
// The feed's rows skip drawing off screen (so innerText leaves them out): read their text.
const listText = (driver) =>
  driver.executeScript("return [...document.querySelectorAll('li')].map((li) => li.textContent).join('\\n')");
const testId = (driver, id) =>
  driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? ''`);
const pathname = (driver) => driver.executeScript("return location.pathname");
const stored = (driver, key) => driver.executeScript("return JSON.parse(localStorage.getItem(arguments[0]))", key);

const find = (driver, locator) => driver.wait(until.elementLocated(locator), LIMIT, `nothing at ${locator}`);

async function click(driver, tag, text) {
  const el = await driver.wait(until.elementLocated(byText(tag, text)), LIMIT, `no ${tag} "${text}"`);
  await driver.wait(until.elementIsEnabled(el), LIMIT);
  await el.click();
}

async function typeInto(driver, label, text) {
  const field = By.xpath(`//label[.//span[normalize-space(.)=${JSON.stringify(label)}]]//input`);
  const input = await driver.wait(until.elementLocated(field), LIMIT, `no field "${label}"`);
  await driver.executeScript("arguments[0].select()", input);
  await input.sendKeys(text);
}

async function waitForText(driver, text, limit = LIMIT) {
  await driver.wait(async () => (await bodyText(driver)).includes(text), limit, `no "${text}" on the page`);
}

async function waitForPath(driver, want) {
  await driver.wait(async () => (await pathname(driver)) === want, LIMIT, `not on ${want}`);
}

async function tab(driver, name) {
  const link = By.xpath(`//header//a[normalize-space(.)=${JSON.stringify(name)}]`);
  await driver.wait(until.elementLocated(link), LIMIT, `no tab "${name}"`);
  await find(driver, link).click();
}

// The text of the agent screen's row of one site.
const siteRow = (driver, label) =>
  driver.executeScript(
    `const rows = [...document.querySelectorAll('[data-testid="site-row"]')];
     return rows.find((r) => r.querySelector('span.truncate')?.textContent === arguments[0])?.textContent ?? null;`,
    label,
  );

const kpi = (driver, label) => testId(driver, `kpi-${label}`);

const stageCounts = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[data-testid=stage-count]")].map((c) => c.textContent)');

// ---- the user's steps -------------------------------------------------------------

async function onboard(driver) {
  await waitForPath(driver, "/onboarding");
  await typeInto(driver, "Имя", "Иван Петров");
  await typeInto(driver, "Email", "ivan@mail.ru");
  await click(driver, "button", "Дальше");
  await driver.wait(until.elementLocated(byText("h1", "Загрузите ваше резюме.")), LIMIT);
  await click(driver, "summary", "или вставьте текстом");
  const area = await driver.wait(until.elementLocated(By.css("textarea")), LIMIT);
  await area.sendKeys(RESUME);
  await click(driver, "button", "Дальше");
  await typeInto(driver, "Должность", "Python-разработчик");
  await click(driver, "button", "Дальше");
  await driver.wait(until.elementLocated(byText("h1", "Где будем искать?")), LIMIT);
  await click(driver, "button", "Дальше");
  await click(driver, "button", "Запустить");
  await waitForPath(driver, "/agent");
  // Signed in nowhere yet: every chosen site offers its sign-in.
  await driver.wait(until.elementLocated(byText("h1", "Соберём пару деталей. И запустим.")), LIMIT);
  assert.match((await siteRow(driver, "hh.ru")) ?? "", /Войти →/);
}

// Settings: the local Ollama at the fake's address, its one chat model as the engine.
async function chooseOllama(driver) {
  const account = By.css('button[title="Настройки и аккаунт"]');
  await (await find(driver, account)).click();
  await click(driver, "button", "Локальная модель · $0 за токены");
  await click(driver, "button", "Ollama");
  await click(driver, "button", "Подключение");
  await typeInto(driver, "Base URL", ollama.origin);
  await click(driver, "button", "Обновить");
  await waitForText(driver, "Ollama запущен · 1 моделей");
  await click(driver, "button", MODEL);
  assert.deepEqual(await stored(driver, "varnel.engine"), { providerId: "ollama_local", baseUrl: ollama.origin, model: MODEL });
  await find(driver, By.xpath("//a[contains(., 'К агенту')]")).click();
  await waitForPath(driver, "/agent");
}

// Collects "auth://success" payloads in the page from now on.
async function recordAuthSuccess(driver) {
  await driver.executeScript(
    `window.__authSuccess = [];
     return window.tolvo.listen("auth://success", (e) => window.__authSuccess.push(e.payload)).then(() => true);`,
  );
}
const authSuccesses = (driver) => driver.executeScript("return window.__authSuccess");

// "Войти →" on the hh.ru row; the board's page signs in by itself; the site turns green.
async function signIn(driver) {
  await recordAuthSuccess(driver);
  const row = By.xpath(`//li[@data-testid="site-row"][.//span[normalize-space(.)="hh.ru"]]//button[normalize-space(.)="Войти →"]`);
  await driver.wait(until.elementLocated(row), LIMIT, "no sign-in button on the hh.ru row");
  await find(driver, row).click();
  await driver.wait(async () => (await authSuccesses(driver)).length > 0, LIMIT, 'no "auth://success"');
  await driver.wait(async () => /авторизовано/.test((await siteRow(driver, "hh.ru")) ?? ""), LIMIT, "hh.ru not signed in");
  return (await authSuccesses(driver))[0];
}

const sessionsDir = (home) => {
  const data = path.join(home, ".local", "share");
  const [id] = readdirSync(data).filter((d) => existsSync(path.join(data, d, "sessions")));
  assert.ok(id, `no sessions folder under ${data}`);
  return path.join(data, id, "sessions");
};

async function pause(driver) {
  await click(driver, "button", "❚❚ Пауза");
  await driver.wait(async () => (await testId(driver, "status-pill")) === "На паузе", LIMIT, "not paused");
  assert.deepEqual(await driver.executeScript("return window.tolvo.invoke('agent_status')"), { state: "idle" });
}

// After a pause the start button comes back when the screen is opened anew.
async function reopenAgentScreen(driver) {
  await tab(driver, "Лента");
  await waitForPath(driver, "/feed");
  await tab(driver, "Агент");
  await waitForPath(driver, "/agent");
}

const running = async (driver) => /^Поиск идёт · \d\d:\d\d$/.test(await testId(driver, "status-pill"));

// Waits for the agent's end of cycle: its "wait" event, stored as the last event.
async function waitForCycleEnd(driver, sends) {
  await driver.wait(
    async () => {
      const log = (await stored(driver, "tolvo.agentLog")) ?? [];
      const own = log.filter((e) => e.event.type === "send").length;
      return own >= sends && (await stored(driver, "tolvo.lastEvent"))?.type === "wait";
    },
    RUN_LIMIT,
    "the agent's cycle did not end",
  );
}

const isApplication = (r) => r.path.startsWith("/applicant/vacancy_response");

// ---- the flow ---------------------------------------------------------------------

test("a new user signs in to the board, the live agent applies, and everything survives a restart", async () => {
  const first = await startApp({ env });
  let second;
  try {
    const { driver } = first;
    await onboard(driver);
    await chooseOllama(driver);

    // Live mode without a board session, for a site the list still holds as
    // signed in (its session file went away): the agent asks for the sign-in.
    await driver.executeScript(
      `localStorage.setItem("varnel.platforms", JSON.stringify(JSON.parse(localStorage.getItem("varnel.platforms"))
         .map((s) => (s.id === "hh.ru" ? { ...s, status: "connected" } : s))));
       window.dispatchEvent(new CustomEvent("tq:platforms-updated"));`,
    );
    await driver.wait(async () => /авторизовано/.test((await siteRow(driver, "hh.ru")) ?? ""), LIMIT, "hh.ru not shown signed in");
    const modeSwitch = await find(driver, By.css('button[role="switch"]'));
    await modeSwitch.click();
    assert.equal(await modeSwitch.getAttribute("aria-checked"), "true");
    await waitForText(driver, "Боевой режим включён");
    await click(driver, "button", "Запустить поиск боевой");
    await driver.wait(async () => /Войти →/.test((await siteRow(driver, "hh.ru")) ?? ""), LIMIT, "no sign-in asked for");
    const asked = (await stored(driver, "tolvo.agentLog")).map((e) => e.event);
    assert.ok(asked.some((e) => e.type === "auth_required" && e.platform === "hh.ru"), "no auth_required in the log");
    await pause(driver);
    assert.equal(board.applications.length, 0);

    // The sign-in window: the board's page, its form sent, the watch sees the signed-in page.
    board.reset();
    const success = await signIn(driver);
    const sessions = sessionsDir(first.home);
    const statePath = path.join(sessions, "auth-hh.ru.json");
    assert.deepEqual(success, {
      host: "127.0.0.1",
      platform: "hh.ru",
      storageStatePath: statePath,
      url: `${board.origin}/applicant/resumes`,
    });
    const login = board.requests.filter((r) => r.path === "/account/login").map((r) => r.method);
    assert.deepEqual(login, ["GET", "POST"]);
    assert.ok(board.requests.every((r) => !/HeadlessChrome/.test(r.user_agent)), "signed in by the client's window");
    const state = JSON.parse(readFileSync(statePath, "utf8"));
    const token = state.cookies.find((c) => c.name === "hhtoken");
    assert.deepEqual(token && { ...token, expires: typeof token.expires }, {
      name: "hhtoken",
      value: GOOD_TOKEN,
      domain: "127.0.0.1",
      path: "/",
      expires: "number",
      httpOnly: true,
      secure: true,
      sameSite: "Lax",
    });
    assert.deepEqual(state.origins, []);

    // The live run: the real agent, the board and the engine.
    const chatsBefore = ollama.chats.length;
    await reopenAgentScreen(driver);
    await click(driver, "button", "Запустить поиск боевой");
    await driver.wait(() => running(driver), LIMIT, "the agent did not start");
    await waitForCycleEnd(driver, 2);

    assert.deepEqual(board.applications.map((a) => a.vacancy_id).sort(), ["101", "102"]);
    for (const a of board.applications) {
      const v = VACANCIES.find((x) => x.id === a.vacancy_id);
      assert.equal(a.letter, letter_for(v.name, v.employer));
    }
    assert.ok(ollama.chats.length - chatsBefore >= 5, "scores and letters came from the engine");
    assert.ok(ollama.chats.every((c) => c.model === MODEL));
    // The agent's own lines go to the log file beside the sessions folder.
    const sidecarLog = readFileSync(path.join(sessions, "..", "logs", "sidecar.log"), "utf8");
    assert.match(sidecarLog, /\[agent\] /);

    // The agent screen.
    assert.ok(await running(driver));
    assert.equal(await testId(driver, "sent-today"), "2");
    assert.match(await testId(driver, "last-event"), /^Пауза до /);

    // The feed.
    await tab(driver, "Лента");
    await waitForText(driver, "Поток событий.");
    const feed = await listText(driver);
    for (const line of [
      "hh.ru — 3 вакансий в выдаче",
      "совпадение 86%",
      "Senior Python Engineer · ООО Бета",
      "Java-разработчик · ООО Гамма — низкое совпадение 20%",
      "Агент запущен (боевой режим), движок: Ollama (llama3.3:latest)",
    ]) {
      assert.ok(feed.includes(line), `the feed lacks "${line}":\n${feed}`);
    }
    assert.match(feed, /Senior Python Engineer · ООО Бета · \d+ слов · \d+\.\dс/);
    assert.doesNotMatch(feed, /dry-run/);

    // The statistics.
    await tab(driver, "Статистика");
    await waitForText(driver, "Аналитика.");
    const figures = { Откликов: "2", Матчей: "2", Собеседований: "1" };
    for (const [label, value] of Object.entries(figures)) assert.equal(await kpi(driver, label), value, label);

    // The invitation's card.
    await tab(driver, "Собеседования");
    await waitForText(driver, "Календарь интервью.");
    assert.deepEqual(await stageCounts(driver), ["1", "0", "0", "0", "0", "0"]);
    const card = await driver.executeScript('return document.querySelector("[data-card-id]").textContent');
    assert.match(card, /Python-разработчик/);
    assert.match(card, /ООО Альфа/);

    await tab(driver, "Агент");
    await pause(driver);
    await first.stop({ keepHome: true });

    // Quit and start again with the same home.
    second = await startApp({ home: first.home, env });
    const d2 = second.driver;
    await waitForPath(d2, "/agent");
    await waitForText(d2, "Профиль: Python-разработчик · Москва");
    await find(d2, By.css('button[title="Профиль поиска"]'));
    assert.match(
      await d2.executeScript('return document.querySelector(\'button[title="Профиль поиска"]\').textContent'),
      /Python-разработчик · Москва/,
    );
    assert.equal(await find(d2, By.css('button[role="switch"]')).getAttribute("aria-checked"), "true");
    await find(d2, byText("button", "Запустить поиск боевой"));
    assert.match((await siteRow(d2, "hh.ru")) ?? "", /авторизовано/);
    assert.equal(await testId(d2, "sent-today"), "2");
    assert.equal(await testId(d2, "status-pill"), "Готов");
    assert.deepEqual(JSON.parse(readFileSync(statePath, "utf8")), state);

    await tab(d2, "Лента");
    await waitForText(d2, "Поток событий.");
    assert.match(await listText(d2), /Python-разработчик · ООО Альфа · ООО Альфа · 200.000–300.000 ₽ · совпадение 86%/);
    await tab(d2, "Статистика");
    await waitForText(d2, "Аналитика.");
    for (const [label, value] of Object.entries(figures)) assert.equal(await kpi(d2, label), value, label);
    await tab(d2, "Собеседования");
    await waitForText(d2, "Календарь интервью.");
    assert.deepEqual(await stageCounts(d2), ["1", "0", "0", "0", "0", "0"]);

    // The sign-in window keeps its cookies: opened again, the board knows the user at once.
    await tab(d2, "Агент");
    board.reset();
    await recordAuthSuccess(d2);
    assert.deepEqual(
      await d2.executeScript(
        "return window.tolvo.invoke('auth_open_window', { args: { platform: 'hh.ru' } }).then((ok) => ({ ok }), (e) => ({ error: e.message }))",
      ),
      { ok: null },
    );
    await d2.wait(async () => (await authSuccesses(d2)).length > 0, LIMIT, 'no "auth://success" on the second sign-in');
    const again = board.requests.filter((r) => r.path === "/account/login");
    assert.deepEqual(again.map((r) => [r.method, r.signed_in]), [["GET", true]]);
    assert.deepEqual(board.applications, []);
  } finally {
    await first.stop({ keepHome: true });
    await second?.stop();
    removeHome(first.home);
  }
});

test("a test-mode run drafts letters but sends the board nothing", async () => {
  const app = await startApp({ env });
  try {
    const { driver } = app;
    await onboard(driver);
    await chooseOllama(driver);
    // Signed in, so nothing but the mode keeps the agent from applying.
    await signIn(driver);
    assert.ok(existsSync(path.join(sessionsDir(app.home), "auth-hh.ru.json")));

    board.reset();
    assert.equal(await find(driver, By.css('button[role="switch"]')).getAttribute("aria-checked"), "false");
    await click(driver, "button", "Запустить (тестовый режим)");
    await driver.wait(() => running(driver), LIMIT, "the agent did not start");
    await waitForCycleEnd(driver, 2);

    const log = (await stored(driver, "tolvo.agentLog")).map((e) => e.event);
    assert.deepEqual(
      log.filter((e) => e.type === "send").map((e) => [e.vacancy, e.dryRun]).sort(),
      [["Python-разработчик · ООО Альфа", true], ["Senior Python Engineer · ООО Бета", true]],
    );
    assert.equal(log.filter((e) => e.type === "letter").length, 2);
    assert.deepEqual(board.applications, []);
    assert.deepEqual(board.requests.filter(isApplication), [], "no response form was even opened");
    assert.ok(board.requests.every((r) => r.method === "GET"));
    await tab(driver, "Лента");
    await waitForText(driver, "Поток событий.");
    assert.match(await listText(driver), /Python-разработчик · ООО Альфа \(dry-run\)/);
    await tab(driver, "Агент");
    await pause(driver);
  } finally {
    await app.stop();
  }
});
