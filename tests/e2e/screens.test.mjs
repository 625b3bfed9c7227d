// The feed, statistics and interviews screens in the real app: each opens
// from the frame's tabs, and a card moved on the board is still there after
// the app is restarted (the page's local storage persists).
// TOLVO_SHOTS=dir keeps screenshots of the screens there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { openWith, removeHome, startApp, visibleWindows } from "./harness.mjs";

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

// The header's underline, read in the page: the box of the one there is and of its tab.
const UNDERLINE_BOX = `
  const bars = document.querySelectorAll("header nav [data-tab-underline]");
  const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; };
  const bar = bars[0];
  return { count: bars.length, bar: bar && box(bar), tab: bar && box(bar.parentElement),
           label: bar && bar.parentElement.textContent, animations: bar ? bar.getAnimations().length : 0 };`;

// Clicks a tab and, once its underline is in, holds the underline's glide at a few points.
const GLIDE = `
  const [label, done] = [arguments[0], arguments[arguments.length - 1]];
  const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right }; };
  const before = box(document.querySelector("header nav [data-tab-underline]"));
  [...document.querySelectorAll("header nav a")].find((a) => a.textContent === label).click();
  const look = () => {
    const bar = document.querySelector("header nav [data-tab-underline]");
    if (!bar || bar.parentElement.textContent !== label) return requestAnimationFrame(look);
    const glides = bar.getAnimations();
    const at = (t) => { glides[0].currentTime = t; return box(bar); };
    if (glides.length !== 1) return done({ before, glides: glides.length });
    glides[0].pause();
    const end = glides[0].effect.getComputedTiming().endTime;
    done({ before, glides: 1, start: at(0), middle: at(end / 2), end: at(end), duration: end });
  };
  look();`;

test("the active tab is underlined, and the underline glides from the last active tab", async () => {
  const app = await startApp();
  try {
    const { driver } = app;
    await openWith(driver, ONBOARDED, "app://localhost/agent");
    await waitForText(driver, "Лента");
    const underline = () => driver.executeScript(UNDERLINE_BOX);
    const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1, `${what}: ${a} against ${b}`);
    const restsUnder = async (label) => {
      await driver.wait(async () => {
        const u = await underline();
        return u.count === 1 && u.label === label && u.animations === 0;
      }, 5000, `no resting underline under "${label}"`);
      const { bar, tab } = await underline();
      near(bar.bottom, tab.bottom, "the underline's bottom");
      near(bar.bottom - bar.top, 2, "the underline's height");
      near(bar.left - tab.left, tab.right - bar.right, "the underline's insets");
      assert.ok(bar.left > tab.left && bar.right < tab.right, "the underline within its tab");
      return bar;
    };
    const atAgent = await restsUnder("Агент");

    const glide = await driver.executeAsyncScript(GLIDE, "Статистика");
    assert.equal(glide.glides, 1, "one glide to the new tab");
    near(glide.start.left, atAgent.left, "the glide's start");
    near(glide.start.right, atAgent.right, "the glide's start");
    assert.ok(glide.middle.left > glide.start.left && glide.middle.left < glide.end.left, "halfway, between the tabs");
    assert.ok(glide.middle.right > glide.start.right && glide.middle.right < glide.end.right, "halfway, between the tabs");
    near(glide.duration, 450, "the glide's length");
    // Held at its end, the glide is over: the underline rests under the new tab.
    const atStats = await restsUnder("Статистика");
    near(glide.end.left, atStats.left, "the glide's end");
    near(glide.end.right, atStats.right, "the glide's end");

    // A screen without a tab has no underline; the next tab's is drawn in place.
    await driver.findElement(By.css('button[title="Настройки и аккаунт"]')).click();
    await driver.wait(async () => (await underline()).count === 0, 5000, "an underline on the settings screen");
    await tab(driver, "Лента");
    await driver.wait(async () => (await underline()).label === "Лента", 5000, "no underline under Лента");
    assert.equal((await underline()).animations, 0, "an underline glided in from no tab");
  } finally {
    await app.stop();
  }
});

// Marks the app's main window minimised as a window manager does (GDK reads it as iconified).
const minimise = (hidden) => {
  for (const id of visibleWindows()) {
    const state = hidden ? ["-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"] : ["-remove", "_NET_WM_STATE"];
    execFileSync("xprop", ["-id", id, ...state]);
  }
};

const REPEATING = `return { seen: document.visibilityState,
  states: document.getAnimations().filter((a) => a.effect.getComputedTiming().iterations === Infinity).map((a) => a.playState) };`;

test("a minimised window pauses the screens' repeating animations, and they run again once it is seen", async () => {
  const app = await startApp();
  try {
    const { driver } = app;
    const d = new Date();
    const today = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    await openWith(driver, { ...ONBOARDED, "tolvo.dailySent": JSON.stringify({ date: today, count: 4 }) }, "app://localhost/stats");
    // The chart's highlight (its window and its line), then the daily bar's fill on the agent screen.
    const look = () => driver.executeScript(REPEATING);
    await driver.wait(async () => (await look()).states.length === 2, 15000, "no highlight on the chart");
    await tab(driver, "Агент");
    await driver.wait(async () => (await look()).states.join() === "running", 15000, "the daily bar does not move");
    minimise(true);
    await driver.wait(async () => {
      const { seen, states } = await look();
      return seen === "hidden" && states.join() === "paused";
    }, 10000, "still moving while minimised");
    minimise(false);
    await driver.wait(async () => {
      const { seen, states } = await look();
      return seen === "visible" && states.join() === "running";
    }, 10000, "not moving again once seen");
  } finally {
    minimise(false);
    await app.stop();
  }
});
