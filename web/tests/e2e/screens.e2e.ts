// The feed, statistics and interviews screens in a real browser, filled by
// the scripted agent (plain-browser mode) under the shell's policy.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { launch, openPage, resetBrowser, type TestBrowser } from "./browser";

const baseUrl = inject("baseUrl");
let browser: TestBrowser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await browser?.close();
});

beforeEach(async () => {
  await resetBrowser(browser, baseUrl);
});

const ONBOARDED = {
  "varnel.profiles": JSON.stringify([
    { id: "p_1", name: "iOS Senior", role: "iOS Engineer", cities: ["Москва"], remoteOk: true, blacklist: [] },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({ text: "cv", uploadedAt: "2026-01-01T00:00:00.000Z" }),
};

/** Stores an onboarded user from a blank document, so the app (and its scripted agent) has not started yet. */
async function onboarded(page: Page) {
  await page.route(`${baseUrl}/__blank`, (r) => r.fulfill({ contentType: "text/html", body: "<!doctype html>" }));
  await page.goto(`${baseUrl}/__blank`);
  await page.evaluate((records) => {
    for (const [k, v] of Object.entries(records)) window.localStorage.setItem(k, v);
  }, ONBOARDED);
}

const rows = (page: Page) => page.locator('ul[aria-label="События"] > li');
const counts = (page: Page) => page.getByTestId("stage-count").allInnerTexts();

describe("the screens in a browser", () => {
  it("the scripted agent fills the feed, the statistics and the board; a card dragged to the offer stage counts", async () => {
    const { page, problems } = await openPage(browser, baseUrl);
    await onboarded(page);
    // Time stands still until the test moves it. Animations driven by the
    // compositor would wait for the real clock to catch up, so none are asked for.
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.goto(`${baseUrl}/feed`);
    await page.getByText("Лента ещё пуста.").waitFor();
    await page.clock.runFor(500 + 146 * 800);

    await expect.poll(() => rows(page).count()).toBe(146);
    const counter = (label: string) =>
      page.locator("p", { hasText: label }).first().locator("xpath=following-sibling::p");
    expect(await counter("Найдено").innerText()).toBe("41");
    expect(await counter("Письма").innerText()).toBe("41");
    expect(await counter("Отправлено").innerText()).toBe("41");
    const kinds = page.getByRole("group", { name: "Тип" });
    const sites = page.getByRole("group", { name: "Площадка" });
    await kinds.getByRole("button", { name: "Найдено" }).click();
    await expect.poll(() => rows(page).count()).toBe(41);
    await kinds.getByRole("button", { name: "Все" }).click();
    await sites.getByRole("button", { name: "hh.ru" }).click();
    // Rows past a screenful come over the frames after the list has stayed as it is for a moment.
    await expect
      .poll(async () => {
        await page.clock.runFor(100);
        return rows(page).count();
      })
      .toBe(146 - 4);

    await page.getByRole("link", { name: "Статистика" }).click();
    const figure = (label: string) => page.getByTestId(`kpi-${label}`).innerText();
    await expect
      .poll(async () => [await figure("Откликов"), await figure("Матчей"), await figure("Собеседований")])
      .toEqual(["41", "41", "4"]);
    await expect.poll(() => figure("Офферов")).toBe("0");
    await expect.poll(() => page.getByTestId("chart-day").count()).toBe(1);

    await page.getByRole("link", { name: "Собеседования" }).click();
    await expect.poll(() => counts(page)).toEqual(["4", "0", "0", "0", "0", "0"]);
    const first = page.getByRole("region", { name: "Приглашение" }).locator("[data-card-id]").first();
    const id = await first.getAttribute("data-card-id");
    await first.dragTo(page.getByRole("region", { name: "Оффер", exact: true }));
    await expect.poll(() => counts(page)).toEqual(["3", "0", "0", "0", "0", "1"]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("tolvo.interviews")!));
    expect(stored.find((c: { id: string }) => c.id === id).stage).toBe("offer");

    await page.getByRole("link", { name: "Статистика" }).click();
    await expect.poll(() => figure("Офферов")).toBe("1");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("rows that a filter removes fade out and are gone, with motion on", async () => {
    const { page, problems } = await openPage(browser, baseUrl);
    await onboarded(page);
    await page.evaluate(() => {
      const at = new Date().toISOString();
      const log = Array.from({ length: 30 }, (_, i) => ({
        id: `e${i}`,
        at,
        event:
          i % 3 ? { type: "info", message: `m${i}` } : { type: "match", vacancy: `v${i}`, company: "c", match: 0.8 },
      }));
      localStorage.setItem("tolvo.agentLog", JSON.stringify(log));
    });
    await page.goto(`${baseUrl}/feed`);
    await page.getByRole("group", { name: "Тип" }).getByRole("button", { name: "Найдено" }).click();
    // The scripted agent adds no match within the first seconds.
    await expect.poll(() => rows(page).count()).toBe(10);
    expect(await rows(page).evaluateAll((li) => li.every((e) => getComputedStyle(e).opacity === "1"))).toBe(true);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("the dialog takes a local date and time and the board shows it", async () => {
    const { page, problems } = await openPage(browser, baseUrl);
    await onboarded(page);
    await page.goto(`${baseUrl}/interviews`);
    await page.getByRole("button", { name: "Добавить" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Вакансия").fill("iOS Lead");
    await dialog.getByLabel("Компания").fill("Ozon");
    await dialog.getByLabel("Дата и время").fill("2099-03-10T14:30");
    await dialog.getByRole("button", { name: "Сохранить" }).click();
    await dialog.waitFor({ state: "detached" });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("tolvo.interviews")!)[0].scheduledAt);
    const expected = await page.evaluate(() => new Date(2099, 2, 10, 14, 30).toISOString());
    expect(stored).toBe(expected);
    await expect.poll(() => page.getByRole("region", { name: "Приглашение" }).innerText()).toContain("10 мар., 14:30");
    expect(problems).toEqual([]);
    await page.close();
  });
});
