// The settings screen with the shell's probe stood in and the backend as a
// real server on 127.0.0.1: what it shows, what each choice stores, logout.
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LOGOUT_QUESTION } from "../src/components/logout";
import type { LocalProbe } from "../src/lib/types";
import { json, startFakeBackend, type FakeBackend } from "./fake_backend";
import { installFakeShell, type FakeShell } from "./fake_shell";
import { get, put } from "./fixtures";
import { Route, renderAt, screen, waitFor, within } from "./render";

let backend: FakeBackend;

beforeEach(async () => {
  backend = await startFakeBackend();
  vi.stubEnv("VITE_TOLVO_API_URL", backend.url);
});

afterEach(async () => {
  vi.unstubAllEnvs();
  await backend.close();
});

type Probes = Partial<Record<"lmstudio" | "ollama", (baseUrl: string | null) => LocalProbe>>;

const down = (url: string): LocalProbe => ({ reachable: false, models: [], url });

/** A shell whose probe answers per kind; the backend's probe answers not reachable. */
function shellWith(probes: Probes, answers: Parameters<typeof installFakeShell>[0] = {}): FakeShell {
  backend.answer("/api/v1/probe-local", (req, res) => json(200, down(req.query.get("baseUrl") ?? "b"))(req, res));
  return installFakeShell({
    ...answers,
    probe_local_models: (payload) => {
      const { target, baseUrl } = (payload as { args: { target: "lmstudio" | "ollama"; baseUrl: string | null } }).args;
      return probes[target]?.(baseUrl) ?? down(baseUrl ?? "default");
    },
  });
}

async function open() {
  vi.resetModules();
  const { default: Settings } = await import("../src/routes/Settings");
  const user = userEvent.setup();
  renderAt(
    "/settings",
    <>
      <Route path="/settings" element={<Settings />} />
      <Route path="/onboarding" element={<p>onboarding</p>} />
      <Route path="/agent" element={<p>agent</p>} />
    </>,
  );
  return user;
}

const probeArgs = (fake: FakeShell) =>
  fake.calls
    .map((c) => (c.payload as { args: unknown }).args)
    .sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));

const localBlock = () => screen.getByRole("button", { name: /Локальная модель · \$0 за токены/ });
const models = () =>
  within(screen.getByRole("list", { name: "Модели" }))
    .getAllByRole("button")
    .map((b) => [b.textContent, b.getAttribute("aria-pressed")]);

// userEvent types key by key; on a busy machine a test takes seconds.
const SLOW = { timeout: 20_000 };

