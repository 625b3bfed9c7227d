import { describe, expect, it, vi } from "vitest";
import userEvent from "@testing-library/user-event";
import { ErrorBoundary } from "../src/components/ErrorBoundary";
import { buildNewProfile, salaryFromText } from "../src/components/NewProfileModal";
import { ProfileSwitcher } from "../src/components/ProfileSwitcher";
import { LOGOUT_QUESTION } from "../src/components/logout";
import { accountLabel, Shell } from "../src/components/Shell";
import { loadProfile, loadProfiles, saveProfiles, saveSession } from "../src/lib/storage";
import { profile, put } from "./fixtures";
import { render, renderAt, Route, screen, within } from "./render";

function renderSwitcher() {
  render(
    <div>
      <ProfileSwitcher />
      <p>outside</p>
    </div>,
  );
  return userEvent.setup();
}

const switcherButton = () => screen.getByTitle("Профиль поиска");

describe("profile switcher", () => {
  it("without profiles offers to create one", async () => {
    const user = renderSwitcher();
    expect(switcherButton().textContent).toBe("Без профиляСоздать профиль");
    await user.click(switcherButton());
    const menu = screen.getByRole("menu");
    expect(within(menu).queryByText("Активный")).toBeNull();
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((b) => b.textContent),
    ).toEqual(["Новый профиль"]);
  });

  it("lists the active profile and the others, switches, and closes on a press outside", async () => {
    saveProfiles([
      profile("p_1", { name: "iOS", role: "iOS Engineer", cities: ["Москва"] }),
      profile("p_2", { name: "Lead", role: "", cities: [] }),
    ]);
    const user = renderSwitcher();
    expect(switcherButton().textContent).toBe("iOSiOS Engineer");
    await user.click(switcherButton());
    expect(screen.getByText("Активный").parentElement!.textContent).toBe("АктивныйiOSiOS Engineer · Москва");
    const items = screen.getAllByRole("menuitem");
    expect(items.map((b) => b.textContent)).toEqual(["Lead—", "Новый профиль"]);
    await user.click(items[0]!);
    expect(loadProfile()!.id).toBe("p_2");
    expect(switcherButton().textContent).toBe("LeadСоздать профиль");
    await vi.waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    await user.click(switcherButton());
    await user.click(screen.getByText("outside"));
    await vi.waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
  });

  it("creates a profile from the dialog and makes it active at once", async () => {
    saveProfiles([profile("p_1")]);
    const user = renderSwitcher();
    await user.click(switcherButton());
    await user.click(screen.getByText("Новый профиль"));
    const dialog = screen.getByRole("dialog");
    const create = within(dialog).getByRole("button", { name: "Создать и переключиться" });
    await user.type(within(dialog).getByPlaceholderText("iOS Senior"), "   ");
    await user.type(within(dialog).getByPlaceholderText("iOS Engineer"), "Backend");
    expect(create).toHaveProperty("disabled", true);
    await user.type(within(dialog).getByPlaceholderText("iOS Senior"), " Go Senior ");
    await user.type(within(dialog).getByPlaceholderText("Москва"), "  ");
    await user.type(within(dialog).getByPlaceholderText("350000"), "350 000 ₽");
    expect(create).toHaveProperty("disabled", false);
    await user.click(create);
    expect(screen.queryByRole("dialog")).toBeNull();
    const created = loadProfiles()[1]!;
    expect(created).toEqual({
      id: created.id,
      name: "Go Senior",
      role: "Backend",
      cities: [],
      salaryFrom: 350000,
      remoteOk: true,
      blacklist: [],
    });
    expect(created.id).toMatch(/^p_\d+_[0-9a-z]{4}$/);
    expect(loadProfile()!.id).toBe(created.id);
    expect(switcherButton().textContent).toBe("Go SeniorBackend");
  });

  it("the dialog closes without saving on Escape and on the backdrop", async () => {
    const user = renderSwitcher();
    for (const close of [() => user.keyboard("{Escape}"), () => user.click(screen.getByTestId("modal-backdrop"))]) {
      await user.click(switcherButton());
      await user.click(screen.getByText("Новый профиль"));
      await user.type(screen.getByPlaceholderText("iOS Senior"), "x");
      await close();
      expect(screen.queryByRole("dialog")).toBeNull();
    }
    expect(loadProfiles()).toEqual([]);
  });

  it("the dialog starts in its first field, keeps Tab inside and gives focus back on closing", async () => {
    const user = renderSwitcher();
    await user.click(switcherButton());
    await user.click(screen.getByText("Новый профиль"));
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(within(dialog).getByPlaceholderText("iOS Senior"));
    for (const key of ["{Tab}", "{Shift>}{Tab}{/Shift}"]) {
      for (let i = 0; i < 7; i++) {
        await user.keyboard(key);
        expect(dialog.contains(document.activeElement)).toBe(true);
      }
    }
    await user.keyboard("{Escape}");
    expect(document.activeElement).toBe(switcherButton());
  });

  it.each([
    ["350 000 ₽", 350000],
    ["от 200к", 200],
    ["", 0],
    ["нет", 0],
  ])("salary %j reads as %d", (text, value) => {
    expect(salaryFromText(text)).toBe(value);
  });

  it("a filled city becomes the only city", () => {
    expect(buildNewProfile({ name: "a", role: "b", city: " Казань ", salary: "" }).cities).toEqual(["Казань"]);
  });
});

