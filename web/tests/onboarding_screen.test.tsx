// The onboarding wizard as the user drives it: step rules, the file intake,
// "Пропустить (тест)", and the finish that announces itself and replaces the
// wizard's history entry with the agent screen.
import { describe, expect, it, vi } from "vitest";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from "react-router";
import Onboarding from "../src/routes/Onboarding";
import { get } from "./fixtures";
import { PNG_BYTES, makeDocx } from "./resume_fixtures";
import { fireEvent, render, screen } from "./render";

function Probe() {
  const navigate = useNavigate();
  return (
    <>
      <output data-testid="path">{useLocation().pathname}</output>
      <button type="button" onClick={() => navigate(-1)}>
        back
      </button>
    </>
  );
}

function open() {
  render(
    <MemoryRouter initialEntries={["/before", "/onboarding"]} initialIndex={1}>
      <Routes>
        <Route path="/onboarding" element={<Onboarding />} />
        <Route path="*" element={<p>elsewhere</p>} />
      </Routes>
      <Probe />
    </MemoryRouter>,
  );
  return userEvent.setup();
}

const path = () => screen.getByTestId("path").textContent;
const next = () => screen.getByRole("button", { name: "Дальше" });
const dots = () => screen.getAllByTestId("step-dot").map((d) => d.dataset.state);

