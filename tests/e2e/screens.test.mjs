// The feed, statistics and interviews screens in the real app: each opens
// from the frame's tabs, and a card moved on the board is still there after
// the app is restarted (the page's local storage persists).
// TOLVO_SHOTS=dir keeps screenshots of the screens there.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { openWith, removeHome, startApp } from "./harness.mjs";

const shotsDir = process.env.TOLVO_SHOTS;

const ONBOARDED = {
  "varnel.profiles": JSON.stringify([
    { id: "p_1", name: "iOS Senior", role: "iOS Engineer", cities: ["Москва"], remoteOk: true, blacklist: [] },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({ text: "Swift", uploadedAt: "2026-01-01T00:00:00.000Z" }),
  "tolvo.agentLog": JSON.stringify([
    { id: "1-a", at: "2026-03-01T10:00:00.000Z", event: { type: "scan", source: "hh.ru", found: 12 } },
  ]),
  "tolvo.stats": JSON.stringify([{ at: new Date().toISOString(), kind: "send" }]),
  "tolvo.interviews": JSON.stringify([
    { id: "iv_1", vacancy: "iOS Lead", company: "Ozon", stage: "invited", createdAt: "2026-01-01T00:00:00.000Z" },
  ]),
};

const bodyText = (driver) => driver.executeScript("return document.body.innerText");

async function waitForText(driver, text) {
  await driver.wait(async () => (await bodyText(driver)).includes(text), 15000, `no "${text}" on the page`);
}

async function tab(driver, name) {
  const link = By.xpath(`//header//a[normalize-space(.)=${JSON.stringify(name)}]`);
  await driver.wait(async () => (await driver.findElements(link)).length > 0, 15000, `no tab "${name}"`);
  await driver.findElement(link).click();
}

async function shot(driver, name) {
  if (!shotsDir) return;
  mkdirSync(shotsDir, { recursive: true });
  writeFileSync(path.join(shotsDir, `${name}.png`), await driver.takeScreenshot(), "base64");
}

const stageCounts = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[data-testid=stage-count]")].map((c) => c.textContent)');

test("each screen opens from its tab; a card moved on the board survives a restart", async () => {
  const first = await startApp();
  let second;
  try {
    const { driver } = first;
    await openWith(driver, ONBOARDED, "app://localhost/agent");
    await tab(driver, "Лента");
    await waitForText(driver, "Поток событий.");
    await waitForText(driver, "hh.ru — 12 вакансий в выдаче");
    await shot(driver, "feed-app");
    await tab(driver, "Статистика");
    await waitForText(driver, "Аналитика.");
    const kpi = () => driver.findElement(By.css('[data-testid="kpi-Откликов"]')).getText();
    await driver.wait(async () => (await kpi()) === "1", 5000, "the response count is not 1");
    await shot(driver, "stats-app");
    await tab(driver, "Собеседования");
    await waitForText(driver, "Календарь интервью.");
    await driver.wait(async () => (await stageCounts(driver)).join() === "1,0,0,0,0,0", 5000, "the board's counts");

    // Moved from the keyboard: the same move as a drop on the next column.
    const card = await driver.findElement(By.css('[data-card-id="iv_1"]'));
    await driver.executeScript("arguments[0].focus()", card);
    for (let i = 0; i < 5; i++) {
      await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ARROW_RIGHT).keyUp(Key.SHIFT).perform();
    }
    await driver.wait(async () => (await stageCounts(driver))[5] === "1", 5000, "the card did not reach the offer stage");
    await shot(driver, "interviews-app");
    await first.stop({ keepHome: true });

    second = await startApp({ home: first.home });
    await openWith(second.driver, {}, "app://localhost/interviews");
    await waitForText(second.driver, "Календарь интервью.");
    await second.driver.wait(async () => (await stageCounts(second.driver)).join() === "0,0,0,0,0,1", 5000, "the board after a restart");
  } finally {
    await first.stop({ keepHome: true });
    await second?.stop();
    removeHome(first.home);
  }
});
