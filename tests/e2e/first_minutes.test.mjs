// The first minutes in the real app, under the system locale C.UTF-8: a PDF
// and a DOCX résumé picked through onboarding's file input are read in the
// app's own engine and stored as their text; times and numbers read the
// ru-RU way; at the minimum window size every header control lies inside the
// window with its margin, and the page fills the window.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { By, until } from "selenium-webdriver";
import { byText, click, leaveBy, mainWindowGeometry, startApp, typeInto } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const LIMIT = 20000;
const C_LOCALE = { LANG: "C.UTF-8", LC_ALL: "C.UTF-8", LANGUAGE: "" };

const stored = (driver, key) => driver.executeScript("return JSON.parse(localStorage.getItem(arguments[0]))", key);

async function freshOnboarding(driver) {
  await leaveBy(driver, "localStorage.clear(); setTimeout(() => location.replace('/onboarding'), 50)");
  await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Сделаем за вас.')]")), LIMIT);
}

// Picks `file` in the résumé step and finishes at once; answers the stored résumé.
async function pickResume(driver, file) {
  await freshOnboarding(driver);
  await typeInto(driver, "Имя", "Иван Петров");
  await typeInto(driver, "Email", "ivan@mail.ru");
  await click(driver, "button", "Дальше");
  await driver.wait(until.elementLocated(byText("h1", "Загрузите ваше резюме.")), LIMIT);
  await driver.findElement(By.css('input[type="file"]')).sendKeys(path.join(here, "fixtures", file));
  await driver.wait(
    until.elementLocated(By.xpath("//*[normalize-space(.)='Файл готов · можно перейти дальше']")),
    LIMIT,
    `${file} was not taken`,
  );
  // The text arrives once the file is read; the paste area shows it.
  await click(driver, "summary", "или вставьте текстом");
  const area = await driver.wait(until.elementLocated(By.css("textarea")), LIMIT);
  await driver.wait(async () => (await area.getAttribute("value")) !== "", LIMIT, `${file} gave no text`);
  await click(driver, "button", "Пропустить (тест)");
  await driver.wait(async () => (await driver.executeScript("return location.pathname")) === "/agent", LIMIT);
  return stored(driver, "varnel.resume");
}

test("a PDF and a DOCX résumé picked in the running app are stored as their text", async () => {
  const app = await startApp({ env: C_LOCALE });
  try {
    const { driver } = app;
    const pdf = await pickResume(driver, "cv.pdf");
    assert.equal(pdf.filename, "cv.pdf");
    assert.match(pdf.text, /Иван Петров/);
    assert.match(pdf.text, /Senior iOS Engineer · Москва/);
    assert.match(pdf.text, /Swift, SwiftUI, восемь лет в продуктовых командах\./);

    const docx = await pickResume(driver, "cv.docx");
    assert.equal(docx.filename, "cv.docx");
    assert.equal(docx.text, "Мария Смирнова\nPython-разработчик · Казань\nDjango, PostgreSQL, пять лет в финтехе.");
  } finally {
    await app.stop();
  }
});