describe("header", () => {
  it.each([
    ["Иван Петров", "ИВ", "Иван"],
    ["А Б", "А ", "А"],
    ["anna", "AN", "anna"],
    [undefined, "TL", "Гость"],
  ])("name %j shows %j and %j", (name, initials, firstName) => {
    expect(accountLabel(name)).toEqual({ initials, firstName });
  });

  function renderShell() {
    saveProfiles([profile("p_1", { name: "Мария Иванова" })]);
    put("tolvo.theme", "light");
    renderAt(
      "/agent",
      <>
        <Route element={<Shell />}>
          <Route path="/agent" element={<p>agent screen</p>} />
          <Route path="/settings" element={<p>settings screen</p>} />
        </Route>
        <Route path="/onboarding" element={<p>onboarding</p>} />
      </>,
    );
    return userEvent.setup();
  }

  it("names the session, else the active profile, and opens settings", async () => {
    const user = renderShell();
    const account = screen.getByTitle("Настройки и аккаунт");
    expect(account.textContent).toBe("МАМария");
    saveSession({ email: "e@x", name: "Олег", token: "t", createdAt: 0 });
    await user.click(account);
    expect(screen.getByTestId("path").textContent).toBe("/settings");
    expect(screen.getByTitle("Настройки и аккаунт").textContent).toBe("ОЛОлег");
  });

  it.each([
    [false, "/agent", 1],
    [true, "/onboarding", 0],
  ])("logout answered %s leaves the page on %s", async (answer, path, profiles) => {
    const asked: string[] = [];
    vi.stubGlobal("confirm", (text: string) => {
      asked.push(text);
      return Promise.resolve(answer);
    });
    const user = renderShell();
    await user.click(screen.getByTitle("Выйти"));
    await vi.waitFor(() => expect(screen.getByTestId("path").textContent).toBe(path));
    expect(asked).toEqual([LOGOUT_QUESTION]);
    expect(loadProfiles()).toHaveLength(profiles);
    expect(window.localStorage.getItem("tolvo.theme")).toBe("light");
  });
});

describe("error screen", () => {
  function Broken(): never {
    throw new Error("boom in drawing");
  }

  it("replaces a failed drawing, logs it, and resets everything of the page before reloading", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const reload = vi.fn();
    put("tolvo.theme", "light");
    put("varnel.profiles", []);
    put("other.key", "x");
    render(
      <ErrorBoundary reload={reload}>
        <Broken />
      </ErrorBoundary>,
    );
    const alert = screen.getByRole("alert");
    expect(within(alert).getByRole("heading").textContent).toBe("Что-то пошло не так.");
    expect(alert.textContent).toContain(
      "Приложение упало. Это не страшно — можно сбросить состояние и продолжить. Если повторится — напишите в поддержку.",
    );
    expect(alert.textContent).toContain("boom in drawing");
    expect(errors.mock.calls.some((c) => c[0] === "[error-boundary]")).toBe(true);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Перезагрузить" }));
    expect(reload).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem("tolvo.theme")).toBe("light");
    await user.click(screen.getByRole("button", { name: "Сбросить и перезапустить" }));
    expect(reload).toHaveBeenCalledTimes(2);
    expect(Object.keys(window.localStorage)).toEqual(["other.key"]);
  });
});
