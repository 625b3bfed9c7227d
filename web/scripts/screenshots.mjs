// Takes screenshots of the built page for a look by eye: the frame with a
// sample onboarded store and the error-free onboarding placeholder, at the
// window's default (1280x820) and minimum (900x600) size, dark and light.
// Usage: npm run build && npm run screenshots [-- out-dir]   (default /tmp/tolvo-shots)
import { join } from "node:path";
import { ONBOARDED, SIZES, THEMES, shoot } from "./preview_server.mjs";

const store = {
  ...ONBOARDED,
  "varnel.profiles": JSON.stringify([
    { id: "p_1", name: "iOS Senior", role: "iOS Engineer", cities: ["Москва"], remoteOk: true, blacklist: [] },
    { id: "p_2", name: "Mobile Lead", role: "Lead", cities: [], remoteOk: true, blacklist: [] },
  ]),
};

await shoot("/tmp/tolvo-shots", {}, async ({ page, base, outDir }) => {
  await page.goto(`${base}/onboarding`);
  for (const theme of THEMES) {
    await page.evaluate(
      ([records, t]) => {
        for (const [k, v] of Object.entries(records)) localStorage.setItem(k, v);
        localStorage.setItem("tolvo.theme", t);
      },
      [store, theme],
    );
    for (const [w, h] of SIZES) {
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
});
