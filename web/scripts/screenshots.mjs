// Takes screenshots of the built page for a look by eye: the frame with a
// sample onboarded store and the error-free onboarding placeholder, at the
// window's default (1280x820) and minimum (900x600) size, dark and light.
// Usage: npm run build && npm run screenshots [-- out-dir]   (default /tmp/tolvo-shots)
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, startPreview } from "./preview_server.mjs";

const webDir = fileURLToPath(new URL("..", import.meta.url));
const outDir = process.argv[2] ?? "/tmp/tolvo-shots";
mkdirSync(outDir, { recursive: true });

const { base, server } = await startPreview(webDir);

const store = {
  "varnel.profiles": JSON.stringify([
    { id: "p_1", name: "iOS Senior", role: "iOS Engineer", cities: ["Москва"], remoteOk: true, blacklist: [] },
    { id: "p_2", name: "Mobile Lead", role: "Lead", cities: [], remoteOk: true, blacklist: [] },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({ text: "cv", uploadedAt: "2026-01-01T00:00:00.000Z" }),
  "varnel.session": JSON.stringify({ email: "ivan@mail.ru", name: "Иван Петров", token: "t", createdAt: 0 }),
};

const profile = mkdtempSync(join(tmpdir(), "tolvo-shots-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: CHROMIUM_ARGS,
});
try {
  const page = await context.newPage();
  await page.goto(`${base}/onboarding`);
  for (const theme of ["dark", "light"]) {
    await page.evaluate(
      ([records, t]) => {
        for (const [k, v] of Object.entries(records)) localStorage.setItem(k, v);
        localStorage.setItem("tolvo.theme", t);
      },
      [store, theme],
    );
    for (const [w, h] of [
      [1280, 820],
      [900, 600],
    ]) {
      await page.setViewportSize({ width: w, height: h });
      await page.goto(`${base}/agent`);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(outDir, `agent-${theme}-${w}x${h}.png`) });
      await page.getByTitle("Профиль поиска").click();
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(outDir, `switcher-${theme}-${w}x${h}.png`) });
      await page.getByText("Новый профиль").click();
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(outDir, `new-profile-${theme}-${w}x${h}.png`) });
    }
    // The error screen, drawn from a profile whose name cannot be shown.
    await page.evaluate(() => localStorage.setItem("varnel.profiles", '[{"id":"p_1","name":{"x":1}}]'));
    await page.goto(`${base}/agent`);
    await page.getByRole("alert").waitFor();
    await page.screenshot({ path: join(outDir, `error-${theme}.png`) });
  }
  console.log(`screenshots in ${outDir}`);
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  server.kill("SIGTERM");
}
