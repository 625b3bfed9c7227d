// The main road in the real app: a new user goes through onboarding, lands
// on the agent screen, starts the stand-in agent of the native tests (three
// "scan" events, then it waits), sees the run and its last event, and
// pauses. Screenshots of each onboarding step, in both themes, at the
// default and the minimum window size, go to TOLVO_SHOTS_DIR
// (default /tmp/tolvo-shots/app) for a look by eye.
import assert from "node:assert/strict";
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { By, until } from "selenium-webdriver";

const here = path.dirname(fileURLToPath(import.meta.url));
const shotsDir = process.env.TOLVO_SHOTS_DIR ?? "/tmp/tolvo-shots/app";
const builtApp =
  process.env.TOLVO_APP_BIN ?? path.resolve(here, "../../build/app/tolvo");

// The app finds its agent beside its binary: a copy of the binary in a
// folder of its own, with the stand-in agent as sidecar/dist/index.js.
const appDir = mkdtempSync(path.join(os.tmpdir(), "tolvo-main-road-"));
mkdirSync(path.join(appDir, "sidecar", "dist"), { recursive: true });
copyFileSync(builtApp, path.join(appDir, "tolvo"));
copyFileSync(
  path.resolve(here, "../../native/tests/unit/fake_agents/events.js"),
  path.join(appDir, "sidecar", "dist", "index.js"),
);
process.env.TOLVO_APP_BIN = path.join(appDir, "tolvo");
const { leaveBy, startApp } = await import("./harness.mjs");

const byText = (tag, text) =>
  By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`);

async function click(driver, tag, text) {
  const el = await driver.wait(until.elementLocated(byText(tag, text)), 10000);
  await driver.wait(until.elementIsEnabled(el), 10000);
  await el.click();
}

// Waits for the field (a step appears after the previous one has faded out).
async function typeInto(driver, label, text) {
  const field = By.xpath(
    `//label[.//span[normalize-space(.)=${JSON.stringify(label)}]]//input`,
  );
  const input = await driver.wait(until.elementLocated(field), 10000);
  await input.sendKeys(text);
}

async function pasteResume(driver, text) {
  await click(driver, "summary", "или вставьте текстом");
  const area = await driver.wait(until.elementLocated(By.css("textarea")), 10000);
  await area.sendKeys(text);
}

const pillText = (driver) =>
  driver.executeScript(
    "return document.querySelector('[data-testid=status-pill]')?.textContent ?? ''",
  );

async function shot(driver, name) {
  mkdirSync(shotsDir, { recursive: true });
  await driver.sleep(450);
  writeFileSync(
    path.join(shotsDir, `${name}.png`),
    await driver.takeScreenshot(),
    "base64",
  );
}

