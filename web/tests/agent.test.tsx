// The agent screen inside a fake shell: readiness, the site list and its
// sign-in, the run states with their commands, the restore from the native
// status, the live-mode switch, the once-a-second redraw and the re-reads
// on in-page events. Fresh modules per test, since the bridge decides once
// whether it runs in the shell.
import { describe, expect, it, vi } from "vitest";
import userEvent from "@testing-library/user-event";
import { installFakeShell } from "./fake_shell";
import { get, profile, put, resume } from "./fixtures";
import { act, renderAt, Route, screen, within } from "./render";

type Answers = Parameters<typeof installFakeShell>[0];

async function openAgent(answers: Answers = {}) {
  const fake = installFakeShell({ agent_status: () => ({ state: "idle" }), ...answers });
  vi.resetModules();
  const { default: Agent } = await import("../src/routes/Agent");
  renderAt(
    "/agent",
    <>
      <Route path="/agent" element={<Agent />} />
      <Route path="/settings" element={<p>settings</p>} />
      <Route path="/feed" element={<p>feed</p>} />
    </>,
  );
  await vi.waitFor(() => expect(fake.calls.map((c) => c.command)).toContain("agent_status"));
  return fake;
}

function ready(sites = [{ id: "hh.ru", label: "hh.ru", status: "connected" }]) {
  put("varnel.profiles", [profile("p_1", { role: "iOS Engineer", cities: ["Казань"], salaryFrom: 350000 })]);
  put("varnel.profile.active", "p_1");
  put("varnel.resume.p_1", { ...resume("Swift, 8 лет"), filename: "cv.pdf" });
  put("varnel.platforms", sites);
}

const todayText = () => {
  const d = new Date();
  const two = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
};
const pill = () => screen.getByTestId("status-pill").textContent;
const title = () => screen.getByRole("heading", { level: 1 }).textContent;
const path = () => screen.getByTestId("path").textContent;
const items = () =>
  screen.getAllByTestId("readiness-item").map((li) => [li.dataset.done, li.textContent?.replace("→", "").trim()]);

