import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { startApp } from "./harness.mjs";

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web/dist");
const builtFiles = () => [
  "/index.html",
  ...readdirSync(path.join(dist, "assets")).map((f) => `/assets/${f}`),
];

test("the built page loads its own files under the policy and draws", async () => {
  const app = await startApp();
  try {
    const { driver } = app;
    const files = builtFiles();
    // The résumé readers (PDF with its worker, DOCX) stand beside the 17 and load only on demand.
    const readers = files.filter((p) => /^\/assets\/(pdf_text|docx_text|pdf\.worker\.min)-/.test(p));
    assert.equal(files.length - readers.length, 17);
    const served = await driver.executeScript(
      `return Promise.all(arguments[0].map(async (p) => {
         const r = await fetch(p);
         return [p, r.status, r.headers.get("content-type"), r.headers.get("content-security-policy")];
       }));`,
      files,
    );
    for (const [p, status, type, policy] of served) {
      assert.equal(status, 200, p);
      assert.ok(type && type !== "application/octet-stream", `${p}: ${type}`);
      assert.match(policy, /^default-src 'self'; style-src /, p);
    }
    // What the page itself loaded and applied: its script, stylesheet, logo and fonts.
    await driver.wait(async () => (await driver.executeScript("return document.fonts.status")) === "loaded", 10000);
    const used = await driver.executeScript(`return {
      scripts: [...document.scripts].map((s) => new URL(s.src).pathname),
      sheets: [...document.styleSheets].map((s) => [new URL(s.href).pathname, s.cssRules.length]),
      fonts: [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family + " " + f.weight),
      foreign: [...document.querySelectorAll("script[src], link[href], img[src]")]
        .map((e) => e.src || e.href).filter((u) => !u.startsWith("app://localhost/")),
    }`);
    assert.ok(used.scripts.some((p) => /^\/assets\/index-[\w-]{8}\.js$/.test(p)), JSON.stringify(used));
    assert.ok(used.sheets.some(([p, n]) => /^\/assets\/index-[\w-]{8}\.css$/.test(p) && n > 0), JSON.stringify(used));
    assert.ok(used.fonts.some((f) => /Manrope/.test(f)), JSON.stringify(used));
    assert.deepEqual(used.foreign, []);
    // A new user lands on the onboarding; the page has drawn, not a white window.
    const drawn = await driver.executeScript(
      "return { path: location.pathname, nodes: document.querySelectorAll('#root *').length, text: document.body.innerText.trim().length }",
    );
    assert.ok(drawn.nodes > 0 && drawn.text > 0, JSON.stringify(drawn));
  } finally {
    await app.stop();
  }
});