describe("onboarding", () => {
  it("walks the five steps with their rules and finishes on the agent screen", async () => {
    const user = open();
    let onboarded = 0;
    window.addEventListener("tq:onboarded", () => onboarded++);
    expect(dots()).toEqual(["current", "later", "later", "later", "later"]);
    expect(next()).toHaveProperty("disabled", true);
    expect(screen.queryByRole("button", { name: "Назад" })).toBeNull();

    await user.type(screen.getByLabelText("Имя"), "  ");
    await user.type(screen.getByLabelText("Email"), "ivan@mail.ru");
    expect(screen.getByText("Введите email и имя, чтобы продолжить.")).toBeTruthy();
    await user.type(screen.getByLabelText("Имя"), "Иван");
    expect(next()).toHaveProperty("disabled", false);
    await user.click(next());

    expect(dots()).toEqual(["done", "current", "later", "later", "later"]);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Загрузите ваше резюме.");
    // Focus moves in the effect after the new step is drawn, which a loaded machine may run a moment later.
    await vi.waitFor(() => expect(document.activeElement).toBe(screen.getByRole("heading", { level: 1 })));
    expect(next()).toHaveProperty("disabled", true);
    await user.click(screen.getByText("или вставьте текстом"));
    await user.type(screen.getByPlaceholderText("Скопируйте резюме сюда…"), "   ");
    expect(next()).toHaveProperty("disabled", true);
    await user.type(screen.getByPlaceholderText("Скопируйте резюме сюда…"), "Swift");
    expect(next()).toHaveProperty("disabled", false);
    await user.click(screen.getByRole("button", { name: "Назад" }));
    expect(screen.getByLabelText<HTMLInputElement>("Email").value).toBe("ivan@mail.ru");
    await user.click(next());
    await user.click(next());

    expect(next()).toHaveProperty("disabled", true);
    await user.type(screen.getByLabelText("Должность"), "iOS Lead");
    await user.click(screen.getByRole("radio", { name: "Lead" }));
    expect(screen.getByRole("radio", { name: "Lead" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("radio", { name: "Senior" }).getAttribute("aria-checked")).toBe("false");
    const slider = screen.getByRole("slider");
    expect(slider.getAttribute("min")).toBe("50000");
    expect(slider.getAttribute("max")).toBe("1000000");
    expect(slider.getAttribute("step")).toBe("10000");
    // The matcher sees the grouping space as a plain one.
    expect(screen.getByText("250 000 ₽")).toBeTruthy();
    await user.click(screen.getByLabelText("Удалёнка приемлема"));
    await user.click(next());

    const boxes = screen.getAllByRole("checkbox") as HTMLInputElement[];
    expect(boxes.map((b) => b.checked)).toEqual([true, true, false, true, false]);
    for (const box of boxes.filter((b) => b.checked)) await user.click(box);
    expect(next()).toHaveProperty("disabled", true);
    await user.click(screen.getByText("LinkedIn"));
    await user.click(screen.getByText("hh.ru"));
    await user.click(next());

    expect(dots()).toEqual(["done", "done", "done", "done", "current"]);
    await user.click(screen.getByRole("button", { name: "Запустить" }));
    expect(path()).toBe("/agent");
    expect(onboarded).toBe(1);
    expect(get("varnel.resume")).toMatchObject({ text: "   Swift" });
    expect(get("varnel.profiles")).toEqual([
      expect.objectContaining({ role: "iOS Lead", grade: "lead", name: "iOS Lead · Москва", remoteOk: false }),
    ]);
    expect(get("varnel.platforms")).toEqual([
      { id: "linkedin", label: "LinkedIn", status: "disconnected" },
      { id: "hh.ru", label: "hh.ru", status: "disconnected" },
    ]);
    expect(get("varnel.session")).toMatchObject({ email: "ivan@mail.ru", name: "  Иван" });

    // The wizard's entry was replaced: going back leaves it behind.
    await user.click(screen.getByRole("button", { name: "back" }));
    expect(path()).toBe("/before");
  }, 30_000);

  it("Пропустить (тест) finishes at once from the first step", async () => {
    const user = open();
    await user.click(screen.getByRole("button", { name: "Пропустить (тест)" }));
    expect(path()).toBe("/agent");
    expect(get("varnel.session")).toMatchObject({ email: "guest@tolvo.local", name: "Гость" });
    expect(get("varnel.resume")).toMatchObject({ text: "Роль: . Грейд: senior." });
  });

  const NO_TEXT = "В файле не найден текст: похоже, это скан или пустой файл. Вставьте резюме текстом ниже.";
  it.each([
    ["a DOCX as its text", "cv.docx", () => makeDocx(["Иван Петров", "Senior iOS"]), "Иван Петров\nSenior iOS"],
    ["a PNG as the stand-in", "photo.png", async () => PNG_BYTES, "[файл photo.png, 0.0 КБ]"],
    ["an empty PDF as the stand-in", "cv.pdf", async () => new Uint8Array(), "[файл cv.pdf, 0.0 КБ]"],
    ["a text file of blanks as the stand-in", "cv.txt", async () => " \n\t ", "[файл cv.txt, 0.0 КБ]"],
  ])("reads %s", async (_, name, make, text) => {
    const user = open();
    await user.type(screen.getByLabelText("Имя"), "Иван");
    await user.type(screen.getByLabelText("Email"), "i@m.ru");
    await user.click(next());
    expect(screen.getByText("Перетащите PDF или DOCX")).toBeTruthy();
    fireEvent.dragOver(screen.getByTestId("drop-zone"));
    expect(screen.getByText("Отпустите файл")).toBeTruthy();
    // Dropped, so that a file of any type gets in, as the chooser's filter would not let it.
    fireEvent.drop(screen.getByTestId("drop-zone"), {
      dataTransfer: { files: [new File([(await make()) as BlobPart], name)] },
    });
    expect(screen.getByText(name)).toBeTruthy();
    expect(screen.getByText("Файл готов · можно перейти дальше")).toBeTruthy();
    const area = screen.getByPlaceholderText<HTMLTextAreaElement>("Скопируйте резюме сюда…");
    await vi.waitFor(() => expect(area.value).toBe(text));
    // A file without text says so and opens the paste section.
    const standIn = text.startsWith("[файл ");
    expect(screen.queryByText(NO_TEXT) !== null).toBe(standIn);
    expect(screen.queryByText("Файл готов · можно перейти дальше") === null).toBe(standIn);
    await vi.waitFor(() => expect(area.closest("details")!.open).toBe(standIn));
    if (standIn) {
      await user.click(next());
      await user.type(screen.getByLabelText("Должность"), "iOS");
      await user.click(next());
      await user.click(next());
      expect(screen.getByText("Текст резюме не найден — вставьте его текстом на шаге «Резюме»")).toBeTruthy();
      expect(screen.queryByText("Резюме разобрано и сохранено локально")).toBeNull();
      for (let n = 0; n < 3; n++) await user.click(screen.getByRole("button", { name: "Назад" }));
    }
    // Editing the text makes the résumé a pasted one.
    const pasted = screen.getByPlaceholderText<HTMLTextAreaElement>("Скопируйте резюме сюда…");
    if (!pasted.closest("details")!.open) await user.click(screen.getByText("или вставьте текстом"));
    await user.type(pasted, "!");
    expect(screen.getByText("Перетащите PDF или DOCX")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Пропустить (тест)" }));
    expect(get("varnel.resume")).toEqual(expect.not.objectContaining({ filename: expect.anything() }));
    expect(get("varnel.resume")).toMatchObject({ text: `${text}!` });
  });

  it("a finish that cannot store stays on its step", async () => {
    const user = open();
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    try {
      await user.click(screen.getByRole("button", { name: "Пропустить (тест)" }));
    } finally {
      Storage.prototype.setItem = setItem;
    }
    expect(path()).toBe("/onboarding");
    expect(screen.getByLabelText("Имя")).toBeTruthy();
  });
});
