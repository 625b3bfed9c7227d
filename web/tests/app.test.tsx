// The root inside the shell (a fake window.tolvo): start steps, routing and
// sign-in results. Fresh modules per test, since the subscribers start once
// per page load.
import { describe, expect, it, vi } from "vitest";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, useLocation } from "react-router";
import { installFakeShell } from "./fake_shell";
import { profile, put, resume } from "./fixtures";
import { render, screen } from "./render";

function PathProbe() {
  return <output data-testid="path">{useLocation().pathname}</output>;
}

async function renderApp(path: string) {
  const fake = installFakeShell();
  vi.resetModules();
  const { App } = await import("../src/App");
  render(
    <MemoryRouter initialEntries={[path]}>
      <App />
      <PathProbe />
    </MemoryRouter>,
  );
  await vi.waitFor(() => expect(fake.listenerCount("auth://token")).toBe(1));
  return fake;
}

const path = () => screen.getByTestId("path").textContent;

function onboard() {
  put("varnel.profiles", [profile("p_1")]);
  put("varnel.resume.p_1", resume("cv"));
}

describe("routing", () => {
  it.each([
    ["/", false, "/onboarding"],
    ["/agent", false, "/onboarding"],
    ["/stats", false, "/onboarding"],
    ["/", true, "/agent"],
    ["/dashboard", true, "/agent"],
    ["/nowhere", true, "/agent"],
    ["/onboarding", true, "/onboarding"],
    ["/settings", true, "/settings"],
  ])("%s with onboarded=%s lands on %s", async (start, onboarded, end) => {
    if (onboarded) onboard();
    await renderApp(start);
    expect(path()).toBe(end);
  });
});

describe("start address", () => {
  it.each([
    ["/", false],
    ["/index.html", false],
    ["/", true],
    ["/index.html", true],
  ])("%s with onboarded=%s: the page starts where the routes lead", async (start, onboarded) => {
    if (onboarded) onboard();
    await renderApp(start);
    const { startPath } = await import("../src/App");
    expect(startPath(start, onboarded)).toBe(path());
    expect(startPath("/stats", onboarded)).toBeUndefined();
  });
});

describe("start", () => {
  it("subscribes once to agent events, sign-in results and tokens, however often the user moves", async () => {
    onboard();
    put("tolvo.theme", "light");
    const fake = await renderApp("/agent");
    const user = userEvent.setup();
    await user.click(screen.getByRole("link", { name: "Лента" }));
    await user.click(screen.getByRole("link", { name: "Статистика" }));
    expect(path()).toBe("/stats");
    await fake.settle();
    const events = ["agent://event", "auth://success", "auth://token"];
    // The sync and the statistics share one listener of agent events.
    expect(events.map(fake.listenerCount)).toEqual([1, 1, 1]);
    expect(events.map(fake.registrations)).toEqual([1, 1, 1]);
    expect(document.documentElement.dataset.theme).toBe("light");
  });

  it("a sign-in token stores the session and leads to /agent, and back to onboarding without a profile", async () => {
    const fake = await renderApp("/onboarding");
    fake.emit("auth://token", { token: "tok", email: "olga@mail.ru", url: "tolvo://auth?token=tok" });
    await vi.waitFor(() => expect(path()).toBe("/onboarding"));
    expect(JSON.parse(window.localStorage.getItem("varnel.session")!)).toMatchObject({ token: "tok", name: "olga" });
    onboard();
    // Another account's link replaces the signed-in one only when the user agrees.
    const asked: string[] = [];
    let agree = false;
    vi.stubGlobal("confirm", (text: string) => (asked.push(text), Promise.resolve(agree)));
    fake.emit("auth://token", { token: "tok2", email: "ivan@mail.ru" });
    await vi.waitFor(() => expect(asked).toEqual(["Войти как ivan@mail.ru?"]));
    await fake.settle();
    expect(JSON.parse(window.localStorage.getItem("varnel.session")!)).toMatchObject({ token: "tok" });
    // The same account again needs no question.
    fake.emit("auth://token", { token: "tok", email: "olga@mail.ru" });
    await vi.waitFor(() => expect(path()).toBe("/agent"));
    expect(asked).toHaveLength(1);
    agree = true;
    fake.emit("auth://token", { token: "tok2", email: "ivan@mail.ru" });
    await vi.waitFor(() =>
      expect(JSON.parse(window.localStorage.getItem("varnel.session")!)).toMatchObject({ token: "tok2" }),
    );
    expect(asked).toHaveLength(2);
  });

  it("an agent event reaches the store through the page-wide sync", async () => {
    const fake = await renderApp("/onboarding");
    await fake.settle();
    fake.emit("agent://event", { type: "send", vacancy: "v", at: "2026-01-01T00:00:00Z" });
    await vi.waitFor(() => expect(JSON.parse(window.localStorage.getItem("tolvo.dailySent")!).count).toBe(1));
    await vi.waitFor(() => expect(JSON.parse(window.localStorage.getItem("tolvo.stats")!)).toHaveLength(1));
  });
});
