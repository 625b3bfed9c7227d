// The main window under a window manager that does not composite (Openbox): GTK draws the
// window's resize edges as a frame around the page. The frame takes the page's own edge
// colour in either theme, and a drag on it still resizes the window.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { click, mainWindowGeometry, openWith, removeHome, startApp } from "./harness.mjs";

const x = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

const ONBOARDED = {
  "varnel.profiles": JSON.stringify([
    { id: "p_1", name: "iOS", role: "iOS Engineer", cities: ["Москва"], blacklist: [] },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({ text: "Swift", uploadedAt: "2026-01-01T00:00:00.000Z" }),
  "varnel.platforms": JSON.stringify([{ id: "hh.ru", label: "hh.ru", status: "connected" }]),
  "tolvo.theme": "light",
};

// The colour the screen shows at a point, as #rrggbb.
const screenPixel = (px, py) => {
  const txt = execFileSync("import", ["-window", "root", "-crop", `1x1+${px}+${py}`, "-depth", "8", "txt:-"], {
    encoding: "utf8",
  });
  return /#[0-9A-F]{6}/i.exec(txt)[0].toLowerCase();
};

// Across its left and top edges (GTK's own frame has a light line inside a darker one),
// outside the page.
const frame = () => {
  const g = mainWindowGeometry();
  const across = [0, 2, 4];
  return [
    ...across.map((d) => screenPixel(g.x + d, g.y + Math.floor(g.height / 2))),
    ...across.map((d) => screenPixel(g.x + Math.floor(g.width / 2), g.y + d)),
  ];
};

async function frameIs(driver, color, why) {
  let seen;
  await driver.wait(
    async () => (seen = frame()).every((c) => c === color),
    10000,
    () => `${why}: ${seen}`,
  );
}

// Openbox on the tests' display, managing windows once this resolves.
async function startOpenbox() {
  const home = mkdtempSync(path.join(os.tmpdir(), "tolvo-openbox-"));
  const wm = spawn("openbox", ["--sm-disable"], { env: { ...process.env, HOME: home }, stdio: "ignore" });
  const stop = () => {
    wm.kill();
    removeHome(home);
  };
  const ready = () =>
    /window id/.test(execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" }));
  for (let i = 0; !ready(); i++) {
    if (i === 100 || wm.exitCode !== null) {
      stop();
      throw new Error("Openbox did not start");
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return stop;
}

test("without a compositor the frame takes the page's colour in both themes and still resizes the window", async () => {
  const stopOpenbox = await startOpenbox();
  const app = await startApp().catch((e) => {
    stopOpenbox();
    throw e;
  });
  try {
    const { driver } = app;
    await openWith(driver, ONBOARDED, "app://localhost/settings");
    await driver.wait(async () => (await driver.findElements(By.xpath("//button[.='Светлая']"))).length > 0, 15000);
    await frameIs(driver, "#ffffff", "the light page's frame");

    await click(driver, "button", "Тёмная");
    await frameIs(driver, "#0a0a0c", "the dark page's frame");
    const inner = () => driver.executeScript("return window.innerHeight");
    const before = { window: mainWindowGeometry(), page: await inner() };

    // The bottom edge, dragged 100 pixels up.
    const g = before.window;
    const atX = g.x + Math.floor(g.width / 2);
    x("mousemove", String(atX), String(g.y + g.height - 10), "sleep", "0.2");
    x("mousemove", String(atX), String(g.y + g.height - 2), "sleep", "0.3", "mousedown", "1", "sleep", "0.3");
    x("mousemove", String(atX), String(g.y + g.height - 50), "sleep", "0.2");
    x("mousemove", String(atX), String(g.y + g.height - 102), "sleep", "0.3", "mouseup", "1");
    await driver.wait(async () => (await inner()) === before.page - 100, 10000, "the page did not get 100 px shorter");
    assert.equal(mainWindowGeometry().height, g.height - 100);
    await frameIs(driver, "#0a0a0c", "the resized window's frame");
  } finally {
    await app.stop();
    stopOpenbox();
  }
});
