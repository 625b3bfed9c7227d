// Debian's Chromium driven by playwright-core, headless, with a fresh
// profile and everything that would reach the network switched off. Each
// page gets the shell's content security policy on the page document, and
// collects console errors, page errors and policy violations.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";

export const SHELL_POLICY = [
  "default-src 'self'",
  "style-src 'self' 'unsafe-inline' https://fonts.bunny.net",
  "font-src 'self' https://fonts.bunny.net data:",
  "img-src 'self' data: https:",
  "connect-src 'self' http://localhost:* https://fonts.bunny.net https://api.varnel.ru https://*.api.varnel.ru",
].join("; ");

export interface TestBrowser {
  context: BrowserContext;
  close(): Promise<void>;
}

export async function launch(): Promise<TestBrowser> {
  const profile = mkdtempSync(join(tmpdir(), "tolvo-web-e2e-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1280, height: 820 },
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
      "--disable-sync",
      "--disable-quic",
      // Nothing but this machine is ever resolved.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Closes every page and empties the page origin's store, for the next test. */
export async function resetBrowser(browser: TestBrowser, baseUrl: string): Promise<void> {
  for (const open of browser.context.pages()) await open.close();
  const page = await browser.context.newPage();
  // A blank document of the page's origin, so the app does not start while clearing.
  await page.route(`${baseUrl}/__blank`, (r) => r.fulfill({ contentType: "text/html", body: "<!doctype html>" }));
  await page.goto(`${baseUrl}/__blank`);
  await page.evaluate(() => window.localStorage.clear());
  await page.close();
}

export interface WatchedPage {
  page: Page;
  problems: string[];
}

/** A new page whose documents from `baseUrl` carry the shell's policy. */
export async function openPage(browser: TestBrowser, baseUrl: string): Promise<WatchedPage> {
  const page = await browser.context.newPage();
  const problems: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  await page.route(`${baseUrl}/**`, async (route) => {
    if (route.request().resourceType() !== "document") return route.continue();
    const response = await route.fetch();
    await route.fulfill({ response, headers: { ...response.headers(), "content-security-policy": SHELL_POLICY } });
  });
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) =>
      console.error(`policy violation: ${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  return { page, problems };
}
