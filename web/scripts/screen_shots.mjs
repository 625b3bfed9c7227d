// Screenshots of the feed, statistics and interviews screens, empty and
// full, dark and light, at 1280x820 and 900x600, plus the add dialog.
// Usage: npm run build && node scripts/screen_shots.mjs [out-dir]   (default /tmp/tolvo-screen-shots)
import { join } from "node:path";
import { ONBOARDED, SIZES, THEMES, shoot } from "./preview_server.mjs";

const DAY = 86_400_000;
const now = Date.now();
const iso = (ms) => new Date(ms).toISOString();
const sources = ["hh.ru", "Хабр Карьера", "LinkedIn", "SuperJob", "Telegram-каналы"];
const companies = ["Яндекс", "Тинькофф", "Авито", "Ozon", "Самокат", "Kaspersky", "VK", "Сбер"];

const log = [];
const events = [
  { type: "wait", nextRunAt: iso(now + 4 * 60_000), reason: "лимит откликов на цикл" },
  { type: "info", message: "Цикл завершён: 8 откликов" },
];
for (let i = 0; i < 40; i++) {
  const vacancy = `Senior iOS Developer · ${companies[i % companies.length]}`;
  events.push(
    { type: "send", vacancy, at: iso(now - i * 60_000), dryRun: i % 3 === 0 },
    { type: "letter", vacancy, words: 180 + i, latencyMs: 900 + i * 10 },
    { type: "match", vacancy, company: companies[i % companies.length], salary: "350 000 – 450 000 ₽", match: 0.8 },
  );
  if (i % 7 === 0) events.push({ type: "skip", vacancy, reason: "нет удалёнки, только офис", match: 0.5 });
  if (i % 9 === 0) events.push({ type: "scan", source: sources[i % sources.length], found: 120 + i });
  if (i === 5) events.push({ type: "invite", vacancy, company: "Ozon", at: iso(now + DAY) });
  if (i === 6) events.push({ type: "auth_required", platform: "hh" });
  if (i === 8) events.push({ type: "error", message: "Сайт не ответил за 30 с" });
}
events.slice(0, 200).forEach((event, i) => log.push({ id: `${now - i}-x`, at: iso(now - i * 45_000), event }));

const stats = [];
for (let d = 59; d >= 0; d--) {
  const perDay = 2 + ((d * 7) % 9);
  for (let k = 0; k < perDay; k++) {
    const at = iso(now - d * DAY - k * 600_000);
    stats.push({ at, kind: "send", source: sources[k % 3] });
    stats.push({ at, kind: "match", source: sources[k % 3] });
    if (k === 0 && d % 4 === 0) stats.push({ at, kind: "invite", vacancy: "v", company: "c" });
  }
  stats.push({ at: iso(now - d * DAY), kind: "scan", source: sources[d % sources.length] });
}

const stages = ["invited", "invited", "screen", "tech", "tech", "team", "wait_offer", "offer", "invited", "screen"];
const interviews = stages.map((stage, i) => ({
  id: `iv_${i}`,
  vacancy: ["Senior iOS Developer", "Mobile Lead", "iOS Tech Lead (платёжные сервисы)"][i % 3],
  company: companies[i % companies.length],
  stage,
  ...(i % 4 === 3 ? {} : { scheduledAt: iso(now + (i - 2) * 5 * 3_600_000) }),
  createdAt: iso(now - i * DAY),
}));

const full = {
  "tolvo.agentLog": JSON.stringify(log),
  "tolvo.stats": JSON.stringify(stats),
  "tolvo.interviews": JSON.stringify(interviews),
};

await shoot("/tmp/tolvo-screen-shots", { reducedMotion: "reduce" }, async ({ page, base, outDir }) => {
  // Time stands still, so the scripted agent of the plain browser adds nothing to the pictures.
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
  // A blank document of the page's origin: the store is set before the app (and its scripted agent) starts.
  await page.route(`${base}/__blank`, (r) => r.fulfill({ contentType: "text/html", body: "<!doctype html>" }));
  for (const theme of THEMES) {
    for (const [fill, records] of [
      ["empty", {}],
      ["full", full],
    ]) {
      for (const [w, h] of SIZES) {
        await page.setViewportSize({ width: w, height: h });
        for (const screen of ["feed", "stats", "interviews"]) {
          await page.goto(`${base}/__blank`);
          await page.evaluate(
            ([r, t]) => {
              localStorage.clear();
              for (const [k, v] of Object.entries(r)) localStorage.setItem(k, v);
              localStorage.setItem("tolvo.theme", t);
            },
            [{ ...ONBOARDED, ...records }, theme],
          );
          await page.goto(`${base}/${screen}`);
          await page.evaluate(() => document.fonts.ready);
          await page.waitForTimeout(150);
          await page.screenshot({ path: join(outDir, `${screen}-${fill}-${theme}-${w}x${h}.png`) });
          if (screen === "stats" && fill === "full") {
            const dot = page.getByTestId("chart-day").last();
            await dot.hover({ force: true });
            await page.screenshot({ path: join(outDir, `stats-tooltip-${theme}-${w}x${h}.png`) });
          }
          if (screen === "interviews" && fill === "full") {
            await page.locator("[data-card-id]").first().click();
            await page.waitForTimeout(150);
            await page.screenshot({ path: join(outDir, `interviews-edit-${theme}-${w}x${h}.png`) });
          }
        }
      }
    }
  }
});
