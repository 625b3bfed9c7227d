// The settings screen in the real app: the native probe finds fake LM Studio
// and Ollama servers on 127.0.0.1, the chosen model becomes the engine, and
// the next agent start hands it to a stand-in agent. Without any server the
// screen says so and keeps working; logout wipes the store.
// TOLVO_SHOTS=dir keeps a screenshot of the screen without servers there (taken
// early: later in a session WebKitWebDriver's screenshot does not come back here).
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { By } from "selenium-webdriver";
import { answerQuestion, openWith, startApp } from "./harness.mjs";

const shotsDir = process.env.TOLVO_SHOTS;

// A model server that answers its model list and closes, as LM Studio and Ollama do for HTTP/1.0.
const modelServer = (listPath, reply) =>
  new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      if (req.url !== listPath) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify(reply));
    });
    server.listen(0, "127.0.0.1", () => resolve(server));
  });

const ONBOARDED = {
  "varnel.profiles": JSON.stringify([
    { id: "p_1", name: "iOS Senior", role: "iOS Engineer", cities: ["Москва"], remoteOk: true, blacklist: [] },
  ]),
  "varnel.profile.active": "p_1",
  "varnel.resume.p_1": JSON.stringify({ text: "Swift, SwiftUI", uploadedAt: "2026-01-01T00:00:00.000Z" }),
  "varnel.platforms": JSON.stringify([{ id: "hh.ru", label: "hh.ru", status: "connected" }]),
  "varnel.session": JSON.stringify({ email: "ivan@mail.ru", name: "Иван Петров", token: "tok", createdAt: 1 }),
};

let lmStudio;
let ollama;
let standIn;

before(async () => {
  lmStudio = await modelServer("/v1/models", {
    object: "list",
    data: [
      { id: "qwen3-8b", object: "model" },
      { id: "text-embedding-nomic-embed-text-v1.5", object: "model" },
      { id: "openai/gpt-oss-20b", object: "model" },
    ],
  });
  ollama = await modelServer("/api/tags", {
    models: [
      { name: "llama3.3:latest", model: "llama3.3:latest", size: 1 },
      { name: "nomic-embed-text:latest", model: "nomic-embed-text:latest", size: 1 },
      { name: "whisper-small", model: "whisper-small", size: 1 },
    ],
  });
  // The agent is started as "<runtime> dist/index.js"; this runtime keeps its input instead.
  standIn = mkdtempSync(path.join(os.tmpdir(), "tolvo-standin-"));
  writeFileSync(path.join(standIn, "node"), `#!/bin/sh\nexec cat > "${standIn}/input.log"\n`);
  chmodSync(path.join(standIn, "node"), 0o755);
});

after(() => {
  lmStudio?.close();
  ollama?.close();
  rmSync(standIn, { recursive: true, force: true });
});

const port = (server) => server.address().port;
const bodyText = (driver) => driver.executeScript("return document.body.innerText");
const store = (driver, key) => driver.executeScript("return localStorage.getItem(arguments[0])", key);

async function waitForText(driver, text) {
  await driver.wait(async () => (await bodyText(driver)).includes(text), 15000, `no "${text}" on the page`);
}

async function button(driver, text) {
  const xpath = `//button[normalize-space(.)=${JSON.stringify(text)}]`;
  await driver.wait(async () => (await driver.findElements(By.xpath(xpath))).length > 0, 15000, `no button "${text}"`);
  return driver.findElement(By.xpath(xpath));
}

const click = async (driver, text) => (await button(driver, text)).click();

const modelButtons = (driver) =>
  driver.executeScript(
    `const list = document.querySelector('ul[aria-label="Модели"]');
     return list ? [...list.querySelectorAll("button")].map((b) => b.textContent) : [];`,
  );

async function field(driver, label) {
  return driver.findElement(By.xpath(`//label[span[normalize-space(.)=${JSON.stringify(label)}]]//input`));
}

async function shot(driver, name) {
  if (!shotsDir) return;
  mkdirSync(shotsDir, { recursive: true });
  writeFileSync(path.join(shotsDir, `${name}.png`), await driver.takeScreenshot(), "base64");
}

async function openSettings(driver, records) {
  await openWith(driver, records, "app://localhost/agent");
  const account = By.css('button[title="Настройки и аккаунт"]');
  await driver.wait(async () => (await driver.findElements(account)).length > 0, 15000, "no account button");
  await driver.findElement(account).click();
  await waitForText(driver, "Настройки");
  await click(driver, "Локальная модель · $0 за токены");
}

