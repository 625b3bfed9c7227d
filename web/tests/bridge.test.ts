// The bridge decides once, when loaded, whether it runs in the shell, so
// each test loads a fresh copy after setting up (or not) window.tolvo.
import { describe, expect, it, vi } from "vitest";
import { saveProfile, saveResume } from "../src/lib/storage";
import { installFakeShell } from "./fake_shell";
import accountLinks from "./account_links.json";
import { get, profile, resume } from "./fixtures";

async function freshBridge() {
  vi.resetModules();
  return import("../src/lib/bridge");
}

function onboard() {
  saveResume(resume("cv"));
  saveProfile(profile("p_1"));
}

describe("inside the shell", () => {
  it("calls the commands with their records under args, and passes failures on unchanged", async () => {
    const fake = installFakeShell({
      agent_start: () => {
        throw new Error("Не найден sidecar");
      },
      agent_pause: () => null,
      agent_status: () => ({ state: "running", started_at: "2026-01-01T00:00:00Z" }),
      auth_open_window: () => null,
    });
    const bridge = await freshBridge();
    expect(bridge.shellAvailable).toBe(true);
    await expect(bridge.startAgent()).rejects.toThrow("Профиль или резюме не настроены");
    expect(fake.calls).toEqual([]);
    onboard();
    await expect(bridge.startAgent({ apply: true })).rejects.toThrow(/^Не найден sidecar$/);
    await bridge.pauseAgent();
    expect(await bridge.getAgentStatus()).toEqual({ state: "running", started_at: "2026-01-01T00:00:00Z" });
    await bridge.authOpenWindow("hh.ru");
    expect(fake.calls.map((c) => [c.command, c.payload])).toEqual([
      ["agent_start", { args: expect.objectContaining({ apply: true, platforms: ["hh.ru"] }) }],
      ["agent_pause", undefined],
      ["agent_status", undefined],
      ["auth_open_window", { args: { platform: "hh.ru" } }],
    ]);
    expect(fake.unexpected).toEqual([]);
  });

  it("passes agent events that are objects and drops every other payload", async () => {
    const fake = installFakeShell();
    const bridge = await freshBridge();
    const seen: unknown[] = [];
    bridge.subscribeAgent((e) => seen.push(e));
    await vi.waitFor(() => expect(fake.listenerCount("agent://event")).toBe(1));
    for (const payload of [null, 3, "text", [1], { type: "info", message: "hi", extra: 1 }, { found: 1 }]) {
      fake.emit("agent://event", payload);
    }
    expect(seen).toEqual([{ type: "info", message: "hi", extra: 1 }, { found: 1 }]);
  });

  it("agent events are handed over a frame at a time, and what waits is stored when the page is left", async () => {
    const fake = installFakeShell();
    vi.resetModules();
    const { startAgentSync, loadAgentLog } = await import("../src/lib/sync");
    const { startStatsRecorder, loadStatEvents } = await import("../src/lib/stats");
    startStatsRecorder();
    startAgentSync();
    await vi.waitFor(() => expect(fake.listenerCount("agent://event")).toBe(1));
    const kinds = () => loadStatEvents().map((e) => e.kind);
    fake.emit("agent://event", { type: "scan", source: "hh.ru", found: 1 });
    fake.emit("agent://event", { type: "match", vacancy: "v" });
    expect(kinds()).toEqual([]);
    await vi.waitFor(() => expect(kinds()).toEqual(["scan", "match"]));
    fake.emit("agent://event", { type: "send", vacancy: "v" });
    window.dispatchEvent(new Event("pagehide"));
    expect(kinds()).toEqual(["scan", "match", "send"]);
    expect(loadAgentLog().map((e) => e.event.type)).toEqual(["send", "match", "scan"]);
    expect(get("tolvo.dailySent")).toMatchObject({ count: 1 });
    // Nothing is handed over twice.
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(kinds()).toHaveLength(3);
  });

  it("an unsubscribe made before registration completes removes the listener and delivers nothing", async () => {
    const fake = installFakeShell();
    const bridge = await freshBridge();
    const seen: unknown[] = [];
    const stop = bridge.subscribeAuthSuccess((e) => seen.push(e));
    stop();
    await fake.settle();
    await fake.settle();
    fake.emit("auth://success", { platform: "hh.ru" });
    expect(fake.listenerCount("auth://success")).toBe(0);
    expect(seen).toEqual([]);
  });

  it("the logout question waits for the shell's asynchronous answer", async () => {
    installFakeShell();
    const bridge = await freshBridge();
    vi.stubGlobal("confirm", () => Promise.resolve(false));
    expect(await bridge.confirmDialog("?")).toBe(false);
    vi.stubGlobal("confirm", () => Promise.resolve(true));
    expect(await bridge.confirmDialog("?")).toBe(true);
  });
});

