// The interviews board: columns, drag and drop, the keyboard move, the
// upcoming list and the add and edit dialog.
process.env.TZ = "Europe/Moscow";

import { describe, expect, it, vi } from "vitest";
import userEvent from "@testing-library/user-event";
import Interviews from "../src/routes/Interviews";
import { loadInterviews, type Interview } from "../src/lib/interviews";
import { syncAgentEvent } from "../src/lib/sync";
import { get, put } from "./fixtures";
import { act, fireEvent, render, screen, within } from "./render";

const card = (id: string, fields: Partial<Interview> = {}): Interview => ({
  id,
  vacancy: `Vacancy ${id}`,
  company: `Company ${id}`,
  stage: "invited",
  createdAt: "2026-01-01T00:00:00.000Z",
  ...fields,
});

const soon = (hours: number) => new Date(Date.now() + hours * 3_600_000).toISOString();
const column = (label: string) => screen.getByRole("region", { name: label });
const counts = () => screen.getAllByTestId("stage-count").map((c) => Number(c.textContent));
const cardsIn = (label: string) =>
  [...column(label).querySelectorAll("[data-card-id]")].map((c) => c.getAttribute("data-card-id"));
const upcoming = () =>
  screen.queryByRole("list", { name: "Ближайшие встречи" })
    ? within(screen.getByRole("list", { name: "Ближайшие встречи" }))
        .getAllByRole("button")
        .map((b) => b.textContent)
    : [];

function drop(id: string, target: HTMLElement) {
  const data = new Map<string, string>([["text/plain", id]]);
  const dataTransfer = { getData: (t: string) => data.get(t) ?? "", setData: () => {}, dropEffect: "none" };
  fireEvent.dragOver(target, { dataTransfer });
  fireEvent.drop(target, { dataTransfer });
}

