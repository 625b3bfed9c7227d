// A reload in the middle of a flood of agent events, in the real app: the stand-in agent
// prints 1 000 events a second while the page reloads, and the statistics the page keeps
// must hold every event exactly once, in the agent's order (none lost between the old
// page's unload and the new page's listening, none recorded by both pages).
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const builtApp = process.env.TOLVO_APP_BIN ?? path.resolve(here, "../../build/app/tolvo");

// The app finds its agent beside its binary: a copy of the binary with the stand-in agent.
const appDir = mkdtempSync(path.join(os.tmpdir(), "tolvo-reload-"));
const agentDir = path.join(appDir, "sidecar", "dist");
mkdirSync(agentDir, { recursive: true });
copyFileSync(builtApp, path.join(appDir, "tolvo"));
copyFileSync(path.join(here, "fixtures", "flood_agent.cjs"), path.join(agentDir, "index.js"));
process.env.TOLVO_APP_BIN = path.join(appDir, "tolvo");
const { invoke, leaveBy, startApp } = await import("./harness.mjs");

const recorded = (driver) =>
  driver.executeScript("return JSON.parse(localStorage.getItem('tolvo.stats') ?? '[]').map((e) => e.vacancy)");

test("a reload during an event flood loses no event and records none twice", async () => {
  const app = await startApp({ env: { VARNEL_NODE_PATH: process.execPath } });
  try {
    const { driver } = app;
    const started = await invoke(driver, "agent_start", {
      args: { apiUrl: "http://127.0.0.1:9", resume: null, profile: null, platforms: ["hh.ru"] },
    });
    assert.deepEqual(started, { ok: null });
    const count = async () => (await recorded(driver)).length;
    await driver.wait(async () => (await count()) >= 300, 30000, "the flood did not reach the page");
    await leaveBy(driver, "location.reload()");
    // The flood goes on into the new page before the agent is told to end it.
    const after = await count();
    await driver.wait(async () => (await count()) >= after + 300, 30000, "the flood did not reach the new page");
    writeFileSync(path.join(agentDir, "stop"), "");
    await driver.wait(async () => (await recorded(driver)).at(-1) === "end", 30000, "the last event was not recorded");

    const got = await recorded(driver);
    const expected = Array.from({ length: got.length - 1 }, (_, n) => `v${n}`).concat("end");
    const wrong = got.findIndex((v, i) => v !== expected[i]);
    assert.equal(wrong, -1, `entry ${wrong} is ${got[wrong]}, not ${expected[wrong]} (of ${got.length})`);
    const last = await driver.executeScript("return JSON.parse(localStorage.getItem('tolvo.lastEvent'))");
    assert.equal(last.count, got.length - 1);
  } finally {
    await app.stop();
  }
});
