// The live feed inside a fake shell: the agent status decides the empty
// state, the stored log fills the rows, filters and counters.
import { describe, expect, it, vi } from "vitest";
import userEvent from "@testing-library/user-event";
import { emitPageEvent } from "../src/lib/page_events";
import type { AgentLogEntry } from "../src/lib/sync";
import type { AgentEvent } from "../src/lib/types";
import { installFakeShell } from "./fake_shell";
import { put } from "./fixtures";
import { renderAt, Route, screen, within } from "./render";

let state = "idle";

async function openFeed() {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  const fake = installFakeShell({
    agent_status: () => {
      if (state === "fail") throw new Error("status failed");
      return state === "running" ? { state, started_at: "x" } : { state };
    },
  });
  vi.resetModules();
  const { default: Feed } = await import("../src/routes/Feed");
  const view = renderAt(
    "/feed",
    <>
      <Route path="/feed" element={<Feed />} />
      <Route path="/agent" element={<p>agent screen</p>} />
    </>,
  );
  await vi.waitFor(() => expect(fake.calls.length).toBe(1));
  return { fake, view };
}

function log(events: AgentEvent[]): AgentLogEntry[] {
  return events.map((event, i) => ({ id: `e${i}`, at: "2026-03-01T10:00:00.000Z", event }));
}

// Plain selectors: role queries over 200 rows are slow in jsdom.
const rows = () => [...document.querySelectorAll('ul[aria-label="События"] > li')];

// Whole screens under user-event: slow on a loaded machine, so a roomy limit.
describe("live feed", { timeout: 30_000 }, () => {
  it("shows the running state while the agent runs and the empty feed once it stops, and stops asking when left", async () => {
    state = "running";
    const { fake, view } = await openFeed();
    expect(await screen.findByText("Поиск идёт, ждём первых событий.")).toBeTruthy();
    state = "idle";
    await vi.advanceTimersByTimeAsync(5000);
    expect(await screen.findByText("Лента ещё пуста.")).toBeTruthy();
    expect(fake.calls.map((c) => c.command)).toEqual(["agent_status", "agent_status"]);
    view.unmount();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(fake.calls).toHaveLength(2);
    expect(fake.unexpected).toEqual([]);
  });

  it("asks nothing while the window is minimised and asks again as soon as it is seen", async () => {
    state = "running";
    const { fake, view } = await openFeed();
    const { markHiddenPage } = await import("../src/lib/page_visible");
    markHiddenPage();
    let seen: DocumentVisibilityState = "visible";
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => seen });
    const look = (now: DocumentVisibilityState) => {
      seen = now;
      document.dispatchEvent(new Event("visibilitychange"));
    };
    try {
      look("hidden");
      expect(document.documentElement.dataset.hidden).toBe("");
      await vi.advanceTimersByTimeAsync(30_000);
      expect(fake.calls).toHaveLength(1);
      look("visible");
      expect(document.documentElement.dataset.hidden).toBeUndefined();
      expect(fake.calls).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(5000);
      expect(fake.calls).toHaveLength(3);
    } finally {
      look("visible");
      view.unmount();
      delete (document as { visibilityState?: unknown }).visibilityState;
    }
  });

  it("leads from the empty feed to the agent screen", async () => {
    state = "idle";
    await openFeed();
    await userEvent.click(await screen.findByRole("button", { name: "Открыть Агент →" }));
    expect(screen.getByTestId("path").textContent).toBe("/agent");
  });

  it("draws 200 rows with their counters, filters them, and follows the log", async () => {
    state = "idle";
    const events: AgentEvent[] = [{ type: "wait", nextRunAt: "2026-03-01T10:04:00Z" }];
    for (let i = 0; i < 199; i++) {
      events.push(
        i % 3 === 0
          ? { type: "match", vacancy: `v${i}`, company: "c", salary: "s", match: 0.9 }
          : i % 3 === 1
            ? { type: "send", vacancy: `v${i}`, dryRun: true }
            : { type: "scan", source: i % 2 ? "hh.ru" : "Хабр", found: i },
      );
    }
    put("tolvo.agentLog", log(events));
    await openFeed();
    // A screenful first, the rest over the next frames.
    await vi.waitFor(() => expect(rows()).toHaveLength(200), { timeout: 10_000 });
    const figure = (label: string) => screen.getAllByText(label, { selector: "p" })[0]!.nextElementSibling?.textContent;
    expect([figure("Найдено"), figure("Письма"), figure("Отправлено")]).toEqual(["67", "0", "66"]);
    // A newest "wait" hides the now line but has its row.
    expect(screen.queryByTestId("feed-now")).toBeNull();
    expect(rows()[0]!.textContent).toContain("wait");

    const user = userEvent.setup();
    const kinds = within(screen.getByLabelText("Тип"));
    const sites = () => within(screen.getByLabelText("Площадка"));
    const chips = () => [...screen.getByLabelText("Площадка").querySelectorAll("button")];
    expect(chips().map((b) => b.textContent)).toEqual(["Все", "Хабр", "hh.ru"]);
    await user.click(sites().getByText("hh.ru"));
    expect(rows()).toHaveLength(200 - 33);
    await user.click(kinds.getByText("Найдено"));
    expect(rows()).toHaveLength(67);

    // A new log without hh.ru: the chosen site stays chosen, no site chip is active, every scan is hidden.
    put(
      "tolvo.agentLog",
      log([
        { type: "scan", source: "Хабр", found: 1 },
        { type: "info", message: "Старт" },
      ]),
    );
    emitPageEvent("tq:agent-log-updated");
    expect(await screen.findByText("По выбранным фильтрам ничего.", {}, { timeout: 10_000 })).toBeTruthy();
    await user.click(kinds.getByText("Все"));
    expect(rows().map((r) => r.textContent)).toEqual([expect.stringContaining("Старт")]);
    expect(chips().filter((b) => b.getAttribute("aria-pressed") === "true")).toEqual([]);
    expect(screen.getByTestId("feed-now").textContent).toBe("Сканируем Хабр (1 в выдаче)");
  });

  it("the now line's dot pulses only while the agent runs", async () => {
    state = "running";
    put("tolvo.agentLog", log([{ type: "scan", source: "hh.ru", found: 3 }]));
    await openFeed();
    const pulsing = () => screen.getByTestId("feed-now-dot").querySelector(".animate-ping") !== null;
    await vi.waitFor(() => expect(pulsing()).toBe(true));
    state = "idle";
    put("tolvo.agentLog", log([{ type: "error", message: "Агент неожиданно завершился." }]));
    emitPageEvent("tq:agent-log-updated");
    await vi.advanceTimersByTimeAsync(5000);
    await vi.waitFor(() => expect(pulsing()).toBe(false));
    expect(screen.getByTestId("feed-now").textContent).toBe("Агент неожиданно завершился.");
  });

  it("a failing status call keeps the running flag", async () => {
    state = "running";
    await openFeed();
    expect(await screen.findByText("Поиск идёт, ждём первых событий.")).toBeTruthy();
    state = "fail";
    await vi.advanceTimersByTimeAsync(5000);
    expect(screen.getByText("Поиск идёт, ждём первых событий.")).toBeTruthy();
  });

  it("with no scans shows no site row; an unknown kind gets a row with an empty text", async () => {
    state = "idle";
    put("tolvo.agentLog", log([{ type: "mystery" }]));
    await openFeed();
    expect(screen.queryByLabelText("Площадка")).toBeNull();
    expect(rows()[0]!.textContent).toMatch(/^mystery\d\d:\d\d:\d\d$/);
    expect(screen.getByTestId("feed-now").textContent).toBe("");
  });
});