describe("the engine", SLOW, () => {
  it("with nothing stored probes LM Studio at the stored default and Ollama at its own, and lists only chat models", async () => {
    const fake = shellWith({
      lmstudio: (url) => ({
        reachable: true,
        models: ["text-embedding-3", "whisper-1", "SDXL", "qwen3-8b"],
        url: url ?? "",
      }),
      ollama: () => ({ reachable: true, models: ["llama3.3", "nomic-embed-text"], url: "http://localhost:11434" }),
    });
    const user = await open();
    await user.click(localBlock());
    expect(await screen.findByText("LM Studio запущен · 4 моделей")).toBeTruthy();
    expect(screen.getByText("Установлено · 1")).toBeTruthy();
    expect(models()).toEqual([["qwen3-8b", "false"]]);
    expect(screen.getByRole("button", { name: "LM Studio" }).getAttribute("aria-pressed")).toBe("true");
    expect(probeArgs(fake)).toEqual([
      { target: "lmstudio", baseUrl: "http://localhost:1234" },
      { target: "ollama", baseUrl: null },
    ]);

    await user.click(screen.getByRole("button", { name: "qwen3-8b" }));
    expect(window.localStorage.getItem("varnel.engine")).toBe(
      '{"providerId":"lmstudio_local","baseUrl":"http://localhost:1234","model":"qwen3-8b"}',
    );
    expect(models()).toEqual([["qwen3-8b", "true"]]);

    // A tab click stores the kind's default address and keeps the model; it starts no lookup.
    await user.click(screen.getByRole("button", { name: "Ollama" }));
    expect(window.localStorage.getItem("varnel.engine")).toBe(
      '{"providerId":"ollama_local","baseUrl":"http://localhost:11434","model":"qwen3-8b"}',
    );
    expect(screen.getByText("Ollama запущен · 2 моделей")).toBeTruthy();
    expect(models()).toEqual([["llama3.3", "false"]]);
    expect(fake.calls).toHaveLength(2);
    expect(fake.unexpected).toEqual([]);
  });

  it("without a backend the cloud card is dimmed with its note and fallback text, and a click stores nothing", async () => {
    shellWith({});
    await backend.close();
    const user = await open();
    const cloud = screen.getByRole("button", { name: /Tolvo Cloud/ });
    expect(cloud.textContent).toContain("Claude 4.6 Sonnet и Haiku 4.5 на нашей инфраструктуре.");
    expect(cloud.textContent).toContain("Cloud-трек требует ANTHROPIC_API_KEY на сервере");
    expect((cloud as HTMLButtonElement).disabled).toBe(true);
    await user.click(cloud);
    expect(window.localStorage.getItem("varnel.engine")).toBeNull();

    await user.click(localBlock());
    expect(await screen.findByText("LM Studio не отвечает")).toBeTruthy();
    expect(screen.getByText("Сервер не отвечает или нет загруженных моделей.")).toBeTruthy();
    expect(screen.getByText("Запустите LM Studio (Developer → Start Server) и нажмите «Обновить».")).toBeTruthy();
  });

  it("with the cloud listed, choosing it stores the bare cloud record; a model picked then joins it", async () => {
    backend.answer(
      "/api/v1/providers",
      json(200, {
        providers: [
          { id: "claude_byok", label: "BYOK", description: "свой ключ" },
          { id: "varnel_cloud", label: "Cloud", description: "Облако от Tolvo." },
        ],
        cloudAvailable: true,
      }),
    );
    shellWith({ lmstudio: (url) => ({ reachable: true, models: ["gemma-3"], url: url ?? "" }) });
    put("varnel.engine", { providerId: "lmstudio_local", baseUrl: "http://127.0.0.1:4321", model: "old" });
    const user = await open();
    const cloud = screen.getByRole("button", { name: /Tolvo Cloud/ });
    await waitFor(() => expect(cloud.textContent).toContain("Облако от Tolvo."));
    expect(cloud.textContent).not.toContain("ANTHROPIC_API_KEY");
    expect(screen.queryByText("свой ключ")).toBeNull();

    await user.click(cloud);
    expect(window.localStorage.getItem("varnel.engine")).toBe('{"providerId":"varnel_cloud"}');
    expect(cloud.getAttribute("aria-pressed")).toBe("true");

    await user.click(localBlock());
    expect(screen.getByRole("button", { name: "LM Studio" }).getAttribute("aria-pressed")).toBe("true");
    await user.click(await screen.findByRole("button", { name: "gemma-3" }));
    expect(window.localStorage.getItem("varnel.engine")).toBe('{"providerId":"varnel_cloud","model":"gemma-3"}');
  });

  it("the connection fields store each keystroke, and the next refresh looks at the address typed", async () => {
    const fake = shellWith({});
    put("varnel.engine", { providerId: "ollama_local", baseUrl: "http://localhost:11434", model: "qwen" });
    const user = await open();
    await user.click(localBlock());
    await user.click(screen.getByRole("button", { name: "Подключение" }));
    const address = screen.getByLabelText("Base URL");
    const model = screen.getByLabelText("Имя модели вручную");
    expect(model.getAttribute("placeholder")).toBe("llama3.3");

    await user.clear(address);
    expect(get("varnel.engine")).toEqual({ providerId: "ollama_local", baseUrl: "", model: "qwen" });
    await user.type(address, "http://127.0.0.1:7");
    await user.clear(model);
    await user.type(model, "phi4");
    expect(window.localStorage.getItem("varnel.engine")).toBe(
      '{"providerId":"ollama_local","baseUrl":"http://127.0.0.1:7","model":"phi4"}',
    );
    await waitFor(() => expect(fake.calls).toHaveLength(2));
    await user.click(screen.getAllByRole("button", { name: "Обновить" })[0]!);
    await waitFor(() => expect(fake.calls).toHaveLength(4));
    expect(fake.calls.slice(2).map((c) => (c.payload as { args: unknown }).args)).toContainEqual({
      target: "ollama",
      baseUrl: "http://127.0.0.1:7",
    });

    // Back to LM Studio: the other placeholder.
    await user.click(screen.getByRole("button", { name: "LM Studio" }));
    expect(screen.getByLabelText("Имя модели вручную").getAttribute("placeholder")).toBe("openai/gpt-oss-20b");
  });
});

