// The local-provider lookup: the shell's probe first, the backend's probe
// (a real server on 127.0.0.1) second, its time limit, and the model filter.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveSession } from "../src/lib/storage";
import type { LocalProbe } from "../src/lib/types";
import { json, startFakeBackend, text, type FakeBackend } from "./fake_backend";
import { installFakeShell } from "./fake_shell";

let backend: FakeBackend;

beforeEach(async () => {
  backend = await startFakeBackend();
  vi.stubEnv("VITE_TOLVO_API_URL", backend.url);
});

afterEach(async () => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  await backend.close();
});

// The bridge decides when loaded whether it runs in the shell.
async function freshLookup() {
  vi.resetModules();
  return import("../src/lib/local_providers");
}

const up = (url: string, models: string[]): LocalProbe => ({ reachable: true, models, url });
const down = (url: string): LocalProbe => ({ reachable: false, models: [], url });

describe("filterChatModels", () => {
  it("drops models named like embedding, speech, image and rerank models, case-blind, in order", async () => {
    const { filterChatModels } = await freshLookup();
    expect(
      filterChatModels([
        "text-embedding-nomic",
        "qwen2.5-7b-instruct",
        "whisper-large-v3",
        "SDXL-turbo",
        "FLUX.1-schnell",
        "llama3.3:70b",
        "bge-m3",
        "BAAI/bge-reranker",
        "kokoro-82m",
        "all-MiniLM-L6",
        "voyage-3",
        "sd-1.5",
        "stable-diffusion-xl",
        "openai/gpt-oss-20b",
        "piper-tts",
      ]),
    ).toEqual(["qwen2.5-7b-instruct", "llama3.3:70b", "openai/gpt-oss-20b"]);
  });
});

describe("the backend's probe", () => {
  it("asks with the kind and a non-empty base URL, without headers of ours, and takes a 2xx reply as it is", async () => {
    const { probeViaFrontend } = await freshLookup();
    saveSession({ email: "a@b", name: "A", token: "secret", createdAt: 1 });
    const reply = up("http://127.0.0.1:9/x y", ["m1"]);
    backend.answer("/api/v1/probe-local", json(200, reply));

    expect(await probeViaFrontend("ollama", "http://127.0.0.1:9/x y&z")).toEqual(reply);
    expect(await probeViaFrontend("lmstudio", "")).toEqual(reply);
    expect(await probeViaFrontend("lmstudio")).toEqual(reply);

    const queries = backend.requests.map((r) => [...r.query.entries()]);
    expect(queries).toEqual([
      [
        ["target", "ollama"],
        ["baseUrl", "http://127.0.0.1:9/x y&z"],
      ],
      [["target", "lmstudio"]],
      [["target", "lmstudio"]],
    ]);
    for (const r of backend.requests) {
      expect(r.headers.authorization).toBeUndefined();
      expect(r.headers["content-type"]).toBeUndefined();
    }
  });

  it.each([
    ["an error status", text(500, JSON.stringify(up("x", ["m"]))), "ollama", "http://h:1", "http://h:1"],
    ["a body that is not JSON", text(200, "nope"), "ollama", undefined, "http://localhost:11434"],
    ["a JSON value that is not a record", text(200, "null"), "lmstudio", undefined, "http://localhost:1234"],
    ["an empty base URL", text(500, ""), "lmstudio", "", ""],
  ] as const)("%s gives the not-reachable record at the fallback URL", async (_name, answer, kind, baseUrl, url) => {
    const { probeViaFrontend } = await freshLookup();
    backend.answer("/api/v1/probe-local", answer);
    expect(await probeViaFrontend(kind, baseUrl)).toEqual(down(url));
  });

  it("a backend nobody listens on gives the not-reachable record", async () => {
    const { probeViaFrontend } = await freshLookup();
    await backend.close();
    expect(await probeViaFrontend("lmstudio")).toEqual(down("http://localhost:1234"));
  });

  it.each([
    ["no reply at all", () => {}],
    [
      "a reply whose body never ends",
      (_req: unknown, res: import("node:http").ServerResponse) => {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.write('{"reachable":true,');
      },
    ],
  ])("gives up after 3000 ms on %s", async (_name, answer) => {
    const { probeViaFrontend, TIMEOUT_MS } = await freshLookup();
    expect(TIMEOUT_MS).toBe(3000);
    backend.answer("/api/v1/probe-local", answer);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const arrived = backend.nextRequest();
    let settled: LocalProbe | undefined;
    const probe = probeViaFrontend("ollama").then((r) => (settled = r));
    await arrived;
    await vi.advanceTimersByTimeAsync(TIMEOUT_MS - 1);
    expect(settled).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    await probe;
    expect(settled).toEqual(down("http://localhost:11434"));
  });
});

describe("one lookup", () => {
  const backendUp = up("http://localhost:1234", ["from-backend"]);

  it.each([
    [
      "the shell's answer when it reached the server",
      up("http://localhost:1234", ["native"]),
      backendUp,
      up("http://localhost:1234", ["native"]),
      0,
    ],
    ["the backend's answer when only the backend reached it", down("http://localhost:1234"), backendUp, backendUp, 1],
    [
      "the shell's record when neither reached it",
      down("http://native"),
      down("http://backend"),
      down("http://native"),
      1,
    ],
    [
      "the backend's record when the shell's call is rejected",
      new Error("probe broke"),
      down("http://backend"),
      down("http://backend"),
      1,
    ],
  ])("answers %s", async (_name, native, fromBackend, expected, backendCalls) => {
    const fake = installFakeShell({
      probe_local_models: () => {
        if (native instanceof Error) throw native;
        return native;
      },
    });
    backend.answer("/api/v1/probe-local", json(200, fromBackend));
    const { probeLmStudio, shellAvailable } = await freshLookup();
    expect(shellAvailable).toBe(true);
    expect(await probeLmStudio()).toEqual(expected);
    expect(fake.calls).toEqual([
      { command: "probe_local_models", payload: { args: { target: "lmstudio", baseUrl: null } } },
    ]);
    expect(backend.requests).toHaveLength(backendCalls);
  });

  it("hands the shell the base URL as given, an empty one included", async () => {
    const fake = installFakeShell({ probe_local_models: () => up("u", ["m"]) });
    const { probeOllama } = await freshLookup();
    await probeOllama("http://127.0.0.1:5555");
    await probeOllama("");
    expect(fake.calls.map((c) => c.payload)).toEqual([
      { args: { target: "ollama", baseUrl: "http://127.0.0.1:5555" } },
      { args: { target: "ollama", baseUrl: "" } },
    ]);
  });

  it("outside the shell asks only the backend", async () => {
    backend.answer("/api/v1/probe-local", json(200, down("http://localhost:11434")));
    const { probeOllama, probeViaShell, shellAvailable } = await freshLookup();
    expect(shellAvailable).toBe(false);
    expect(await probeViaShell("ollama")).toBeUndefined();
    expect(await probeOllama()).toEqual(down("http://localhost:11434"));
    expect(backend.requests.map((r) => r.query.get("target"))).toEqual(["ollama"]);
  });
});
