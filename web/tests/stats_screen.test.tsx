// The statistics screen over a stored history and interview cards.
import { describe, expect, it, vi } from "vitest";
import userEvent from "@testing-library/user-event";
import Stats from "../src/routes/Stats";
import type { StatEvent } from "../src/lib/stats";
import { act, fireEvent, renderAt, Route, screen } from "./render";
import { put } from "./fixtures";

const DAY = 86_400_000;

function openStats() {
  return renderAt(
    "/stats",
    <>
      <Route path="/stats" element={<Stats />} />
      <Route path="/agent" element={<p>agent screen</p>} />
    </>,
  );
}

const figure = (label: string) => screen.getByTestId(`kpi-${label}`).textContent;
const funnel = () => screen.getAllByTestId("funnel-row").map((r) => r.textContent);
const ago = (days: number) => new Date(Date.now() - days * DAY).toISOString();

// Whole screens under user-event: slow on a loaded machine, so a roomy limit.
describe("statistics", { timeout: 30_000 }, () => {
  it("with nothing stored shows zeros, the placeholders and the no-data block, which leads to the agent", async () => {
    openStats();
    expect(["Откликов", "Матчей", "Собеседований", "Офферов"].map(figure)).toEqual(["0", "0", "0", "0"]);
    expect(screen.getByText("Графики оживут, как только агент начнёт работу.")).toBeTruthy();
    expect(funnel()).toEqual([
      "Отклики0",
      "Матчи00% от верха",
      "Приглашение00% от верха",
      "Скрининг00% от верха",
      "Тех собес00% от верха",
      "Знакомство с командой00% от верха",
      "Ожидание оффера00% от верха",
      "Оффер00% от верха",
    ]);
    expect(screen.getAllByTestId("funnel-bar").map((b) => b.style.width)).toEqual(Array(8).fill("0%"));
    expect(screen.getByText("Площадки появятся после первых сканов.")).toBeTruthy();
    expect(screen.getByText("Пока тихо.")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Запустить поиск" }));
    expect(screen.getByTestId("path").textContent).toBe("/agent");
  });

  it("counts the period's events, every card, and draws days with sends", async () => {
    put("tolvo.stats", [
      { at: ago(200), kind: "send" },
      { at: ago(20), kind: "send" },
      { at: ago(20), kind: "match" },
      { at: ago(1), kind: "send" },
      { at: ago(1), kind: "invite", vacancy: "v", company: "c" },
      { at: ago(0), kind: "invite", vacancy: "v", company: "c" },
      { at: ago(0), kind: "scan", source: "hh.ru" },
    ]);
    put("tolvo.interviews", [
      { id: "a", vacancy: "v", company: "c", stage: "offer", createdAt: ago(400) },
      { id: "b", vacancy: "v", company: "c", stage: "scheduled", createdAt: ago(1) },
    ]);
    openStats();
    const user = userEvent.setup();
    expect(["Откликов", "Матчей", "Собеседований", "Офферов"].map(figure)).toEqual(["2", "1", "2", "1"]);
    expect(funnel()[3]).toBe("Скрининг150% от верха");
    expect(screen.getAllByTestId("site-row").map((r) => r.textContent)).toEqual(["[H]hh.ru0 матчей0 откликов0%"]);
    expect(screen.queryByText("Пока тихо.")).toBeNull();
    // Two days with sends in 30 days: two dots; a day without sends has none.
    const dots = screen.getAllByTestId("chart-day");
    expect(dots).toHaveLength(2);
    fireEvent.mouseEnter(dots[1]!.parentElement!);
    expect(screen.getByRole("tooltip").textContent).toMatch(/^1 откликов\d\d [а-я]+\.?$/);

    await user.click(screen.getByRole("button", { name: "7 дней" }));
    expect(["Откликов", "Матчей", "Собеседований", "Офферов"].map(figure)).toEqual(["1", "0", "2", "1"]);
    await user.click(screen.getByRole("button", { name: "Всё время" }));
    expect(figure("Откликов")).toBe("3");
    // The chart covers 60 days, so the send of 200 days ago has no dot.
    expect(screen.getAllByTestId("chart-day")).toHaveLength(2);
  });

  it("takes a full history that gained its newest entry at the next refresh, and only then", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const old: StatEvent = { at: ago(100), kind: "match" };
    const history: StatEvent[] = Array.from({ length: 5000 }, () => ({ ...old }));
    put("tolvo.stats", history);
    openStats();
    expect(figure("Матчей")).toBe("0");
    put("tolvo.stats", [...history.slice(1), { at: ago(0), kind: "match" }]);
    await vi.advanceTimersByTimeAsync(4999);
    expect(figure("Матчей")).toBe("0");
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(figure("Матчей")).toBe("1");
  });

  it("reads a damaged history as empty", () => {
    put("tolvo.stats", "{oops");
    put("tolvo.interviews", [null, 5]);
    openStats();
    expect(figure("Откликов")).toBe("0");
    expect(screen.getByText("Пока тихо.")).toBeTruthy();
  });
});
