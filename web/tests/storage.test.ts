import { describe, expect, it, vi } from "vitest";
import {
  DEFAULT_ENGINE,
  hasOnboarded,
  loadActiveProfileId,
  loadEngine,
  loadProfile,
  loadProfiles,
  loadResume,
  loadSession,
  resetAll,
  resetEverything,
  saveProfile,
  saveProfiles,
  saveResume,
  setActiveProfileId,
} from "../src/lib/storage";
import { applyTheme, loadTheme, watchSystemTheme } from "../src/lib/theme";
import { countEvents, get, profile, put, resume } from "./fixtures";

describe("reading records", () => {
  it("a fresh store has no onboarding, the LM Studio engine and the dark theme", () => {
    expect(hasOnboarded()).toBe(false);
    expect(loadEngine()).toEqual(DEFAULT_ENGINE);
    expect(DEFAULT_ENGINE).toEqual({
      providerId: "lmstudio_local",
      baseUrl: "http://localhost:1234",
      model: "openai/gpt-oss-20b",
    });
    expect(loadTheme()).toBe("dark");
  });

  it.each([
    ["an empty value", ""],
    ["text that is not JSON", "{not json"],
    ["JSON null", "null"],
  ])("%s reads as no record", (_, text) => {
    for (const key of ["varnel.session", "varnel.engine", "varnel.resume", "varnel.profile", "varnel.profiles"]) {
      put(key, text);
    }
    expect(loadSession()).toBeUndefined();
    expect(loadEngine()).toEqual(DEFAULT_ENGINE);
    expect(loadResume()).toBeUndefined();
    expect(loadProfiles()).toEqual([]);
    expect(hasOnboarded()).toBe(false);
  });

  it("a profile list of the wrong shape reads as no list", () => {
    put("varnel.profiles", { id: "p_1" });
    expect(loadProfiles()).toEqual([]);
    expect(loadProfile()).toBeUndefined();
  });
});

describe("migration of the single-profile layout", () => {
  it("turns the older profile and résumé into the list, the active id and a résumé slot", () => {
    const old = profile("p_1");
    put("varnel.profile", old);
    put("varnel.resume", resume("old cv"));
    expect(loadProfiles()).toEqual([old]);
    expect(get("varnel.profiles")).toEqual([old]);
    expect(window.localStorage.getItem("varnel.profile.active")).toBe("p_1");
    expect(get("varnel.resume.p_1")).toEqual(resume("old cv"));
    expect(hasOnboarded()).toBe(true);
  });

  it("does not run when the list exists, even empty", () => {
    put("varnel.profiles", []);
    put("varnel.profile", profile("p_1"));
    expect(loadProfiles()).toEqual([]);
    expect(window.localStorage.getItem("varnel.profile.active")).toBeNull();
  });
});

describe("profiles", () => {
  it("the first saved profile becomes the only and active one, mirrored", () => {
    saveProfile(profile("p_1"));
    expect(loadProfiles().map((p) => p.id)).toEqual(["p_1"]);
    expect(loadActiveProfileId()).toBe("p_1");
    expect(get("varnel.profile")).toEqual(profile("p_1"));
  });

  it("saving an unknown id changes the active profile's fields and keeps its id", () => {
    saveProfiles([profile("p_1"), profile("p_2")]);
    setActiveProfileId("p_2");
    saveProfile(profile("p_new", { name: "Renamed" }));
    expect(loadProfiles()).toEqual([profile("p_1"), profile("p_2", { name: "Renamed" })]);
    expect(get("varnel.profile")).toEqual(profile("p_2", { name: "Renamed" }));
  });

  it("saving a known id replaces that entry without changing the active profile", () => {
    saveProfiles([profile("p_1"), profile("p_2")]);
    saveProfile(profile("p_2", { role: "Lead" }));
    expect(loadProfiles()[1]!.role).toBe("Lead");
    expect(loadProfile()!.id).toBe("p_1");
  });

  it("setActiveProfileId announces every switch, and ignores unknown ids", () => {
    saveProfiles([profile("p_1"), profile("p_2")]);
    const name = "tq:profile-switched";
    expect(countEvents([name], () => setActiveProfileId("p_2"))[name]).toBe(1);
    expect(countEvents([name], () => setActiveProfileId("p_2"))[name]).toBe(1);
    expect(countEvents([name], () => setActiveProfileId("p_9"))[name]).toBe(0);
    expect(loadActiveProfileId()).toBe("p_2");
    expect(get("varnel.profile")).toEqual(profile("p_2"));
  });
});

describe("résumés", () => {
  it("onboarding order: a résumé saved before any profile reaches the first profile on its first read", () => {
    saveResume(resume("cv"));
    expect(window.localStorage.getItem("varnel.resume.p_1")).toBeNull();
    saveProfile(profile("p_1"));
    expect(hasOnboarded()).toBe(true);
    expect(get("varnel.resume.p_1")).toEqual(resume("cv"));
  });

  it("a profile that never saved a résumé gets a copy of the last-saved one", () => {
    saveProfiles([profile("p_1"), profile("p_2")]);
    saveResume(resume("first"));
    setActiveProfileId("p_2");
    expect(loadResume()).toEqual(resume("first"));
    saveResume(resume("second"));
    setActiveProfileId("p_1");
    expect(loadResume()).toEqual(resume("first"));
  });
});

describe("wipes", () => {
  function fill() {
    saveProfiles([profile("p_1")]);
    put("tolvo.theme", "light");
    put("tolvo.agentLog", []);
    put("other.key", "kept");
  }

  it("logout keeps only the theme of the page's keys", () => {
    fill();
    resetAll();
    expect(Object.keys(window.localStorage).sort()).toEqual(["other.key", "tolvo.theme"]);
    expect(loadTheme()).toBe("light");
  });

  it("the error reset removes the theme too", () => {
    fill();
    resetEverything();
    expect(Object.keys(window.localStorage)).toEqual(["other.key"]);
    expect(loadTheme()).toBe("dark");
  });
});

describe("theme", () => {
  it("follows the system appearance live while the stored theme is system", () => {
    let light = false;
    const listeners: Array<() => void> = [];
    vi.stubGlobal(
      "matchMedia",
      (query: string) =>
        ({
          get matches() {
            return query === "(prefers-color-scheme: light)" && light;
          },
          addEventListener: (_: string, cb: () => void) => listeners.push(cb),
        }) as unknown as MediaQueryList,
    );
    put("tolvo.theme", "system");
    applyTheme();
    watchSystemTheme();
    watchSystemTheme();
    expect(document.documentElement.dataset.theme).toBe("dark");
    light = true;
    listeners.forEach((cb) => cb());
    expect(listeners).toHaveLength(1);
    expect(document.documentElement.dataset.theme).toBe("light");
  });

  it("an unrecognised stored theme is applied as it is, which shows dark", () => {
    put("tolvo.theme", "sepia");
    applyTheme();
    expect(document.documentElement.dataset.theme).toBe("sepia");
  });
});