// Whole screens under user-event: slow on a loaded machine, so a roomy limit.
describe("interviews board", { timeout: 30_000 }, () => {
  it("with nothing stored shows six empty columns and no meetings", () => {
    render(<Interviews />);
    expect(counts()).toEqual([0, 0, 0, 0, 0, 0]);
    expect(screen.getAllByText("Пусто")).toHaveLength(6);
    expect(screen.getByText("Скоро здесь появятся встречи.")).toBeTruthy();
  });

  it("moves a card by drop and by keyboard, keeping its stored place", async () => {
    put("tolvo.interviews", [card("a"), card("b", { stage: "offer" }), card("c")]);
    render(<Interviews />);
    expect(counts()).toEqual([2, 0, 0, 0, 0, 1]);
    drop("c", column("Приглашение"));
    expect(counts()).toEqual([2, 0, 0, 0, 0, 1]);
    drop("a", column("Оффер"));
    expect(counts()).toEqual([1, 0, 0, 0, 0, 2]);
    expect(cardsIn("Оффер")).toEqual(["a", "b"]);
    expect(loadInterviews().map((c) => [c.id, c.stage])).toEqual([
      ["a", "offer"],
      ["b", "offer"],
      ["c", "invited"],
    ]);
    drop("from elsewhere", column("Скрининг"));
    expect(counts()).toEqual([1, 0, 0, 0, 0, 2]);

    const c = column("Приглашение").querySelector<HTMLElement>('[data-card-id="c"]')!;
    c.focus();
    await userEvent.keyboard("{Shift>}{ArrowRight}{/Shift}");
    expect(cardsIn("Скрининг")).toEqual(["c"]);
    expect(document.activeElement?.getAttribute("data-card-id")).toBe("c");
    await userEvent.keyboard("{Shift>}{ArrowLeft}{ArrowLeft}{/Shift}");
    expect(cardsIn("Приглашение")).toEqual(["c"]);
  });

  it("lists the nearest meetings, and shows a card the agent adds while open", () => {
    put("tolvo.interviews", [
      card("past", { scheduledAt: soon(-23) }),
      card("gone", { scheduledAt: soon(-25) }),
      card("lost", { stage: "archived" as never, scheduledAt: soon(1), company: "  " }),
    ]);
    render(<Interviews />);
    expect(upcoming()).toEqual([expect.stringContaining("Vacancy past"), expect.stringMatching(/^\?.*Vacancy lost/)]);
    expect(counts()).toEqual([2, 0, 0, 0, 0, 0]);
    act(() => syncAgentEvent({ type: "invite", vacancy: "iOS", company: "Ozon", at: soon(2) }));
    expect(column("Приглашение").querySelectorAll("[data-card-id]")[2]?.textContent).toContain("iOS");
    expect(upcoming()).toHaveLength(3);
  });

  it("adds a card from the dialog in local time; a company of blanks is accepted", async () => {
    render(<Interviews />);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Добавить" }));
    const dialog = screen.getByRole("dialog", { name: "Новое собеседование" });
    const save = within(dialog).getByRole("button", { name: "Сохранить" }) as HTMLButtonElement;
    await user.type(within(dialog).getByLabelText("Вакансия"), "iOS Lead");
    expect(save.disabled).toBe(true);
    await user.type(within(dialog).getByLabelText("Компания"), "  ");
    expect(save.disabled).toBe(false);
    await user.click(within(dialog).getByRole("button", { name: "Тех собес" }));
    fireEvent.change(within(dialog).getByLabelText("Дата и время"), { target: { value: "2099-03-10T14:30" } });
    await user.type(within(dialog).getByLabelText("Контакт (TG / email)"), "@anna");
    await user.click(save);
    expect(screen.queryByRole("dialog")).toBeNull();
    const [stored] = get("tolvo.interviews") as Interview[];
    expect(stored).toMatchObject({
      vacancy: "iOS Lead",
      company: "  ",
      stage: "tech",
      scheduledAt: "2099-03-10T11:30:00.000Z",
      recruiterContact: "@anna",
    });
    expect(Object.keys(stored!).sort()).toEqual(
      ["company", "createdAt", "id", "recruiterContact", "scheduledAt", "stage", "vacancy"].sort(),
    );
    expect(cardsIn("Тех собес")).toEqual([stored!.id]);
    expect(screen.getByTestId("avatar").textContent).toBe("?");
  });

  it("edits a card: shows its local time, clears the date and a field, keeps id and creation time", async () => {
    put("tolvo.interviews", [
      card("a", { scheduledAt: "2099-03-10T11:30:45+00:00", recruiter: "Анна", notes: "позвонить" }),
    ]);
    render(<Interviews />);
    const user = userEvent.setup();
    await user.click(within(column("Приглашение")).getByRole("button", { name: /Vacancy a/ }));
    const dialog = screen.getByRole("dialog", { name: "Редактировать" });
    const date = within(dialog).getByLabelText("Дата и время") as HTMLInputElement;
    expect(date.value).toBe("2099-03-10T14:30");
    await user.click(within(dialog).getByRole("button", { name: "Сохранить" }));
    expect(loadInterviews()[0]!.scheduledAt).toBe("2099-03-10T11:30:00.000Z");

    await user.click(within(column("Приглашение")).getByRole("button", { name: /Vacancy a/ }));
    fireEvent.change(within(screen.getByRole("dialog")).getByLabelText("Дата и время"), { target: { value: "" } });
    await user.clear(within(screen.getByRole("dialog")).getByLabelText("Рекрутёр"));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Сохранить" }));
    expect(loadInterviews()).toEqual([card("a", { notes: "позвонить" })]);
    expect(upcoming()).toEqual([]);

    await user.click(within(column("Приглашение")).getByRole("button", { name: /Vacancy a/ }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Удалить" }));
    expect(loadInterviews()).toEqual([]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps a date it cannot read through an unrelated edit", async () => {
    put("tolvo.interviews", [card("a", { scheduledAt: "в четверг" })]);
    render(<Interviews />);
    const user = userEvent.setup();
    await user.click(within(column("Приглашение")).getByRole("button", { name: /Vacancy a/ }));
    await user.type(within(screen.getByRole("dialog")).getByLabelText("Заметки"), "x");
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Сохранить" }));
    expect(loadInterviews()[0]).toMatchObject({ scheduledAt: "в четверг", notes: "x" });
  });

  it.each([
    ["Escape", async () => userEvent.keyboard("{Escape}")],
    ["a click on the backdrop", async () => userEvent.click(screen.getByTestId("modal-backdrop"))],
    ["Отмена", async () => userEvent.click(screen.getByRole("button", { name: "Отмена" }))],
  ])("%s closes the dialog without saving", async (_, close) => {
    put("tolvo.interviews", [card("a")]);
    render(<Interviews />);
    const opener = within(column("Приглашение")).getByRole("button", { name: /Vacancy a/ });
    await userEvent.click(opener);
    await userEvent.type(screen.getByLabelText("Вакансия"), " changed");
    await userEvent.click(screen.getByLabelText("Компания"));
    await close();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(loadInterviews()).toEqual([card("a")]);
    expect(document.activeElement).toBe(opener);
  });

  it("keeps Tab inside the dialog", async () => {
    render(<Interviews />);
    await userEvent.click(screen.getByRole("button", { name: "Добавить" }));
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(within(dialog).getByLabelText("Вакансия"));
    await userEvent.tab({ shift: true });
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Отмена" }));
    await userEvent.tab();
    expect(document.activeElement).toBe(within(dialog).getByLabelText("Вакансия"));
  });

  it("a refused write keeps the dialog open and the board as it was", async () => {
    render(<Interviews />);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Добавить" }));
    await user.type(screen.getByLabelText("Вакансия"), "v");
    await user.type(screen.getByLabelText("Компания"), "c");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    await user.click(screen.getByRole("button", { name: "Сохранить" }));
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(counts()).toEqual([0, 0, 0, 0, 0, 0]);
  });
});