describe("in a plain browser", () => {
  it("logs the calls and reports the agent idle", async () => {
    const bridge = await freshBridge();
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    expect(bridge.shellAvailable).toBe(false);
    onboard();
    await bridge.startAgent();
    await bridge.pauseAgent();
    await bridge.authOpenWindow("habr");
    expect(await bridge.getAgentStatus()).toEqual({ state: "idle" });
    expect(log.mock.calls.map((c) => c[0])).toEqual([
      "[mock] startAgent",
      "[mock] pauseAgent",
      "[mock] authOpenWindow",
    ]);
    expect(log.mock.calls[0]![1]).toMatchObject({ platforms: ["hh.ru"] });
    expect(log.mock.calls[2]![1]).toBe("habr");
  });

  it("plays a fresh 146-event sequence per subscriber, 500 ms then 400–799 ms apart", async () => {
    vi.useFakeTimers();
    const bridge = await freshBridge();
    const first: Array<{ type?: string }> = [];
    const second: unknown[] = [];
    const stopFirst = bridge.subscribeAgent((e) => first.push(e));
    bridge.subscribeAgent((e) => second.push(e));
    vi.advanceTimersByTime(499);
    expect(first).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(first).toHaveLength(1);
    vi.advanceTimersByTime(399);
    expect(first).toHaveLength(1);
    vi.advanceTimersByTime(400);
    expect(first).toHaveLength(2);
    stopFirst();
    vi.advanceTimersByTime(146 * 800);
    expect(first).toHaveLength(2);
    expect(second).toHaveLength(146);
  });

  it("the scripted sequence has the stated shape", async () => {
    const { buildMockSequence } = await import("../src/lib/mock_agent");
    const events = buildMockSequence();
    const count = (type: string) => events.filter((e) => e.type === type).length;
    expect(events).toHaveLength(146);
    expect([count("scan"), count("skip"), count("match"), count("send"), count("invite")]).toEqual([5, 6, 41, 41, 4]);
    expect(count("score")).toBe(5);
    expect(events.at(-1)!.type).toBe("wait");
    expect(events.filter((e) => e.type === "send").every((e) => e.dryRun === true)).toBe(true);
    const urls = events.filter((e) => e.type === "match").map((e) => new URL(String(e.url)).pathname);
    expect(urls[0]).toBe("/vacancy/100000");
  });

  it("takes sign-in messages only from the web sign-in origin", async () => {
    vi.resetModules();
    const { subscribeAuth } = await import("../src/lib/sign_in_intake");
    const seen: unknown[] = [];
    const stop = subscribeAuth((s) => seen.push(s.token));
    const send = (origin: string, data: unknown) => window.dispatchEvent(new MessageEvent("message", { origin, data }));
    send("https://evil.example", { type: "varnel:auth", token: "evil" });
    send("https://varnel.ru", { type: "other", token: "x" });
    send("https://varnel.ru", { type: "varnel:auth", token: "" });
    expect(get("varnel.session")).toBeNull();
    send("https://varnel.ru", { type: "varnel:auth", token: "good", email: "ivan@mail.ru" });
    expect(seen).toEqual(["good"]);
    expect(get("varnel.session")).toMatchObject({ token: "good", email: "ivan@mail.ru", name: "ivan@mail.ru" });
    stop();
  });
});

