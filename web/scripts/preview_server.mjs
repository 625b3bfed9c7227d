// For the screenshot scripts: serves the built page with `vite preview` on a
// free 127.0.0.1 port (returns the base address and the server process), the
// flags their Chromium runs with, the sizes and themes every script shoots,
// the onboarded store they start from, and one run around a script's body.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { createServer } from "node:net";

export async function startPreview(webDir) {
  const port = await new Promise((resolve) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
  const server = spawn(
    process.execPath,
    ["node_modules/vite/bin/vite.js", "preview", "--host", "127.0.0.1", "--port", String(port), "--strictPort"],
    { cwd: webDir, stdio: "ignore" },
  );
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    try {
      if ((await fetch(base)).ok) break;
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  return { base, server };
}

// Nothing but this machine is ever resolved, and nothing phones home.
export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--no-first-run",
  "--disable-sync",
  "--disable-quic",
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
];

// The window's default and minimum size.
export const SIZES = [
  [1280, 820],
  [900, 600],
];
export const THEMES = ["dark", "light"];

// One signed-in user with one profile and a résumé.
export const ONBOARDED = {
  "varnel.profiles": JSON.stringify([
    { id: "p_1", name: "iOS Senior", role: "iOS Engineer", cities: ["Москва"], remoteOk: true, blacklist: [] },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({ text: "cv", uploadedAt: "2026-01-01T00:00:00.000Z" }),
  "varnel.session": JSON.stringify({ email: "ivan@mail.ru", name: "Иван Петров", token: "t", createdAt: 0 }),
};

// Serves the page, opens Chromium on a fresh profile and runs `body` with its
// page; the output folder is the script's first argument, else `defaultOut`.
// Everything started is stopped again, whatever the body does.
export async function shoot(defaultOut, contextOptions, body) {
  const webDir = fileURLToPath(new URL("..", import.meta.url));
  const outDir = process.argv[2] ?? defaultOut;
  mkdirSync(outDir, { recursive: true });
  const { base, server } = await startPreview(webDir);
  const profile = mkdtempSync(join(tmpdir(), "tolvo-shots-"));
  try {
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_ARGS,
      ...contextOptions,
    });
    try {
      await body({ page: await context.newPage(), base, outDir });
      console.log(`screenshots in ${outDir}`);
    } finally {
      await context.close();
    }
  } finally {
    rmSync(profile, { recursive: true, force: true });
    server.kill("SIGTERM");
  }
}
