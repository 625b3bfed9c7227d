// The built page in a real browser, in plain-browser mode (no shell), under
// the shell's content security policy.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { launch, openPage, resetBrowser, type TestBrowser } from "./browser";

const baseUrl = inject("baseUrl");
let browser: TestBrowser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await browser?.close();
});

// No test sees another's pages or store.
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

function store(page: import("playwright-core").Page, key: string) {
  return page.evaluate((k) => {
    const text = window.localStorage.getItem(k);
    return text === null ? null : JSON.parse(text);
  }, key);
}

describe("the page in a browser", () => {
  it("loads its files under the shell's policy and plays the scripted agent into the store", async () => {
    const { page, problems } = await openPage(browser, baseUrl);
    await page.clock.install();
    const files: string[] = [];
    page.on("requestfinished", (r) => files.push(new URL(r.url()).pathname));
    await page.goto(`${baseUrl}/`);
    await page.waitForURL(`${baseUrl}/onboarding`);
    await page.evaluate(() => document.fonts.ready);
    expect(files.filter((f) => f.startsWith("/assets/index-")).length).toBe(2);

    await page.clock.runFor(500 + 146 * 800);
    const log = await store(page, "tolvo.agentLog");
    expect(log).toHaveLength(146);
    expect(log[0].event.type).toBe("wait");
    expect(await store(page, "tolvo.lastEvent")).toMatchObject({ type: "wait" });
    expect(await store(page, "tolvo.stats")).toHaveLength(146);
    expect(await store(page, "tolvo.dailySent")).toMatchObject({ count: 41 });
    expect(await store(page, "tolvo.interviews")).toHaveLength(4);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("routes by history paths and draws the frame", async () => {
    const { page, problems } = await openPage(browser, baseUrl);
    // The settings screen asks the backend; here a stand-in answers that it offers nothing.
    await page.route("http://localhost:3000/**", (r) =>
      r.fulfill({
        contentType: "application/json",
        headers: { "access-control-allow-origin": "*" },
        body: r.request().url().includes("/providers") ? JSON.stringify({ providers: [] }) : "{}",
      }),
    );
    await page.goto(`${baseUrl}/stats`);
    await page.waitForURL(`${baseUrl}/onboarding`);
    await page.evaluate((records) => {
      for (const [k, v] of Object.entries(records)) window.localStorage.setItem(k, v);
    }, ONBOARDED);

    await page.goto(`${baseUrl}/dashboard`);
    await page.waitForURL(`${baseUrl}/agent`);
    await expect.poll(() => page.locator("header").innerText()).toContain("Tolvo");
    await page.getByRole("link", { name: "Лента" }).click();
    await page.waitForURL(`${baseUrl}/feed`);
    await expect.poll(() => page.locator("main h1").innerText()).toBe("Поток событий.");
    await page.goBack();
    await page.waitForURL(`${baseUrl}/agent`);
    await page.getByTitle("Настройки и аккаунт").click();
    await page.waitForURL(`${baseUrl}/settings`);
    await page.goto(`${baseUrl}/no/such/screen`);
    await page.waitForURL(`${baseUrl}/agent`);
    const logo = page.getByAltText("Tolvo");
    await expect.poll(() => logo.evaluate((img: HTMLImageElement) => [img.naturalWidth, img.width])).toEqual([512, 22]);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("takes a sign-in message from the web sign-in origin and ignores the same message from another", async () => {
    const { page, problems } = await openPage(browser, baseUrl);
    // The sign-in site opens as a window of its own and posts to its opener.
    // Both origins are answered inside the browser; nothing leaves this machine.
    const relay = (token: string) =>
      `<script>opener.postMessage({ type: "varnel:auth", token: "${token}", email: "ivan@mail.ru" }, "*")</script>`;
    await browser.context.route("https://varnel.ru/relay", (r) =>
      r.fulfill({ contentType: "text/html", body: relay("good") }),
    );
    await browser.context.route("https://evil.example/relay", (r) =>
      r.fulfill({ contentType: "text/html", body: relay("evil") }),
    );
    await page.goto(`${baseUrl}/onboarding`);
    await page.locator("main, h1").first().waitFor();

    const signInWindow = async (url: string) => {
      const [popup] = await Promise.all([
        page.waitForEvent("popup"),
        page.evaluate((u) => void window.open(u, "_blank"), url),
      ]);
      await popup.waitForLoadState("load");
      await popup.close();
    };
    // Registered after the app's own listener, so it sees each message after the app did.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { seenOrigins: string[] }).seenOrigins = seen;
      window.addEventListener("message", (e) => seen.push(e.origin));
    });
    const seenOrigins = () => page.evaluate(() => (window as unknown as { seenOrigins: string[] }).seenOrigins);
    await signInWindow("https://evil.example/relay");
    await expect.poll(seenOrigins).toEqual(["https://evil.example"]);
    expect(await store(page, "varnel.session")).toBeNull();
    await signInWindow("https://varnel.ru/relay");
    await expect.poll(() => store(page, "varnel.session")).toMatchObject({ token: "good", email: "ivan@mail.ru" });
    // With no profile yet the page goes to /agent and from there back to onboarding.
    await page.waitForURL(`${baseUrl}/onboarding`);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("a damaged store", () => {
  it.each([
    ["text that is not JSON", { "varnel.profiles": "{oops", "varnel.session": "nope", "tolvo.agentLog": "[" }],
    ["records of the wrong shape", { "varnel.profiles": "[null, 5]", "varnel.engine": "7", "tolvo.stats": "{}" }],
    ["a profile whose name cannot be drawn", { ...ONBOARDED, "varnel.profiles": '[{"id":"p_1","name":{"x":1}}]' }],
  ])("with %s never leaves a blank page", async (_, records) => {
    const { page } = await openPage(browser, baseUrl);
    await page.goto(`${baseUrl}/onboarding`);
    await page.evaluate((r) => {
      for (const [k, v] of Object.entries(r)) window.localStorage.setItem(k, v);
    }, records);
    await page.goto(`${baseUrl}/agent`);
    await page.locator("h1").first().waitFor();
    expect((await page.locator("#root").innerText()).trim()).not.toBe("");
    await page.close();
  });
});