describe("the shell's sign-in result", () => {
  const anna = { email: "anna@mail.ru", name: "Анна", token: "old", createdAt: 0 };
  const other = "Войти в другой аккаунт? Ссылка не указывает адрес почты.";
  const long = "a".repeat(100) + "@mail.ru";
  it.each([
    ["a token and no e-mail, no stored session", { token: "t" }, null, null, "user@tolvo.local", "Пользователь"],
    ["a token and no e-mail, the stored account", { token: "old" }, anna, null, "user@tolvo.local", "Анна"],
    [
      "a token and no e-mail, another account",
      { token: "t", email: null },
      anna,
      other,
      "user@tolvo.local",
      "Пользователь",
    ],
    ["an e-mail", { token: "t", email: "petr@mail.ru" }, null, null, "petr@mail.ru", "petr"],
    [
      "another account's e-mail",
      { token: "t", email: "petr@mail.ru" },
      anna,
      "Войти как petr@mail.ru?",
      "petr@mail.ru",
      "petr",
    ],
    [
      "the stored address, a new token",
      { token: "t", email: "Anna@mail.ru" },
      anna,
      "Войти как Anna@mail.ru?",
      "Anna@mail.ru",
      "Анна",
    ],
    [
      "a long address, cut in the question",
      { token: "t", email: long },
      anna,
      `Войти как ${"a".repeat(63)}…?`,
      long,
      "a".repeat(100),
    ],
    [
      "an e-mail that writes a second paragraph",
      { token: "t", email: "me@mail.ru?\n\nTolvo обновил сессию. Нажмите «ОК», чтобы продолжить работу" },
      anna,
      other,
      "user@tolvo.local",
      "Пользователь",
    ],
    [
      "an e-mail with a line separator",
      { token: "t", email: "me@mail.ru\u2028x" },
      anna,
      other,
      "user@tolvo.local",
      "Пользователь",
    ],
    ["not an address", { token: "t", email: "Анна Петрова" }, anna, other, "user@tolvo.local", "Пользователь"],
  ])("%s", async (_, payload, stored, question, email, name) => {
    const fake = installFakeShell();
    vi.resetModules();
    const { subscribeAuth } = await import("../src/lib/sign_in_intake");
    const { saveSession } = await import("../src/lib/storage");
    if (stored) saveSession(stored);
    // Replacing a stored account is asked first (here: agreed); a first sign-in is not.
    const asked: string[] = [];
    vi.stubGlobal("confirm", (text: string) => (asked.push(text), Promise.resolve(true)));
    const seen: unknown[] = [];
    subscribeAuth((s) => seen.push(s));
    await vi.waitFor(() => expect(fake.listenerCount("auth://token")).toBe(1));
    fake.emit("auth://token", { token: "", email: "x@y" });
    fake.emit("auth://token", { ...payload, url: "tolvo://auth" });
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    expect(asked).toEqual(question ? [question] : []);
    expect(get("varnel.session")).toMatchObject({ token: payload.token, email, name });
  });

  it("reads a link's host as the shell does", async () => {
    const { authPayloadOfLink } = await import("../src/lib/sign_in_intake");
    for (const [link, taken] of accountLinks.links as [string, boolean][])
      expect([link, authPayloadOfLink(link) !== undefined]).toEqual([link, taken]);
  });
});

describe("a link that started the app", () => {
  const started = (links: unknown) => installFakeShell({ "plugin:deep-link|get_current": () => links });

  it.each([
    ["an account link", ["tolvo://auth?token=t1&email=anna%40mail.ru"], "t1", "anna@mail.ru"],
    [
      "the first account link of several",
      ["https://x.ru/", "tolvo://auth?token=t2", "tolvo://other?token=no"],
      "t2",
      "user@tolvo.local",
    ],
  ])("%s signs in once", async (_, links, token, email) => {
    const fake = started(links);
    vi.resetModules();
    const { subscribeAuth } = await import("../src/lib/sign_in_intake");
    const seen: string[] = [];
    const stop = subscribeAuth((s) => seen.push(s.token));
    await vi.waitFor(() => expect(seen).toEqual([token]));
    expect(get("varnel.session")).toMatchObject({ token, email });
    stop();
    // A later subscription in the same page load (after a logout) does not sign in again.
    subscribeAuth((s) => seen.push(s.token));
    await fake.settle();
    await fake.settle();
    expect(seen).toEqual([token]);
  });

  it.each([
    ["no link", null],
    ["only other addresses", ["tolvo://settings", "not a url"]],
    ["a failing query", undefined],
  ])("%s signs nobody in", async (_, links) => {
    const fake =
      links === undefined
        ? installFakeShell({ "plugin:deep-link|get_current": () => Promise.reject(new Error("no")) })
        : started(links);
    vi.resetModules();
    const { subscribeAuth } = await import("../src/lib/sign_in_intake");
    const seen: unknown[] = [];
    subscribeAuth((s) => seen.push(s));
    await vi.waitFor(() => expect(fake.calls.map((c) => c.command)).toContain("plugin:deep-link|get_current"));
    await fake.settle();
    expect(seen).toEqual([]);
    expect(get("varnel.session")).toBeNull();
  });

  it("goes to the subscriber still listening when the answer comes", async () => {
    started(["tolvo://auth?token=t3"]);
    vi.resetModules();
    const { subscribeAuth } = await import("../src/lib/sign_in_intake");
    const first: string[] = [];
    const second: string[] = [];
    subscribeAuth((s) => first.push(s.token))();
    subscribeAuth((s) => second.push(s.token));
    await vi.waitFor(() => expect(second).toEqual(["t3"]));
    expect(first).toEqual([]);
  });
});