test("local chat models are listed, the one chosen becomes the engine, and the agent starts with it", async () => {
  const app = await startApp({ env: { VARNEL_NODE_PATH: path.join(standIn, "node") } });
  const { driver } = app;
  try {
    const lm = `http://127.0.0.1:${port(lmStudio)}`;
    const ol = `http://127.0.0.1:${port(ollama)}`;
    await openSettings(driver, {
      ...ONBOARDED,
      "varnel.engine": JSON.stringify({ providerId: "lmstudio_local", baseUrl: lm, model: "none-yet" }),
    });
    await waitForText(driver, "LM Studio запущен · 3 моделей");
    assert.deepEqual(await modelButtons(driver), ["qwen3-8b", "openai/gpt-oss-20b"]);
    await click(driver, "qwen3-8b");
    assert.equal(await store(driver, "varnel.engine"), JSON.stringify({ providerId: "lmstudio_local", baseUrl: lm, model: "qwen3-8b" }));

    // Ollama at the address typed, found on the next refresh.
    await click(driver, "Ollama");
    await click(driver, "Подключение");
    const address = await field(driver, "Base URL");
    await driver.executeScript("arguments[0].select()", address);
    await address.sendKeys(ol);
    await (await button(driver, "Обновить")).click();
    await waitForText(driver, "Ollama запущен · 3 моделей");
    assert.deepEqual(await modelButtons(driver), ["llama3.3:latest"]);
    await click(driver, "llama3.3:latest");
    const engine = { providerId: "ollama_local", baseUrl: ol, model: "llama3.3:latest" };
    assert.equal(await store(driver, "varnel.engine"), JSON.stringify(engine));

    await driver.findElement(By.xpath("//a[contains(., 'К агенту')]")).click();
    await click(driver, "Запустить (тестовый режим)");
    const log = path.join(standIn, "input.log");
    await driver.wait(async () => existsSync(log) && readFileSync(log, "utf8").includes("\n"), 15000, "no start line");
    const start = JSON.parse(readFileSync(log, "utf8").split("\n")[0]);
    assert.equal(start.kind, "start");
    assert.deepEqual(start.engine, engine);
    // The agent goes before the app does.
    await click(driver, "❚❚ Пауза");
    await driver.wait(async () => (await bodyText(driver)).includes("На паузе"), 15000, "not paused");
  } finally {
    await app.stop();
  }
});

test("with no server and no backend the screen says so and keeps working; logout wipes the store", async () => {
  // With its accessibility bridge on, for the logout question's buttons.
  const app = await startApp({ env: { NO_AT_BRIDGE: undefined } });
  const { driver } = app;
  try {
    // Ports that were just in use and are closed now: nothing answers there.
    const closed = http.createServer();
    await new Promise((r) => closed.listen(0, "127.0.0.1", r));
    const nowhere = `http://127.0.0.1:${port(closed)}`;
    await new Promise((r) => closed.close(r));
    await openSettings(driver, {
      ...ONBOARDED,
      "varnel.engine": JSON.stringify({ providerId: "lmstudio_local", baseUrl: nowhere, model: "qwen3-8b" }),
      "tolvo.theme": "light",
    });
    await waitForText(driver, "LM Studio не отвечает");
    await waitForText(driver, "Сервер не отвечает или нет загруженных моделей.");
    const cloud = await driver.findElement(By.xpath("//button[contains(., 'Tolvo Cloud')]"));
    assert.equal(await cloud.isEnabled(), false);
    assert.match(await cloud.getText(), /Cloud-трек требует ANTHROPIC_API_KEY на сервере/);
    await shot(driver, "settings-app-nothing-light");

    await click(driver, "Ollama");
    await waitForText(driver, "Ollama не отвечает");
    await click(driver, "Тёмная");
    assert.equal(await driver.executeScript("return document.documentElement.dataset.theme"), "dark");

    // "Выйти" asks the frame's question first; "Отмена" keeps everything.
    const before = await driver.executeScript("return Object.keys(localStorage).sort()");
    await click(driver, "Выйти");
    await answerQuestion(app, false);
    await driver.sleep(300);
    assert.ok((await driver.getCurrentUrl()).endsWith("/settings"));
    assert.deepEqual(await driver.executeScript("return Object.keys(localStorage).sort()"), before);
    await click(driver, "Выйти");
    await answerQuestion(app, true);
    await driver.wait(async () => (await driver.getCurrentUrl()).endsWith("/onboarding"), 15000, "not on onboarding");
    const left = await driver.executeScript("return Object.keys(localStorage).sort()");
    assert.deepEqual(left, ["tolvo.theme"]);
    assert.equal(await store(driver, "tolvo.theme"), "dark");
  } finally {
    await app.stop();
  }
});
