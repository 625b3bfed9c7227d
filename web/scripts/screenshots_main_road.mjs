// Screenshots of the main road for a look by eye: every onboarding step and
// the agent screen (ready, running with progress, an error, both dialogs),
// at the window's default (1280x820) and minimum (900x600) size, dark and
// light. Usage: npm run build && node scripts/screenshots_main_road.mjs [out-dir]
// (default /tmp/tolvo-shots/main-road).
import { join } from "node:path";
import { ONBOARDED, SIZES, THEMES, shoot } from "./preview_server.mjs";

const today = new Date();
const two = (n) => String(n).padStart(2, "0");
const onboarded = {
  ...ONBOARDED,
  "varnel.profiles": JSON.stringify([
    {
      id: "p_1",
      name: "iOS Senior",
      role: "Senior iOS Engineer",
      cities: ["Москва"],
      salaryFrom: 350000,
      remoteOk: true,
      blacklist: [],
    },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({
    filename: "ivan-petrov-cv.pdf",
    text: "cv",
    uploadedAt: "2026-01-01T00:00:00Z",
  }),
  "varnel.platforms": JSON.stringify([
    { id: "hh.ru", label: "hh.ru", status: "connected" },
    { id: "habr", label: "Habr Career", status: "syncing" },
    { id: "linkedin", label: "LinkedIn", status: "disconnected" },
  ]),
  "tolvo.dailySent": JSON.stringify({
    date: `${today.getFullYear()}-${two(today.getMonth() + 1)}-${two(today.getDate())}`,
    count: 17,
  }),
  "tolvo.lastEvent": JSON.stringify({ type: "match", vacancy: "Senior iOS Engineer · Тинькофф", match: 0.91 }),
};

const settle = (page) => page.waitForTimeout(500);

await shoot("/tmp/tolvo-shots/main-road", {}, async ({ page, base, outDir }) => {
  await page.goto(`${base}/onboarding`);
  for (const theme of THEMES) {
    for (const [w, h] of SIZES) {
      const shot = (name) => page.screenshot({ path: join(outDir, `${name}-${theme}-${w}x${h}.png`) });
      await page.setViewportSize({ width: w, height: h });
      await page.evaluate((t) => {
        localStorage.clear();
        localStorage.setItem("tolvo.theme", t);
      }, theme);

      await page.goto(`${base}/onboarding`);
      await page.evaluate(() => document.fonts.ready);
      await page.getByLabel("Имя").fill("Иван Петров");
      await page.getByLabel("Email").fill("ivan@mail");
      await settle(page);
      await shot("onboarding-1-account");
      await page.getByLabel("Email").fill("ivan@mail.ru");
      await page.getByRole("button", { name: "Дальше" }).click();
      await settle(page);
      await shot("onboarding-2-resume");
      await page.getByText("или вставьте текстом").click();
      await page.getByLabel("Текст резюме").fill("Senior iOS Engineer\nSwift, SwiftUI, Combine\n8 лет опыта");
      await page.getByRole("button", { name: "Дальше" }).click();
      await page.getByLabel("Должность").fill("Senior iOS Engineer");
      await settle(page);
      await shot("onboarding-3-profile");
      await page.getByRole("button", { name: "Дальше" }).click();
      await settle(page);
      await shot("onboarding-4-platforms");
      await page.getByRole("button", { name: "Дальше" }).click();
      await settle(page);
      await shot("onboarding-5-ready");

      await page.evaluate(
        ([records, t]) => {
          localStorage.clear();
          for (const [k, v] of Object.entries(records)) localStorage.setItem(k, v);
          localStorage.setItem("tolvo.theme", t);
        },
        [onboarded, theme],
      );
      await page.goto(`${base}/agent`);
      await page.evaluate(() => document.fonts.ready);
      await settle(page);
      await shot("agent-ready");
      await page.getByRole("button", { name: "Запустить (тестовый режим)" }).click();
      await settle(page);
      await shot("agent-running");
      await page.getByRole("button", { name: "+ Добавить" }).click();
      await settle(page);
      await shot("agent-add-site");
      await page.keyboard.press("Escape");
      await page.getByRole("button", { name: "Senior iOS Engineer", exact: true }).click();
      await settle(page);
      await shot("agent-profile");
      await page.keyboard.press("Escape");

      await page.evaluate(() => {
        localStorage.setItem("varnel.platforms", "[]");
        localStorage.setItem("tolvo.liveMode", "1");
        localStorage.setItem("varnel.resume.p_1", JSON.stringify({ text: "", uploadedAt: "2026-01-01T00:00:00Z" }));
      });
      await page.goto(`${base}/agent`);
      await page.evaluate(() => document.fonts.ready);
      await settle(page);
      await shot("agent-not-ready");
    }
  }
});