describe("theme and account", SLOW, () => {
  it("a theme card stores and applies the theme at once", async () => {
    shellWith({});
    const user = await open();
    expect(screen.getByRole("button", { name: "Тёмная" }).getAttribute("aria-pressed")).toBe("true");
    await user.click(screen.getByRole("button", { name: "Светлая" }));
    expect(window.localStorage.getItem("tolvo.theme")).toBe("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(screen.getByRole("button", { name: "Светлая" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Тёмная" }).getAttribute("aria-pressed")).toBe("false");
  });

  it.each([
    ["no session", undefined, ["Г", "Гость", "—"]],
    [
      "a session",
      { email: "ivan@mail.ru", name: "иван петров", token: "t", createdAt: 1 },
      ["ИВ", "иван петров", "ivan@mail.ru"],
    ],
    ["a session without a name", { email: "x@y", name: "", token: "t", createdAt: 1 }, ["", "", "x@y"]],
  ])("the account card with %s", async (_name, session, [initials, name, email]) => {
    shellWith({});
    if (session) put("varnel.session", session);
    await open();
    const card = screen.getByRole("button", { name: "Выйти" }).parentElement!;
    const texts = [...card.querySelectorAll("span")].map((s) => s.textContent);
    expect(texts.slice(0, 1)).toEqual([initials]);
    expect(texts).toContain(name);
    expect(texts).toContain(email);
  });

  const everything = ["other.key", "tolvo.stats", "tolvo.theme", "varnel.profiles", "varnel.session"];
  it.each([
    [false, "cleared", "/settings", everything, 0],
    [true, "cleared", "/onboarding", ["other.key", "tolvo.theme"], 1],
    // Sign-ins that could not all be removed: told, and nothing of the page is wiped.
    [true, "refused", "/settings", everything, 1],
  ])(
    "logout asks the frame's question; answered %s with the sign-ins %s it leaves the page on %s",
    async (answer, clear, path, kept, clears) => {
      const fake = shellWith(
        {},
        {
          "plugin:sessions|clear": () =>
            clear === "cleared" ? null : Promise.reject(new Error("не удалены: auth-hh.json (Permission denied)")),
        },
      );
      const asked: string[] = [];
      const told: string[] = [];
      vi.stubGlobal("confirm", (text: string) => {
        asked.push(text);
        return Promise.resolve(answer);
      });
      vi.stubGlobal("alert", (text: string) => told.push(text));
      put("varnel.session", { email: "a@b", name: "A", token: "t", createdAt: 1 });
      put("varnel.profiles", []);
      put("tolvo.theme", "light");
      put("tolvo.stats", []);
      put("other.key", "kept");
      const user = await open();
      await user.click(screen.getByRole("button", { name: "Выйти" }));
      await vi.waitFor(() => expect(screen.getByTestId("path").textContent).toBe(path));
      expect(asked).toEqual([LOGOUT_QUESTION]);
      expect(LOGOUT_QUESTION).toBe(
        "Выйти из аккаунта? Локальные данные поиска сбросятся. Входы на площадки (hh.ru и другие) тоже будут удалены.",
      );
      await vi.waitFor(() =>
        expect(fake.calls.filter((c) => c.command === "plugin:sessions|clear")).toHaveLength(clears),
      );
      await vi.waitFor(() =>
        expect(told).toEqual(
          clear === "refused" && answer
            ? [
                "Не удалось удалить входы на площадки: не удалены: auth-hh.json (Permission denied). Данные не сброшены, попробуйте ещё раз.",
              ]
            : [],
        ),
      );
      expect(Object.keys(window.localStorage).sort()).toEqual(kept);
    },
  );

  it("the closing line names the platform and the version", async () => {
    shellWith({});
    await open();
    expect(screen.getByText("Tolvo для Linux · v0.1.0")).toBeTruthy();
  });

  it("the back link leads to the agent screen", async () => {
    shellWith({});
    const user = await open();
    await user.click(screen.getByRole("link", { name: /К агенту/ }));
    expect(screen.getByTestId("path").textContent).toBe("/agent");
  });
});
