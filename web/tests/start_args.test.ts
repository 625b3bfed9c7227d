import { describe, expect, it } from "vitest";
import { buildStartArgs, extractHighlights, extractStack, NOT_CONFIGURED } from "../src/lib/start_args";
import { saveEngine, saveProfile, saveResume, saveSession } from "../src/lib/storage";
import { profile, resume } from "./fixtures";

describe("extractHighlights", () => {
  it("keeps trimmed lines of 25 to 219 characters, the first six, duplicates included", () => {
    const line = (n: number, c = "a") => c.repeat(n);
    const text = ["short", `  ${line(25)}  `, line(219, "b"), line(220, "c"), line(30, "d"), line(30, "d")].join(
      "\r\n",
    );
    expect(extractHighlights(text)).toEqual([line(25), line(219, "b"), line(30, "d"), line(30, "d")]);
    const many = Array.from({ length: 8 }, (_, i) => `${i} ${line(30)}`).join("\n");
    expect(extractHighlights(many)).toHaveLength(6);
    expect(extractHighlights("one\ntwo\nthree")).toEqual([]);
  });
});

describe("extractStack", () => {
  it.each([
    ["javascript, node.js", ["JavaScript", "Node.js"]],
    ["Built apps in SwiftUI", ["SwiftUI"]],
    ["Swift and SwiftUI", ["Swift", "SwiftUI"]],
    ["c# and ruby on rails; GRPC", ["C#", "Ruby on Rails", "gRPC"]],
    ["Go_lang golang Go.", ["Go"]],
    ["kubernetes/docker", ["Docker", "Kubernetes"]],
    ["", []],
  ])("%j gives %j", (text, tags) => {
    expect(extractStack(text)).toEqual(tags);
  });
});

describe("buildStartArgs", () => {
  it("fails before anything else without a profile or a résumé", () => {
    expect(() => buildStartArgs()).toThrow(NOT_CONFIGURED);
    saveProfile(profile("p_1"));
    expect(() => buildStartArgs()).toThrow(NOT_CONFIGURED);
  });

  it("builds the arguments from the stored records, leaving out what is missing", () => {
    saveResume(resume("Senior iOS developer with Swift and Kotlin\nshort"));
    saveProfile(profile("p_1", { salaryFrom: 300000 }));
    expect(buildStartArgs()).toEqual({
      apiUrl: "http://localhost:3000",
      resume: {
        role: "iOS Engineer",
        cities: ["Москва"],
        highlights: ["Senior iOS developer with Swift and Kotlin"],
        stack: ["Swift", "Kotlin"],
        rawText: "Senior iOS developer with Swift and Kotlin\nshort",
      },
      profile: {
        id: "p_1",
        role: "iOS Engineer",
        cities: ["Москва"],
        salaryFrom: 300000,
        remoteOk: true,
        blacklist: [],
      },
      platforms: ["hh.ru"],
      apply: false,
      cycleIntervalMs: 240000,
      maxPerCycle: 8,
      engine: { providerId: "lmstudio_local", baseUrl: "http://localhost:1234", model: "openai/gpt-oss-20b" },
    });
  });

  it("takes the session token, the options and the stored engine", () => {
    saveResume(resume("cv"));
    saveProfile(profile("p_1", { grade: "senior" }));
    saveSession({ email: "a@b.c", name: "A", token: "tok", createdAt: 1 });
    saveEngine({ providerId: "ollama_local", baseUrl: "http://localhost:11434" });
    const args = buildStartArgs({ apply: true, cycleIntervalMs: 1000, maxPerCycle: 2 });
    expect(args).toMatchObject({ sessionToken: "tok", apply: true, cycleIntervalMs: 1000, maxPerCycle: 2 });
    expect(args.resume.grade).toBe("senior");
    expect(args.engine).toEqual({ providerId: "ollama_local", baseUrl: "http://localhost:11434" });
    expect(buildStartArgs({ engineOverride: { providerId: "varnel_cloud" } }).engine).toEqual({
      providerId: "varnel_cloud",
    });
  });
});