function deferred() {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("readiness", () => {
  it("with nothing stored: the empty site text, unsatisfied items and no start", async () => {
    await openAgent();
    expect(title()).toBe("Соберём пару деталей. И запустим.");
    expect(items()).toEqual([
      ["false", "Профиль заполненЗаполните роль в Настройках"],
      ["false", "Резюме загруженоРезюме для этого профиля ещё не добавленоЗагрузить резюме"],
      ["false", "Площадки авторизованы0 из 0"],
    ]);
    expect(
      screen.getByText("Ни одной площадки. Нажмите «+ Добавить», чтобы подключить hh.ru, LinkedIn и другие."),
    ).toBeTruthy();
    expect(screen.getByRole("button", { name: "Запустить (тестовый режим)" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Настроить профиль →" })).toBeTruthy();
  });

  it("when everything is in place reads ready, and an item leads to settings", async () => {
    ready([
      { id: "hh.ru", label: "hh.ru", status: "connected" },
      { id: "habr", label: "Habr Career", status: "syncing" },
    ]);
    await openAgent();
    expect(title()).toBe("Всё готово. Поехали.");
    expect(screen.getByText(/^Профиль:/).textContent).toBe(
      `Профиль: iOS Engineer · Казань · от ${(350000).toLocaleString("ru-RU")} ₽`,
    );
    expect(items()).toEqual([
      ["true", "Профиль заполненiOS Engineer"],
      ["true", "Резюме загруженоcv.pdf"],
      ["true", "Площадки авторизованы1 из 2"],
    ]);
    expect(screen.getByRole("button", { name: "Запустить (тестовый режим)" })).toHaveProperty("disabled", false);
    await userEvent.click(screen.getByRole("button", { name: /Площадки авторизованы/ }));
    expect(path()).toBe("/settings");
  });

  it("takes a blank role and a blank résumé for missing ones", async () => {
    ready();
    put("varnel.profiles", [profile("p_1", { role: "   ", cities: [" "] })]);
    put("varnel.resume.p_1", resume(" \n "));
    await openAgent();
    expect(title()).toBe("Соберём пару деталей. И запустим.");
    expect(items().map(([done]) => done)).toEqual(["false", "false", "true"]);
    expect(screen.getByRole("button", { name: "Настроить профиль →" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Запустить (тестовый режим)" })).toHaveProperty("disabled", true);
  });

  it("says that a résumé file gave no text", async () => {
    ready();
    put("varnel.resume.p_1", { ...resume("[файл scan.pdf, 64.5 КБ]"), filename: "scan.pdf" });
    await openAgent();
    const item = screen.getAllByTestId("readiness-item")[1]!;
    expect(item.dataset.warning).toBe("true");
    expect(item.textContent).toBe("!Резюме загруженоscan.pdf · текст не найден→");
  });

  it("stores the placeholder résumé from its button", async () => {
    put("varnel.profiles", [profile("p_1")]);
    await openAgent();
    await userEvent.click(screen.getByRole("button", { name: "Загрузить резюме" }));
    expect(get("varnel.resume.p_1")).toMatchObject({ filename: "profile.pdf", text: "placeholder" });
    expect(items()[1]).toEqual(["true", "Резюме загруженоprofile.pdf"]);
    expect(path()).toBe("/agent");
  });
});

describe("sites", () => {
  it("draws each status, adds from the dialog, signs in and removes", async () => {
    ready([
      { id: "hh.ru", label: "hh.ru", status: "connected" },
      { id: "habr", label: "Habr Career", status: "syncing" },
    ]);
    const fake = await openAgent({ auth_open_window: () => null });
    const user = userEvent.setup();
    const dots = () => screen.getAllByTestId("site-dot").map((d) => d.dataset.status);
    expect(dots()).toEqual(["connected", "syncing"]);
    expect(within(screen.getAllByTestId("site-row")[0]!).getByText("авторизовано")).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "+ Добавить" }));
    const dialog = screen.getByRole("dialog", { name: "Добавить площадку" });
    const listed = within(dialog).getByRole("button", { name: /Habr Career/ });
    expect(listed).toHaveProperty("disabled", true);
    expect(listed.textContent).toContain("уже добавлено");
    await user.click(within(dialog).getByRole("button", { name: /LinkedIn/ }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(get("varnel.platforms")).toEqual([
      { id: "hh.ru", label: "hh.ru", status: "connected" },
      { id: "habr", label: "Habr Career", status: "syncing" },
      { id: "linkedin", label: "LinkedIn", status: "disconnected" },
    ]);
    expect(dots()).toEqual(["connected", "syncing", "disconnected"]);

    const signIns = screen.getAllByRole("button", { name: "Войти →" });
    await user.click(signIns[1]!);
    expect(fake.calls.at(-1)).toEqual({ command: "auth_open_window", payload: { args: { platform: "linkedin" } } });

    await user.click(screen.getAllByRole("button", { name: "Убрать площадку" })[0]!);
    expect((get("varnel.platforms") as Array<{ id: string }>).map((s) => s.id)).toEqual(["habr", "linkedin"]);
    expect(fake.unexpected).toEqual([]);
  });

  it("shows a refused sign-in as the error line and keeps the run state", async () => {
    ready([{ id: "xx", label: "xx", status: "disconnected" }]);
    await openAgent({ auth_open_window: () => Promise.reject("платформа не поддерживается: xx") });
    await userEvent.click(screen.getByRole("button", { name: "Войти →" }));
    expect(await screen.findByText("Ошибка: платформа не поддерживается: xx")).toBeTruthy();
    expect(pill()).toBe("Готов");
    await userEvent.click(screen.getByRole("button", { name: "Сбросить" }));
    expect(screen.queryByText(/^Ошибка:/)).toBeNull();
  });

  it("re-reads the stored list on tq:platforms-updated", async () => {
    ready([{ id: "habr", label: "Habr Career", status: "disconnected" }]);
    await openAgent();
    expect(title()).toBe("Соберём пару деталей. И запустим.");
    put("varnel.platforms", [{ id: "habr", label: "Habr Career", status: "connected" }]);
    act(() => void window.dispatchEvent(new CustomEvent("tq:platforms-updated")));
    expect(screen.getByText("авторизовано")).toBeTruthy();
    expect(title()).toBe("Всё готово. Поехали.");
  });

  it("the add-site dialog keeps Tab inside and closes on Escape, giving focus back", async () => {
    await openAgent();
    const user = userEvent.setup();
    const opener = screen.getByRole("button", { name: "+ Добавить" });
    await user.click(opener);
    const dialog = screen.getByRole("dialog");
    for (let i = 0; i < 8; i++) {
      await user.tab();
      expect(dialog.contains(document.activeElement)).toBe(true);
    }
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

describe("run", () => {
  it("goes idle → starting → running → paused, ignoring a second start", async () => {
    ready();
    const start = deferred();
    const fake = await openAgent({ agent_start: () => start.promise, agent_pause: () => null });
    const user = userEvent.setup();
    expect(pill()).toBe("Готов");
    await user.click(screen.getByRole("button", { name: "Запустить (тестовый режим)" }));
    const starting = screen.getByRole("button", { name: "Стартуем…" });
    expect(starting).toHaveProperty("disabled", true);
    expect(pill()).toBe("Стартуем");
    await user.click(starting);
    expect(fake.calls.filter((c) => c.command === "agent_start")).toHaveLength(1);
    expect(fake.calls.at(-1)!.payload).toMatchObject({ args: { apply: false, platforms: ["hh.ru"] } });

    await act(async () => start.resolve(null));
    expect(pill()).toBe("Поиск идёт · 00:00");
    expect(title()).toBe("Поиск идёт. Можно отдохнуть.");
    expect(screen.queryByRole("switch")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Смотреть в Ленте →" }));
    expect(path()).toBe("/feed");
  });

  it("says so when the agent reports only failures, and stops saying so once it gets somewhere", async () => {
    ready();
    // An error of an earlier run stays out of this one.
    put("tolvo.agentLog", [
      { id: "old", at: new Date(Date.now() - 60_000).toISOString(), event: { type: "error", message: "вчера" } },
    ]);
    await openAgent({ agent_start: () => null });
    const { syncAgentEvent } = await import("../src/lib/sync");
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Запустить (тестовый режим)" }));
    await vi.waitFor(() => expect(pill()).toBe("Поиск идёт · 00:00"));
    expect(screen.queryByTestId("agent-trouble")).toBeNull();

    act(() => {
      syncAgentEvent({ type: "error", message: "hh.ru: поиск не удался: ECONNREFUSED" });
      syncAgentEvent({ type: "error", message: "Движок не отвечает: http://localhost:1234" });
      syncAgentEvent({ type: "wait", nextRunAt: new Date(Date.now() + 60_000).toISOString() });
    });
    expect(title()).toBe("Агент сообщает об ошибке.");
    expect(pill()).toBe("Сбои · 00:00");
    expect(screen.getByTestId("agent-trouble").textContent).toMatch(
      /^Ошибка агента: Движок не отвечает: http:\/\/localhost:1234 · \d\d:\d\d:\d\d$/,
    );

    act(() => syncAgentEvent({ type: "scan", source: "hh.ru", found: 3 }));
    expect(screen.queryByTestId("agent-trouble")).toBeNull();
    expect(title()).toBe("Поиск идёт. Можно отдохнуть.");
  });

  it("shows each outage of the engine until it answers again, whatever else the agent does meanwhile", async () => {
    ready();
    await openAgent({ agent_start: () => null });
    const { syncAgentEvent } = await import("../src/lib/sync");
    await userEvent.click(screen.getByRole("button", { name: "Запустить (тестовый режим)" }));
    await vi.waitFor(() => expect(pill()).toBe("Поиск идёт · 00:00"));
    for (const outage of ["Движок LM Studio не отвечает", "Движок снова не отвечает"]) {
      act(() => {
        syncAgentEvent({ type: "error", message: outage, engine: "down" });
        syncAgentEvent({ type: "scan", source: "hh.ru", found: 3 });
      });
      expect(title()).toBe("Агент сообщает об ошибке.");
      expect(pill()).toBe("Сбои · 00:00");
      expect(screen.getByTestId("agent-trouble").textContent).toMatch(
        new RegExp(`^Ошибка агента: ${outage} · \\d\\d:\\d\\d:\\d\\d$`),
      );
      act(() => syncAgentEvent({ type: "info", message: "Движок снова отвечает.", engine: "up" }));
      expect(screen.queryByTestId("agent-trouble")).toBeNull();
      expect(title()).toBe("Поиск идёт. Можно отдохнуть.");
      expect(screen.getByTestId("last-event").textContent).toBe("Движок снова отвечает.");
    }
  });

  it("pauses, and a click on the paused button pauses again", async () => {
    ready();
    const fake = await openAgent({ agent_start: () => null, agent_pause: () => null });
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Запустить (тестовый режим)" }));
    await user.click(await screen.findByRole("button", { name: "❚❚ Пауза" }));
    await screen.findByRole("button", { name: "❚❚ На паузе" });
    expect(pill()).toBe("На паузе");
    await user.click(screen.getByRole("button", { name: "❚❚ На паузе" }));
    await vi.waitFor(() => expect(fake.calls.filter((c) => c.command === "agent_pause")).toHaveLength(2));
    expect(fake.unexpected).toEqual([]);
  });

  it("a failed start shows the error and Сбой; Сбросить returns to idle; a new start is possible", async () => {
    ready();
    let fail = true;
    const fake = await openAgent({
      agent_start: () => (fail ? Promise.reject("агент не найден") : null),
    });
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Запустить (тестовый режим)" }));
    expect(await screen.findByText("Ошибка: агент не найден")).toBeTruthy();
    expect(pill()).toBe("Сбой");
    fail = false;
    await user.click(screen.getByRole("button", { name: "Запустить (тестовый режим)" }));
    await vi.waitFor(() => expect(pill()).toMatch(/^Поиск идёт/));
    expect(screen.queryByText(/^Ошибка:/)).toBeNull();
    expect(fake.calls.filter((c) => c.command === "agent_start")).toHaveLength(2);
  });

  it("an agent that ended on its own shows its report and Сбой", async () => {
    ready();
    let state = "running";
    const fake = await openAgent({ agent_status: () => ({ state, started_at: "2026-03-07T09:00:00Z" }) });
    await vi.waitFor(() => expect(pill()).toMatch(/^Поиск идёт/));
    state = "idle";
    const { syncAgentEvent } = await import("../src/lib/sync");
    act(() =>
      syncAgentEvent({
        type: "error",
        message: "Агент неожиданно завершился (сигнал 9, SIGKILL).",
        log: "Error: browser closed\n    at run (index.js:1:1)",
      }),
    );
    await vi.waitFor(() => expect(pill()).toBe("Сбой"));
    expect(title()).toBe("Агент остановился. Можно запустить снова.");
    // The sentence alone: the agent's own lines are kept in its log.
    expect(screen.getByTestId("error-line").textContent).toBe(
      "Ошибка: Агент неожиданно завершился (сигнал 9, SIGKILL).",
    );
    expect(fake.calls.filter((c) => c.command === "agent_status")).toHaveLength(2);
    await userEvent.click(screen.getByRole("button", { name: "Сбросить" }));
    expect(title()).toBe("Всё готово. Поехали.");
  });

  it("a sign-in that wrote no file keeps the site's status and says the sign-in was not saved", async () => {
    ready([{ id: "hh.ru", label: "hh.ru", status: "disconnected" }]);
    await openAgent();
    const { syncAuthSuccess } = await import("../src/lib/sync");
    act(() => syncAuthSuccess({ platform: "hh.ru", storageStatePath: null }));
    expect(await screen.findByText("Ошибка: вход на hh.ru не сохранён, войдите ещё раз")).toBeTruthy();
    expect(get("varnel.platforms")).toEqual([{ id: "hh.ru", label: "hh.ru", status: "disconnected" }]);
  });

  it("a start without a résumé fails before any command", async () => {
    ready();
    window.localStorage.removeItem("varnel.resume.p_1");
    put("varnel.profiles", [profile("p_1", { role: "iOS" })]);
    await openAgent();
    // Not ready: the button is disabled, so nothing is sent at all.
    expect(screen.getByRole("button", { name: "Запустить (тестовый режим)" })).toHaveProperty("disabled", true);
  });

  it("restores running from the native status and counts the time every second", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(new Date("2026-03-07T10:00:05.400Z"));
    ready();
    await openAgent({ agent_status: () => ({ state: "running", started_at: "2026-03-07T09:00:00Z" }) });
    await vi.waitFor(() => expect(pill()).toBe("Поиск идёт · 1:00:05"));
    act(() => void vi.advanceTimersByTime(1000));
    expect(pill()).toBe("Поиск идёт · 1:00:06");
    act(() => void vi.advanceTimersByTime(2000));
    expect(pill()).toBe("Поиск идёт · 1:00:08");
  });

  it("an idle screen keeps no timer; leaving ignores a status reply that comes later", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    ready();
    const status = deferred();
    const fake = installFakeShell({ agent_status: () => status.promise });
    vi.resetModules();
    const { default: Agent } = await import("../src/routes/Agent");
    const view = renderAt("/agent", <Route path="/agent" element={<Agent />} />);
    await vi.waitFor(() => expect(fake.calls).toHaveLength(1));
    expect(vi.getTimerCount()).toBe(0);
    view.unmount();
    await act(async () => status.resolve({ state: "running", started_at: "2026-03-07T09:00:00Z" }));
    expect(document.body.textContent).toBe("");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("leaving a running screen drops its timer", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    ready();
    vi.resetModules();
    installFakeShell({ agent_status: () => ({ state: "running", started_at: "2026-03-07T09:00:00Z" }) });
    const { default: Agent } = await import("../src/routes/Agent");
    const view = renderAt("/agent", <Route path="/agent" element={<Agent />} />);
    await vi.waitFor(() => expect(pill()).toMatch(/^Поиск идёт · /));
    // The timer comes with the effect after the drawn pill, which a loaded machine may run a moment later.
    await vi.waitFor(() => expect(vi.getTimerCount()).toBe(1));
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("live mode", () => {
  it("flips and stores the choice, and starts with apply", async () => {
    ready();
    const fake = await openAgent({ agent_start: () => null });
    const user = userEvent.setup();
    const toggle = screen.getByRole("switch");
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    expect(toggle.textContent).toContain("Тестовый режим (dry-run)");
    await user.click(toggle);
    expect(window.localStorage.getItem("tolvo.liveMode")).toBe("1");
    expect(toggle.textContent).toBe("Боевой режим включёнОтклики реально отправляются на hh.ru от вашего имени");
    await user.click(screen.getByRole("button", { name: "Запустить поиск боевой" }));
    expect(fake.calls.at(-1)!.payload).toMatchObject({ args: { apply: true } });
  });

  it("reads only 1 as live", async () => {
    put("tolvo.liveMode", "yes");
    await openAgent();
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("false");
  });
});

describe("progress", () => {
  it.each([
    [0, "2%"],
    [75, "100%"],
  ])("with %i sent today draws a bar of %s", async (count, width) => {
    put("tolvo.dailySent", { date: todayText(), count });
    await openAgent();
    expect(screen.getByTestId("sent-today").textContent).toBe(String(count));
    expect(screen.getByText("/ 50")).toBeTruthy();
    expect(screen.getByTestId("daily-bar").style.width).toBe(width);
  });

  it("counts only today, and follows the counter and the last event", async () => {
    put("tolvo.dailySent", { date: "2001-01-01", count: 9 });
    put("varnel.platforms", [{ id: "hh.ru", label: "hh.ru", status: "connected" }]);
    put("tolvo.lastEvent", { type: "auth_required", platform: "hh.ru" });
    await openAgent();
    expect(screen.getByTestId("sent-today").textContent).toBe("0");
    expect(screen.queryByTestId("last-event")).toBeNull();

    put("tolvo.lastEvent", { type: "auth_required", platform: "habr" });
    act(() => void window.dispatchEvent(new CustomEvent("tq:last-event-updated")));
    expect(screen.getByTestId("last-event").textContent).toBe("Требуется авторизация: habr");

    // An event with missing members still reads as a line, never as a blank window.
    put("tolvo.lastEvent", { type: "letter" });
    act(() => void window.dispatchEvent(new CustomEvent("tq:last-event-updated")));
    expect(screen.getByTestId("last-event").textContent).toBe("Сопроводительное:  ·  слов за с");

    put("tolvo.dailySent", { date: todayText(), count: 3 });
    act(() => void window.dispatchEvent(new CustomEvent("tq:daily-sent-updated")));
    expect(screen.getByTestId("sent-today").textContent).toBe("3");
  });
});

describe("profile", () => {
  it("edits role, city and salary in the dialog", async () => {
    ready();
    await openAgent();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "iOS Engineer" }));
    const dialog = screen.getByRole("dialog", { name: "Профиль поиска" });
    const role = within(dialog).getByLabelText("Должность");
    const salary = within(dialog).getByLabelText("Зарплата от (₽)");
    expect((salary as HTMLInputElement).value).toBe("350000");
    await user.clear(role);
    expect(within(dialog).getByRole("button", { name: "Сохранить" })).toHaveProperty("disabled", true);
    await user.type(role, "ML Engineer");
    await user.clear(within(dialog).getByLabelText("Город"));
    await user.clear(salary);
    await user.type(salary, "300 000 ₽");
    await user.click(within(dialog).getByRole("button", { name: "Сохранить" }));
    expect(get("varnel.profiles")).toEqual([
      expect.objectContaining({ id: "p_1", role: "ML Engineer", cities: [], salaryFrom: 300000 }),
    ]);
    expect(screen.getByText(/^Профиль:/).textContent).toBe(
      `Профиль: ML Engineer · от ${(300000).toLocaleString("ru-RU")} ₽`,
    );
  });

  it("re-reads profile, résumé and sites on tq:profile-switched", async () => {
    ready();
    await openAgent();
    put("varnel.profiles", [profile("p_1"), profile("p_2", { role: "Android Lead", cities: [] })]);
    put("varnel.profile.active", "p_2");
    act(() => void window.dispatchEvent(new CustomEvent("tq:profile-switched")));
    expect(screen.getByText(/^Профиль:/).textContent).toBe("Профиль: Android Lead");
    // p_2 has no résumé of its own and gets a copy of the last one saved: none here.
    expect(items()[1]![0]).toBe("false");
  });
});
