// Screenshots of the settings screen for a look by eye: dark and light, at
// 1280x820 and 900x600, once with no backend and no local server, once with
// a backend that lists the cloud and reaches an LM Studio and an Ollama
// server (its replies are written here, no server runs).
// Usage: npm run build && node scripts/settings_screenshots.mjs [out-dir]   (default /tmp/tolvo-shots)
import { join } from "node:path";
import { ONBOARDED, SIZES, THEMES, shoot } from "./preview_server.mjs";

const store = {
  ...ONBOARDED,
  "varnel.engine": JSON.stringify({
    providerId: "lmstudio_local",
    baseUrl: "http://localhost:1234",
    model: "qwen3-8b",
  }),
};

const replies = {
  "/api/v1/providers": {
    providers: [{ id: "varnel_cloud", label: "Tolvo Cloud", description: "Claude на серверах Tolvo, без ключей." }],
    cloudAvailable: true,
  },
  lmstudio: {
    reachable: true,
    models: ["qwen3-8b", "openai/gpt-oss-20b", "text-embedding-nomic-embed-text-v1.5", "google/gemma-3-12b"],
    url: "http://localhost:1234",
  },
  ollama: { reachable: true, models: ["llama3.3:70b", "nomic-embed-text", "phi4"], url: "http://localhost:11434" },
};

await shoot("/tmp/tolvo-shots", {}, async ({ page, base, outDir }) => {
  let servers = false;
  await page.route("http://localhost:3000/**", (route) => {
    const url = new URL(route.request().url());
    const body =
      url.pathname === "/api/v1/probe-local" ? replies[url.searchParams.get("target")] : replies[url.pathname];
    if (!servers || !body) return route.abort("connectionrefused");
    return route.fulfill({
      contentType: "application/json",
      headers: { "access-control-allow-origin": "*" },
      body: JSON.stringify(body),
    });
  });
  await page.goto(`${base}/onboarding`);
  for (const withServers of [false, true]) {
    servers = withServers;
    const tag = withServers ? "servers" : "none";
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
        await page.goto(`${base}/settings`);
        await page.evaluate(() => document.fonts.ready);
        await page.getByRole("button", { name: /Локальная модель/ }).click();
        await page
          .getByRole("status")
          .filter({ hasText: withServers ? "запущен" : "не отвечает" })
          .waitFor();
        await page.waitForTimeout(300); // the block's arrow finishes turning
        await page.screenshot({ path: join(outDir, `settings-${tag}-${theme}-${w}x${h}.png`) });
        if (w === 1280) {
          await page.getByRole("button", { name: "Подключение" }).click();
          await page.getByText("Внешний вид").scrollIntoViewIfNeeded();
          await page.screenshot({ path: join(outDir, `settings-${tag}-${theme}-lower.png`), fullPage: false });
          await page.getByRole("button", { name: "Тёмная" }).focus();
          await page.keyboard.press("Tab");
          await page.screenshot({ path: join(outDir, `settings-${tag}-${theme}-focus.png`) });
        }
      }
    }
  }
});
