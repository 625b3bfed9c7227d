// Screenshots of every screen of the running app, dark and light, at the
// window's default (1280×820) and minimum (900×600) size, for a look by eye.
// WebDriver's own screenshots of the app do not return, so each picture is
// taken from the X display (ImageMagick's import) and cut to the window.
// The agent screen is shown during a run of a stand-in agent, once working
// and once with every step failing.
// Usage, from tests/e2e: ../../scripts/with_display.sh node shots/take.mjs [out-dir]
// (default /tmp/tolvo-shots/app-x); the app is TOLVO_APP_BIN or build/app/tolvo.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = process.argv[2] ?? "/tmp/tolvo-shots/app-x";
mkdirSync(outDir, { recursive: true });

// The app finds its agent beside its binary: a copy in a folder of its own.
const appDir = mkdtempSync(path.join(os.tmpdir(), "tolvo-shots-"));
mkdirSync(path.join(appDir, "sidecar", "dist"), { recursive: true });
copyFileSync(process.env.TOLVO_APP_BIN ?? path.resolve(here, "../../../build/app/tolvo"), path.join(appDir, "tolvo"));
copyFileSync(path.join(here, "agent.cjs"), path.join(appDir, "sidecar", "dist", "index.js"));
process.env.TOLVO_APP_BIN = path.join(appDir, "tolvo");
const { answerQuestion, leaveBy, startApp } = await import("../harness.mjs");

const day = (offset, h, m) => {
  const d = new Date();
  d.setDate(d.getDate() - offset);
  d.setHours(h, m, 0, 0);
  return d.toISOString();
};

const STORE = {
  "varnel.profiles": JSON.stringify([
    {
      id: "p_1",
      name: "Senior iOS Engineer · Москва",
      role: "Senior iOS Engineer",
      grade: "senior",
      cities: ["Москва"],
      salaryFrom: 350000,
      remoteOk: true,
      blacklist: [],
    },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({ filename: "cv.pdf", text: "Swift, SwiftUI", uploadedAt: day(3, 10, 0) }),
  "varnel.session": JSON.stringify({ email: "ivan@mail.ru", name: "Иван Петров", token: "dev-shots", createdAt: 0 }),
  "varnel.platforms": JSON.stringify([
    { id: "hh.ru", label: "hh.ru", status: "connected" },
    { id: "habr", label: "Habr Career", status: "disconnected" },
  ]),
  "tolvo.stats": JSON.stringify(
    [5, 4, 3, 2, 1].flatMap((d) => [
      { at: day(d, 10, 0), kind: "scan", source: "hh.ru" },
      { at: day(d, 10, 5), kind: "match", source: "hh.ru", vacancy: "iOS", company: "X" },
      { at: day(d, 10, 9), kind: "send", source: "hh.ru", vacancy: "iOS", company: "X" },
      ...(d % 2 ? [{ at: day(d, 10, 20), kind: "send", source: "hh.ru", vacancy: "iOS Lead", company: "Y" }] : []),
    ]),
  ),
  "tolvo.interviews": JSON.stringify([
    { id: "iv_1", vacancy: "Senior iOS Engineer", company: "Тинькофф", stage: "invited", scheduledAt: day(-1, 14, 0), createdAt: day(2, 9, 0) },
    { id: "iv_2", vacancy: "iOS Lead", company: "Авито", stage: "tech", scheduledAt: day(-2, 11, 30), createdAt: day(4, 9, 0) },
    { id: "iv_3", vacancy: "Mobile Engineer", company: "Ozon", stage: "team", createdAt: day(5, 9, 0) },
  ]),
};

function xWindow() {
  const x = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();
  const [id] = x("search", "--onlyvisible", "--name", "^Tolvo$").split("\n");
  const g = x("getwindowgeometry", id);
  const [, left, top] = /Position: (\d+),(\d+)/.exec(g);
  const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(g);
  return `${w}x${h}+${left}+${top}`;
}

async function shot(name) {
  await new Promise((r) => setTimeout(r, 700));
  execFileSync("import", ["-window", "root", "-crop", xWindow(), "+repage", path.join(outDir, `${name}.png`)]);
}

const bodyHas = (driver, text) =>
  driver.wait(async () => (await driver.executeScript("return document.body.textContent")).includes(text), 15000, text);

async function open(driver, name) {
  if (name === "settings") await driver.findElement(By.css('button[title="Настройки и аккаунт"]')).click();
  else await driver.findElement(By.xpath(`//header//a[normalize-space(.)=${JSON.stringify(name)}]`)).click();
}

async function session(failing, run) {
  const app = await startApp({
    env: { VARNEL_NODE_PATH: process.execPath, ...(failing ? { TOLVO_SHOT_FAILING: "1" } : {}) },
  });
  try {
    await run(app.driver);
  } finally {
    await app.stop();
  }
}

async function seed(driver, theme, extra = {}) {
  await leaveBy(
    driver,
    `localStorage.clear();
     for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);
     localStorage.setItem("tolvo.theme", arguments[1]);
     setTimeout(() => location.replace(arguments[2]), 50);`,
    { ...STORE, ...extra },
    theme,
    extra.path ?? "/agent",
  );
}

try {
  for (const failing of [false, true]) {
    await session(failing, async (driver) => {
      for (const theme of ["dark", "light"]) {
        await seed(driver, theme);
        await driver.manage().window().setRect({ width: 1280, height: 820 });
        await bodyHas(driver, "Запустить (тестовый режим)");
        await driver.findElement(By.xpath("//button[normalize-space(.)='Запустить (тестовый режим)']")).click();
        if (failing) await bodyHas(driver, "Ошибка агента");
        await bodyHas(driver, "Пауза до");
        const kind = failing ? "agent-failing" : "agent-running";
        for (const [w, h] of [
          [1280, 820],
          [900, 600],
        ]) {
          await driver.manage().window().setRect({ width: w, height: h });
          await shot(`${kind}-${theme}-${w}x${h}`);
          if (failing) continue;
          for (const [screen, text] of [
            ["Лента", "Поток событий."],
            ["Собеседования", "Календарь интервью."],
            ["Статистика", "Аналитика."],
            ["settings", "Настройки"],
          ]) {
            await open(driver, screen);
            await bodyHas(driver, text);
            await shot(`${screen === "settings" ? "settings" : screen}-${theme}-${w}x${h}`);
          }
          await open(driver, "Агент");
          await bodyHas(driver, "Лимит на сегодня");
        }
        await driver.findElement(By.xpath("//button[contains(., 'Пауза')]")).click();
        await bodyHas(driver, "На паузе");
      }
      if (failing) return;
      // Onboarding, a new user's first screen, and the settings' logout question.
      for (const theme of ["dark", "light"]) {
        for (const [w, h] of [
          [1280, 820],
          [900, 600],
        ]) {
          await driver.manage().window().setRect({ width: w, height: h });
          await seed(driver, theme, { path: "/onboarding" });
          await bodyHas(driver, "Сделаем за вас.");
          await shot(`onboarding-${theme}-${w}x${h}`);
        }
      }
      await seed(driver, "dark", { path: "/settings" });
      await bodyHas(driver, "Tolvo для Linux");
      await driver.findElement(By.xpath("//button[normalize-space(.)='Выйти']")).click();
      await new Promise((r) => setTimeout(r, 700));
      execFileSync("import", ["-window", "root", "-crop", "1300x840+0+0", "+repage", path.join(outDir, "settings-logout-question.png")]);
      await answerQuestion(false);
    });
  }
} finally {
  rmSync(appDir, { recursive: true, force: true });
}
console.log(`screenshots in ${outDir}`);
