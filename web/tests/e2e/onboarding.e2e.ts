// The main road in a real browser (plain-browser mode, the shell's policy):
// a new user goes through onboarding with the keyboard alone, lands on the
// agent screen, starts the scripted agent and follows it there; résumé
// files are read by the on-demand readers, pdf.js with its worker included.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { makeDocx, makePdf } from "../resume_fixtures";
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

function store(page: Page, key: string) {
  return page.evaluate((k) => {
    const text = window.localStorage.getItem(k);
    return text === null ? null : JSON.parse(text);
  }, key);
}

/** Presses Tab until the focused element's accessible text is `name`. */
async function tabTo(page: Page, name: string | RegExp): Promise<void> {
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press("Tab");
    const focused = await page.evaluate(() => {
      const el = document.activeElement as HTMLElement | null;
      if (!el) return "";
      const label = el.getAttribute("aria-label") ?? (el.id ? "" : (el.closest("label")?.textContent ?? ""));
      return (label || el.textContent || "").trim();
    });
    if (typeof name === "string" ? focused === name : name.test(focused)) return;
  }
  throw new Error(`Tab never reached ${name}`);
}

describe("onboarding in a browser", () => {
  // First: the tests below install a fake clock, which stays with the browser context.
  it("reads PDF and DOCX résumés under the shell's policy", async () => {
    const { page, problems } = await openPage(browser, baseUrl);
    const files: string[] = [];
    page.on("requestfinished", (r) => files.push(new URL(r.url()).pathname));
    await page.goto(`${baseUrl}/onboarding`);
    await page.getByLabel("Имя").fill("Иван");
    await page.getByLabel("Email").fill("ivan@mail.ru");
    await page.getByRole("button", { name: "Дальше" }).click();
    expect(files.some((f) => /pdf|docx/.test(f))).toBe(false);

    const input = page.getByTestId("resume-input");
    const text = page.getByLabel("Текст резюме");
    await input.setInputFiles({
      name: "cv.pdf",
      mimeType: "application/pdf",
      buffer: Buffer.from(makePdf(["Ivan Petrov", "Senior iOS Engineer (Swift, SwiftUI)"])),
    });
    // The first PDF starts pdf.js and its worker, which takes a moment.
    await expect
      .poll(() => text.inputValue(), { timeout: 20_000 })
      .toBe("Ivan Petrov\nSenior iOS Engineer (Swift, SwiftUI)");
    expect(await page.getByTestId("drop-zone").innerText()).toContain("cv.pdf");
    expect(files.some((f) => /^\/assets\/pdf\.worker\.min-.*\.mjs$/.test(f))).toBe(true);

    await input.setInputFiles({
      name: "cv.docx",
      mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      buffer: Buffer.from(await makeDocx(["Иван Петров", "Ведущий iOS-разработчик"])),
    });
    await expect.poll(() => text.inputValue(), { timeout: 5000 }).toBe("Иван Петров\nВедущий iOS-разработчик");

    await input.setInputFiles({
      name: "scan.pdf",
      mimeType: "application/pdf",
      buffer: Buffer.from("%PDF-1.4\n%%EOF"),
    });
    await expect.poll(() => text.inputValue(), { timeout: 5000 }).toBe("[файл scan.pdf, 0.0 КБ]");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("a new user finishes it with the keyboard, then starts and pauses the scripted agent", async () => {
    const { page, problems } = await openPage(browser, baseUrl);
    await page.clock.install();
    await page.goto(`${baseUrl}/`);
    await page.waitForURL(`${baseUrl}/onboarding`);
    await page.getByRole("heading", { name: /Поехали/ }).waitFor();

    await tabTo(page, "Имя");
    await page.keyboard.type("Иван Петров");
    await tabTo(page, "Email");
    await page.keyboard.type("ivan@mail.ru");
    await tabTo(page, "Дальше");
    await page.keyboard.press("Enter");

    await page.getByRole("heading", { name: "Загрузите ваше резюме." }).waitFor();
    await tabTo(page, "или вставьте текстом");
    await page.keyboard.press("Enter");
    await tabTo(page, "Текст резюме");
    await page.keyboard.type("Senior iOS Engineer, Swift и SwiftUI, восемь лет в продуктовых командах");
    await tabTo(page, "Дальше");
    await page.keyboard.press("Enter");

    await page.getByRole("heading", { name: "Какую роль ищем?" }).waitFor();
    await tabTo(page, /^Должность/);
    await page.keyboard.type("iOS Lead");
    await tabTo(page, "Lead");
    await page.keyboard.press("Space");
    await tabTo(page, /^Зарплата от/);
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await tabTo(page, "Дальше");
    await page.keyboard.press("Enter");

    await page.getByRole("heading", { name: "Где будем искать?" }).waitFor();
    await tabTo(page, /LinkedIn/);
    await page.keyboard.press("Space");
    await tabTo(page, "Дальше");
    await page.keyboard.press("Enter");

    await page.getByRole("heading", { name: /Всё готово/ }).waitFor();
    await tabTo(page, "Запустить");
    await page.keyboard.press("Enter");
    await page.waitForURL(`${baseUrl}/agent`);
    // Signed in nowhere yet: every chosen site offers its sign-in.
    await page.getByRole("heading", { name: "Соберём пару деталей. И запустим." }).waitFor();
    expect(await page.getByRole("button", { name: "Войти →" }).count()).toBe(4);
    // A sign-in result, as the page-wide sync stores it.
    await page.evaluate(() => {
      const sites = JSON.parse(localStorage.getItem("varnel.platforms") ?? "[]");
      sites[0].status = "connected";
      localStorage.setItem("varnel.platforms", JSON.stringify(sites));
      // What the sample agent played while the wizard was filled in counts no more.
      localStorage.removeItem("tolvo.dailySent");
    });

    expect(await store(page, "varnel.profiles")).toEqual([
      expect.objectContaining({ role: "iOS Lead", grade: "lead", salaryFrom: 270000, name: "iOS Lead · Москва" }),
    ]);
    expect((await store(page, "varnel.platforms")).map((s: { id: string }) => s.id)).toEqual([
      "hh.ru",
      "habr_career",
      "getmatch",
      "linkedin",
    ]);
    // The wizard's history entry was replaced.
    await page.goBack();
    expect(page.url()).not.toBe(`${baseUrl}/onboarding`);

    await page.goto(`${baseUrl}/agent`);
    const pill = page.getByTestId("status-pill");
    await expect.poll(() => pill.textContent()).toBe("Готов");
    await page.getByRole("heading", { name: "Всё готово. Поехали." }).waitFor();
    await tabTo(page, "Запустить (тестовый режим)");
    await page.keyboard.press("Enter");
    await expect.poll(() => pill.textContent()).toMatch(/^Поиск идёт · 00:0\d$/);

    // The scripted agent plays its 146 events into the store, and the screen follows.
    await page.clock.runFor(500 + 146 * 800);
    await expect.poll(() => page.getByTestId("last-event").innerText()).toMatch(/^Пауза до \d/);
    expect(await page.getByTestId("sent-today").innerText()).toBe("41");
    expect(await pill.textContent()).toMatch(/^Поиск идёт · \d+:\d\d/);

    await tabTo(page, "❚❚ Пауза");
    await page.keyboard.press("Enter");
    await expect.poll(() => pill.textContent()).toBe("На паузе");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("shows the side panel only from 1024 px on, with at most seven feed rows", async () => {
    const { page } = await openPage(browser, baseUrl);
    await page.clock.install();
    await page.goto(`${baseUrl}/onboarding`);
    const panel = page.getByTestId("side-panel");
    await panel.waitFor();
    await expect.poll(() => page.getByTestId("feed-row").count()).toBe(5);
    await page.clock.runFor(1700 * 6);
    await expect.poll(() => page.getByTestId("feed-row").count()).toBe(7);
    await page.setViewportSize({ width: 1023, height: 700 });
    await expect.poll(() => panel.isVisible()).toBe(false);
    await page.setViewportSize({ width: 1024, height: 700 });
    await expect.poll(() => panel.isVisible()).toBe(true);
    await page.close();
  });
});
