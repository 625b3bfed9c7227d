// A tolvo: link opened the way the desktop opens one reaches the running app: the program
// is installed into a fresh prefix for a fresh home (where the handler is registered, never
// in the real user's), started from there, and `xdg-open` starts it a second time with the
// link, which hands the link to the running one; its page takes it as the account sign-in.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import {
  answerQuestion,
  appBinary,
  openLink,
  openWith,
  questionTexts,
  startApp,
  visibleWindows,
} from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const onPath = (name) => (process.env.PATH ?? "").split(":").some((dir) => dir && existsSync(path.join(dir, name)));
const skip = !process.env.DBUS_SESSION_BUS_ADDRESS
  ? "no session bus"
  : !onPath("xdg-open")
    ? "xdg-open is not installed"
    : false;

const readOrNull = (file) => (existsSync(file) ? readFileSync(file, "utf8") : null);

// Ends with the child; a child still running at the limit is killed with its group.
const run = (command, args, env, limitMs) =>
  new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ["ignore", "ignore", "pipe"], detached: true });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => {
      process.kill(-child.pid, "SIGKILL");
      reject(new Error(`${command} was still running after ${limitMs} ms: ${stderr}`));
    }, limitMs);
    child.once("error", reject);
    child.once("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, stderr });
    });
  });