test("onboarding leads to the agent screen, which starts and pauses the stand-in agent", async () => {
  const app = await startApp({ env: { VARNEL_NODE_PATH: process.execPath } });
  try {
    const { driver } = app;
    await driver.wait(
      async () =>
        (await driver.executeScript("return location.pathname")) ===
        "/onboarding",
      10000,
    );
    await driver.wait(
      until.elementLocated(By.xpath("//h1[contains(., 'Сделаем за вас.')]")),
      10000,
    );
    await typeInto(driver, "Имя", "Иван Петров");
    await typeInto(driver, "Email", "ivan@mail.ru");
    await click(driver, "button", "Дальше");
    await driver.wait(
      until.elementLocated(byText("h1", "Загрузите ваше резюме.")),
      10000,
    );
    await pasteResume(driver, "Senior iOS Engineer\nSwift, SwiftUI");
    await click(driver, "button", "Дальше");
    await typeInto(driver, "Должность", "Senior iOS Engineer");
    await click(driver, "button", "Дальше");
    await driver.wait(until.elementLocated(byText("h1", "Где будем искать?")), 10000);
    await click(driver, "button", "Дальше");
    await click(driver, "button", "Запустить");
    await driver.wait(
      async () =>
        (await driver.executeScript("return location.pathname")) === "/agent",
      10000,
    );

    // Signed in nowhere yet: the sites offer their sign-in and nothing can start.
    await driver.wait(
      until.elementLocated(byText("h1", "Соберём пару деталей. И запустим.")),
      10000,
    );
    const signInButtons = await driver.findElements(byText("button", "Войти →"));
    assert.equal(signInButtons.length, 3);
    const startButton = await driver.findElement(
      byText("button", "Запустить (тестовый режим)"),
    );
    assert.equal(await startButton.isEnabled(), false);
    // A sign-in result, as the page-wide sync stores it.
    await driver.executeScript(`
      const sites = JSON.parse(localStorage.getItem("varnel.platforms"));
      sites[0].status = "connected";
      localStorage.setItem("varnel.platforms", JSON.stringify(sites));
      window.dispatchEvent(new CustomEvent("tq:platforms-updated"));`);
    await driver.wait(
      until.elementLocated(byText("h1", "Всё готово. Поехали.")),
      10000,
    );
    await driver.wait(async () => (await pillText(driver)) === "Готов", 10000, "the pill does not say Готов");
    await click(driver, "button", "Запустить (тестовый режим)");
    await driver.wait(
      async () => /^Поиск идёт · \d\d:\d\d$/.test(await pillText(driver)),
      15000,
    );
    const lastEvent = () =>
      driver.executeScript(
        "return document.querySelector('[data-testid=last-event]')?.textContent ?? ''",
      );
    await driver.wait(
      async () => (await lastEvent()) === "Просканировано: hh.ru · 2 вакансий",
      10000,
    );
    const first = await pillText(driver);
    await driver.wait(async () => (await pillText(driver)) !== first, 5000);

    await click(driver, "button", "❚❚ Пауза");
    await driver.wait(
      async () => (await pillText(driver)) === "На паузе",
      10000,
    );
    const status = await driver.executeScript(
      "return window.tolvo.invoke('agent_status')",
    );
    assert.deepEqual(status, { state: "idle" });
  } finally {
    await app.stop();
  }
});

test("screenshots of every onboarding step", async () => {
  const app = await startApp({ env: { VARNEL_NODE_PATH: process.execPath } });
  try {
    const { driver } = app;
    await driver.manage().setTimeouts({ pageLoad: 15000, script: 15000 });
    for (const theme of ["dark", "light"]) {
      for (const [w, h] of [
        [1280, 820],
        [900, 600],
      ]) {
        await driver.manage().window().setRect({ width: w, height: h });
        await leaveBy(
          driver,
          "localStorage.clear(); localStorage.setItem('tolvo.theme', arguments[0]); setTimeout(() => location.replace('/onboarding'), 50)",
          theme,
        );
        await driver.wait(
          until.elementLocated(By.xpath("//h1[contains(., 'Сделаем за вас.')]")),
          10000,
        );
        const size = `${theme}-${w}x${h}`;
        await typeInto(driver, "Имя", "Иван Петров");
        await typeInto(driver, "Email", "ivan@mail.ru");
        await shot(driver, `onboarding-1-account-${size}`);
        await click(driver, "button", "Дальше");
        await shot(driver, `onboarding-2-resume-${size}`);
        await pasteResume(driver, "Senior iOS Engineer");
        await click(driver, "button", "Дальше");
        await typeInto(driver, "Должность", "Senior iOS Engineer");
        await shot(driver, `onboarding-3-profile-${size}`);
        await click(driver, "button", "Дальше");
        await shot(driver, `onboarding-4-platforms-${size}`);
        await click(driver, "button", "Дальше");
        await shot(driver, `onboarding-5-ready-${size}`);
        // The agent screen is left to the page's Chromium screenshots: a
        // WebKitWebDriver screenshot of the framed screens does not return here.
        await click(driver, "button", "Запустить");
        await driver.wait(
          async () =>
            (await driver.executeScript("return location.pathname")) === "/agent",
          10000,
        );
      }
    }
  } finally {
    await app.stop();
    rmSync(appDir, { recursive: true, force: true });
  }
});
