// The backend client against a real HTTP server on 127.0.0.1: paths,
// bodies in their key order, the bearer token, replies and failures.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveEngine, saveSession } from "../src/lib/storage";
import { json, startFakeBackend, text, type FakeBackend } from "./fake_backend";

let backend: FakeBackend;

beforeEach(async () => {
  backend = await startFakeBackend();
  vi.stubEnv("VITE_TOLVO_API_URL", backend.url);
  vi.resetModules();
});

afterEach(async () => {
  vi.unstubAllEnvs();
  await backend.close();
});

const loadApi = async () => (await import("../src/lib/backend")).api;

const resume = { role: "iOS Engineer", highlights: ["a"], stack: ["Swift"], rawText: "cv" };
const vacancy = { url: "https://x/1", source: "hh", title: "iOS", company: "Acme", description: "d" };

describe("api", () => {
  it("posts score and draft bodies in their key order, with the engine stored at the time of the call", async () => {
    const api = await loadApi();
    backend.answer("/api/v1/score", json(200, { scores: [], promptVersion: "v1" }));
    backend.answer("/api/v1/draft", json(200, { draft: { letter: "L" }, quota: { dailyUsed: 1 } }));

    saveEngine({ providerId: "ollama_local", baseUrl: "http://localhost:11434", model: "llama3.3" });
    expect(await api.score("p_1", resume, [vacancy])).toEqual({ scores: [], promptVersion: "v1" });
    saveEngine({ providerId: "varnel_cloud" });
    expect(await api.draft("p_1", resume, vacancy)).toEqual({ draft: { letter: "L" }, quota: { dailyUsed: 1 } });

    const [score, draft] = backend.requests;
    expect([score?.method, score?.path, draft?.method, draft?.path]).toEqual([
      "POST",
      "/api/v1/score",
      "POST",
      "/api/v1/draft",
    ]);
    expect(score?.body).toBe(
      JSON.stringify({
        profileId: "p_1",
        resume,
        vacancies: [vacancy],
        provider: { providerId: "ollama_local", baseUrl: "http://localhost:11434", model: "llama3.3" },
      }),
    );
    expect(draft?.body).toBe(
      JSON.stringify({ profileId: "p_1", resume, vacancy, provider: { providerId: "varnel_cloud" } }),
    );
    expect(score?.headers["content-type"]).toBe("application/json");
  });

  it.each([
    ["a session with a token", { email: "a@b", name: "A", token: "tok-1", createdAt: 1 }, "Bearer tok-1"],
    ["a session with an empty token", { email: "a@b", name: "A", token: "", createdAt: 1 }, undefined],
    ["no session", undefined, undefined],
  ])("GET quota and providers with %s", async (_name, session, authorization) => {
    const api = await loadApi();
    if (session) saveSession(session);
    const quota = {
      dailyUsed: 3,
      dailyLimit: 50,
      resetAt: "2026-01-02T00:00:00Z",
      profilesActive: 1,
      profilesLimit: 3,
    };
    const list = { providers: [{ id: "varnel_cloud", label: "Cloud", description: "d" }], cloudAvailable: true };
    backend.answer("/api/v1/quota", json(200, quota));
    backend.answer("/api/v1/providers", json(200, list));

    expect(await api.quota()).toEqual(quota);
    expect(await api.providers()).toEqual(list);
    expect(backend.requests.map((r) => [r.method, r.path, r.body, r.headers.authorization])).toEqual([
      ["GET", "/api/v1/quota", "", authorization],
      ["GET", "/api/v1/providers", "", authorization],
    ]);
  });

  it("fails with the status and body, with the parse error, and with the network error", async () => {
    const api = await loadApi();
    backend.answer("/api/v1/quota", text(503, "backend asleep"));
    await expect(api.quota()).rejects.toThrow(/^API 503: backend asleep$/);

    backend.answer("/api/v1/providers", text(200, "<html>not json</html>"));
    await expect(api.providers()).rejects.toThrow(SyntaxError);

    await backend.close();
    await expect(api.providers()).rejects.toThrow(TypeError);
  });
});