test("a tolvo: link opened with xdg-open after installing reaches the running app", { skip }, async () => {
  const realList = path.join(process.env.XDG_CONFIG_HOME ?? path.join(os.homedir(), ".config"), "mimeapps.list");
  const realBefore = readOrNull(realList);
  const work = mkdtempSync(path.join(os.tmpdir(), "tolvo-deep-link-"));
  const prefix = path.join(work, "prefix");
  const home = path.join(work, "home");
  mkdirSync(home);
  const userEnv = {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local", "share"),
    XDG_DATA_DIRS: `${prefix}/share:/usr/share`,
  };
  // The caller's desktop settings stay out; no browser may stand in for a missing handler.
  const env = { ...process.env };
  for (const k of Object.keys(env)) if (k.startsWith("XDG_") || k.startsWith("KDE_")) delete env[k];
  delete env.TOLVO_NON_UNIQUE;
  Object.assign(env, userEnv, { BROWSER: "/bin/false" });

  let app;
  try {
    execFileSync(path.join(root, "scripts/install.sh"), ["", prefix], {
      env: { ...env, TOLVO_APP_DIR: path.dirname(appBinary) },
      stdio: ["ignore", "ignore", "inherit"],
    });
    assert.match(
      readFileSync(path.join(home, ".config", "mimeapps.list"), "utf8"),
      /^x-scheme-handler\/tolvo=ru\.varnel\.tolvo\.desktop$/m,
    );

    // Driven, and still the one instance on the bus, so the second start finds it.
    app = await startApp({
      binary: path.join(prefix, "bin", "tolvo"),
      home,
      env: { ...userEnv, TOLVO_AUTOMATION_UNIQUE: "1", TOLVO_NON_UNIQUE: undefined },
    });
    const { driver } = app;
    await driver.executeScript(
      "window.opened = []; return window.tolvo.listen('auth://token', (e) => window.opened.push(e.payload)).then(() => null);",
    );

    const link = "tolvo://auth?token=e2e+link%2F1&email=anna%40mail.ru";
    const opened = await run("xdg-open", [link], env, 30000);
    assert.equal(opened.code, 0, opened.stderr);

    await driver.wait(async () => (await driver.executeScript("return window.opened.length")) > 0, 20000);
    assert.deepEqual(await driver.executeScript("return window.opened"), [
      { email: "anna@mail.ru", token: "e2e link/1", url: link },
    ]);
    // The page keeps it as the account session.
    const session = await driver.wait(
      async () => JSON.parse((await driver.executeScript("return localStorage.getItem('varnel.session')")) ?? "null"),
      10000,
    );
    assert.equal(session.token, "e2e link/1");
    assert.equal(session.email, "anna@mail.ru");
    assert.equal(session.name, "anna");
  } finally {
    await app?.stop();
    execFileSync(path.join(root, "scripts/uninstall.sh"), ["", prefix], {
      env,
      stdio: ["ignore", "ignore", "inherit"],
    });
  }
  try {
    assert.doesNotMatch(readFileSync(path.join(home, ".config", "mimeapps.list"), "utf8"), /tolvo/);
    assert.equal(existsSync(path.join(prefix, "lib", "tolvo")), false);
    assert.equal(readOrNull(realList), realBefore, "the real user's registration changed");
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

// The desktop starts the program with the link as its argument when no copy runs; the
// link then comes before the page listens, and the page asks for it once it has loaded.
test("a tolvo: link that starts the app signs in once the page has loaded", async () => {
  const work = mkdtempSync(path.join(os.tmpdir(), "tolvo-cold-link-"));
  const link = "tolvo://auth?token=cold%2B1&email=olga%40mail.ru";
  const starter = path.join(work, "tolvo-with-link");
  writeFileSync(starter, `#!/bin/sh\nexec '${appBinary}' "$@" '${link}'\n`, { mode: 0o755 });
  const app = await startApp({ binary: starter });
  try {
    const { driver } = app;
    const session = await driver.wait(
      async () => JSON.parse((await driver.executeScript("return localStorage.getItem('varnel.session')")) ?? "null"),
      20000,
    );
    assert.deepEqual([session.token, session.email, session.name], ["cold+1", "olga@mail.ru", "olga"]);
  } finally {
    await app.stop();
    rmSync(work, { recursive: true, force: true });
  }
});

// Any local program can open an account link. The first sign-in takes it as it is; one that
// would replace the stored account asks the native question first, and only "ОК" takes it.
test("an account link that would replace the signed-in account asks first", { skip }, async () => {
  // Unique on the bus, so that a second start reaches it; with its accessibility bridge on.
  const app = await startApp({
    env: { TOLVO_AUTOMATION_UNIQUE: "1", TOLVO_NON_UNIQUE: undefined, NO_AT_BRIDGE: undefined },
  });
  const { driver } = app;
  const stored = async () =>
    JSON.parse((await driver.executeScript("return localStorage.getItem('varnel.session')")) ?? "null");
  try {
    await openWith(
      driver,
      {
        "varnel.profiles": JSON.stringify([
          { id: "p_1", name: "iOS", role: "iOS Engineer", cities: [], remoteOk: true, blacklist: [] },
        ]),
        "varnel.profile.active": "p_1",
        "varnel.resume.p_1": JSON.stringify({ text: "Swift", uploadedAt: "2026-01-01T00:00:00.000Z" }),
      },
      "app://localhost/feed",
    );

    // No stored session: signed in without a question.
    openLink(app, "tolvo://auth?token=first-1&email=ivan%40mail.ru");
    await driver.wait(async () => (await stored())?.token === "first-1", 20000, "the first link was not taken");
    assert.equal((await stored()).email, "ivan@mail.ru");
    assert.equal(visibleWindows().length, 1, "a question was shown for a first sign-in");
    await driver.wait(async () => (await driver.getCurrentUrl()).endsWith("/agent"), 15000, "not on the agent screen");
    const first = await stored();

    // Another account: the question names it; "Отмена" (Escape) keeps the stored session.
    await openWith(driver, {}, "app://localhost/feed");
    openLink(app, "tolvo://auth?token=other-2&email=olga%40mail.ru");
    assert.deepEqual(await questionTexts(app), ["Войти как olga@mail.ru?"]);
    await answerQuestion(app, false);
    // A link whose e-mail writes a second paragraph of its own gets a question that names no address.
    openLink(app, "tolvo://auth?token=crafted-4&email=me%40mail.ru%3F%0A%0ATolvo+обновил+сессию.+Нажмите+«ОК»");
    assert.deepEqual(await questionTexts(app), ["Войти в другой аккаунт? Ссылка не указывает адрес почты."]);
    await answerQuestion(app, false);
    // A later link's question comes after this answer was handled.
    openLink(app, "tolvo://auth?token=third-3&email=anna%40mail.ru");
    assert.deepEqual(await questionTexts(app), ["Войти как anna@mail.ru?"]);
    assert.deepEqual(await stored(), first);
    assert.ok((await driver.getCurrentUrl()).endsWith("/feed"));

    // A click on "ОК": that account is signed in.
    await answerQuestion(app, true);
    await driver.wait(async () => (await stored())?.token === "third-3", 20000, "the accepted link was not taken");
    assert.equal((await stored()).email, "anna@mail.ru");
    await driver.wait(async () => (await driver.getCurrentUrl()).endsWith("/agent"), 15000, "not on the agent screen");
    assert.equal(visibleWindows().length, 1);
  } finally {
    await app.stop();
  }
});
