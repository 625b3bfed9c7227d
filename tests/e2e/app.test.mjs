import assert from "node:assert/strict";
import { test } from "node:test";
import { invoke, startApp } from "./harness.mjs";

test("the app's own window answers a command through the page bridge", async () => {
  const app = await startApp();
  try {
    const { driver } = app;
    assert.equal(await driver.executeScript("return location.origin"), "app://localhost");
    assert.equal(await driver.executeScript("return typeof window.tolvo.invoke"), "function");
    const status = await invoke(driver, "agent_status");
    assert.ok("ok" in status || "error" in status, JSON.stringify(status));
    assert.ok(!("error" in status) || !/not found|refused/.test(status.error), JSON.stringify(status));
  } finally {
    await app.stop();
  }
});