test("under C.UTF-8 times and numbers read the ru-RU way; at 900×600 the header fits and the page fills the window", async () => {
  const app = await startApp({ env: C_LOCALE });
  try {
    const { driver } = app;
    await freshOnboarding(driver);
    // The salary on the profile step, grouped by thousands with a no-break space.
    await typeInto(driver, "Имя", "Иван Петров");
    await typeInto(driver, "Email", "ivan@mail.ru");
    await click(driver, "button", "Дальше");
    await click(driver, "summary", "или вставьте текстом");
    await (await driver.wait(until.elementLocated(By.css("textarea")), LIMIT)).sendKeys("Swift");
    await click(driver, "button", "Дальше");
    await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='250\u00a0000 ₽']")), LIMIT);

    // A cycle's end at 01:42:32 local time, as the agent screen and the feed write it.
    await leaveBy(driver, `
      const d = new Date(); d.setHours(1, 42, 32, 0); const at = d.toISOString();
      localStorage.setItem("tolvo.lastEvent", JSON.stringify({ type: "wait", nextRunAt: at }));
      localStorage.setItem("tolvo.agentLog", JSON.stringify([{ id: "1-a", at, event: { type: "wait", nextRunAt: at } }]));
      // The longest header a user gets from onboarding: a profile named by role and city.
      localStorage.setItem("varnel.profiles", JSON.stringify([{ id: "p_1", name: "Senior iOS Engineer · Санкт-Петербург",
        role: "Senior iOS Engineer", cities: ["Санкт-Петербург"], remoteOk: true, blacklist: [] }]));
      localStorage.setItem("varnel.session", JSON.stringify({ email: "ivan@mail.ru", name: "Иван Петров", token: "dev-1", createdAt: 1 }));
      localStorage.setItem("varnel.profile.active", "p_1");
      localStorage.setItem("varnel.resume.p_1", JSON.stringify({ text: "Swift", uploadedAt: at }));
      setTimeout(() => location.replace("/agent"), 50);`);
    const lastEvent = () =>
      driver.executeScript("return document.querySelector('[data-testid=last-event]')?.textContent ?? ''");
    await driver.wait(async () => (await lastEvent()) !== "", LIMIT, "no last event on the agent screen");
    assert.equal(await lastEvent(), "Пауза до 01:42:32");
    await click(driver, "a", "Лента");
    await driver.wait(
      async () => /01:42:32/.test(await driver.executeScript("return document.body.innerText")),
      LIMIT,
      "the feed does not write 01:42:32",
    );
    assert.doesNotMatch(await driver.executeScript("return document.body.innerText"), /\b(AM|PM)\b/);

    // The minimum window: the page's viewport is the whole window (the frame
    // GTK draws round it is as wide on top as on the sides: no title strip),
    // and every header control lies inside it, 16 px clear of its right edge.
    await driver.manage().window().setRect({ width: 900, height: 600 });
    const { width: outerW, height: outerH } = mainWindowGeometry();
    const [innerW, innerH] = await driver.executeScript("return [innerWidth, innerHeight]");
    assert.equal(outerH - innerH, outerW - innerW, `window ${outerW}×${outerH}, page ${innerW}×${innerH}`);
    const screens = {
      Агент: "/agent",
      Лента: "/feed",
      Собеседования: "/interviews",
      Статистика: "/stats",
      "Настройки и аккаунт": "/settings",
    };
    for (const [screen, where] of Object.entries(screens)) {
      if (where === "/settings") await driver.findElement(By.css(`button[title="${screen}"]`)).click();
      else await click(driver, "a", screen);
      await driver.wait(async () => (await driver.executeScript("return location.pathname")) === where, LIMIT);
      if (where === "/interviews")
        await driver.wait(async () => (await driver.findElements(By.css("section[data-stage]"))).length === 6, LIMIT);
      await driver.wait(
        async () => {
          const [w, h] = await driver.executeScript("return [innerWidth, innerHeight]");
          return w === 900 && h === 600;
        },
        LIMIT,
        "the page does not fill the 900×600 window",
      );
      const overflow = await driver.executeScript(`
        const header = document.querySelector("header");
        return [...header.querySelectorAll("a, button")]
          .map((el) => [el.textContent || el.title, el.getBoundingClientRect()])
          .filter(([, r]) => r.right > innerWidth - 16 || r.left < 0 || r.bottom > header.getBoundingClientRect().bottom)
          .map(([name, r]) => name + " at " + Math.round(r.left) + ".." + Math.round(r.right));`);
      assert.deepEqual(overflow, [], `on ${screen}`);
      assert.equal(await driver.executeScript("return document.documentElement.scrollWidth"), 900, `on ${screen}`);
      if (screen !== "Собеседования") continue;
      // The board: six columns, each title whole, the last one reached by scrolling the board.
      const board = await driver.executeScript(`
        const titles = [...document.querySelectorAll("section[data-stage] h2")];
        const cut = titles.filter((h) => h.scrollWidth > h.clientWidth).map((h) => h.textContent);
        const last = document.querySelector("section[data-stage=offer]");
        last.scrollIntoView({ inline: "end" });
        const r = last.getBoundingClientRect();
        return { count: titles.length, cut, lastInside: r.left >= 0 && r.right <= innerWidth };`);
      assert.deepEqual(board, { count: 6, cut: [], lastInside: true });
    }
  } finally {
    await app.stop();
  }
});
