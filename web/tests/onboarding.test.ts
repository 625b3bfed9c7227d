// The wizard's rules and its finish: the e-mail check, the account hint,
// site toggling, the stand-in for a file without text, and the records the
// finish writes, on an empty store and over a stored profile.
import { describe, expect, it, vi } from "vitest";
import {
  accountHint,
  advanceFeed,
  canAdvance,
  finishOnboarding,
  initialFeed,
  initialValues,
  isValidEmail,
  localToken,
  toggleSite,
} from "../src/lib/onboarding";
import { fileStandIn, hasNoText } from "../src/lib/resume_file";
import { hasOnboarded, loadResume } from "../src/lib/storage";
import { countEvents, get, profile, put, resume } from "./fixtures";

describe("isValidEmail", () => {
  it.each([
    ["a@b.c", true],
    [" a@b.c ", true],
    ["first.last@mail.example.ru", true],
    ["a@b..c", true],
    ["a@.c", false],
    ["a@b.", false],
    ["a@bc", false],
    ["@b.c", false],
    ["a@b@c.d", false],
    ["a b@c.d", false],
    ["", false],
  ])("%j → %s", (email, valid) => {
    expect(isValidEmail(email)).toBe(valid);
  });
});

describe("account hint", () => {
  it.each([
    ["", "", undefined],
    ["   ", "a@b.c", "Введите email и имя, чтобы продолжить."],
    ["Иван", "", "Введите email и имя, чтобы продолжить."],
    ["Иван", "ivan@mailru", "Похоже, email указан некорректно."],
    ["Иван", "ivan@mail.ru", undefined],
  ])("name %j, e-mail %j", (name, email, hint) => {
    expect(accountHint({ name, email })).toBe(hint);
    expect(canAdvance("account", { ...initialValues(), name, email })).toBe(hint === undefined && name !== "");
  });
});

it("lets the résumé step go on with a text or a file name", () => {
  const values = initialValues();
  expect(canAdvance("resume", values)).toBe(false);
  expect(canAdvance("resume", { ...values, resumeText: "Опыт" })).toBe(true);
  expect(canAdvance("resume", { ...values, resumeFileName: "cv.pdf" })).toBe(true);
  expect(canAdvance("platforms", { ...values, sites: [] })).toBe(false);
});

it("toggles sites keeping the order of choosing", () => {
  let sites = initialValues().sites;
  expect(sites).toEqual(["hh.ru", "habr_career", "getmatch"]);
  sites = toggleSite(sites, "habr_career");
  sites = toggleSite(sites, "geekjob");
  sites = toggleSite(sites, "habr_career");
  expect(sites).toEqual(["hh.ru", "getmatch", "geekjob", "habr_career"]);
});

it.each([
  ["cv.pdf", 0, "[файл cv.pdf, 0.0 КБ]"],
  ["scan.pdf", 1536, "[файл scan.pdf, 1.5 КБ]"],
  ["photo.png", 2_000_000, "[файл photo.png, 1953.1 КБ]"],
])("a file %s of %i bytes without text stands in as %s", (name, size, text) => {
  expect(fileStandIn(name, size)).toBe(text);
  expect(hasNoText({ filename: name, text })).toBe(true);
});

it.each([
  ["a read text", { filename: "cv.pdf", text: "Опыт: 8 лет" }],
  ["the stand-in of another file", { filename: "cv.pdf", text: "[файл other.pdf, 1.0 КБ]" }],
  ["a pasted text without a file", { text: "[файл cv.pdf, 1.0 КБ]" }],
])("a résumé with %s has text", (_, resume) => {
  expect(hasNoText(resume)).toBe(false);
});

it("makes a dev- token from the digits of a random fraction", () => {
  expect(localToken(() => 0.5)).toBe("dev-i");
  expect(localToken()).toMatch(/^dev-[0-9a-z]{1,8}$/);
});

describe("finish", () => {
  it("from the first step with nothing entered stores the defaults, then announces", () => {
    vi.spyOn(Math, "random").mockReturnValue(0.123456789);
    const seen: string[] = [];
    window.addEventListener("tq:onboarded", () => seen.push(String(window.localStorage.getItem("varnel.session"))), {
      once: true,
    });
    finishOnboarding(initialValues(), Date.UTC(2026, 0, 2, 3, 4, 5, 6));

    const now = Date.UTC(2026, 0, 2, 3, 4, 5, 6);
    expect(get("varnel.resume")).toEqual({ text: "Роль: . Грейд: senior.", uploadedAt: "2026-01-02T03:04:05.006Z" });
    const stored = {
      id: `p_${now}`,
      name: " · Москва",
      role: "",
      grade: "senior",
      cities: ["Москва"],
      salaryFrom: 250000,
      remoteOk: true,
      blacklist: [],
    };
    expect(get("varnel.profiles")).toEqual([stored]);
    expect(window.localStorage.getItem("varnel.profile.active")).toBe(`p_${now}`);
    expect(get("varnel.platforms")).toEqual([
      { id: "hh.ru", label: "hh.ru", status: "disconnected" },
      { id: "habr_career", label: "Хабр Карьера", status: "disconnected" },
      { id: "getmatch", label: "getmatch", status: "disconnected" },
    ]);
    const session = { email: "guest@tolvo.local", name: "Гость", token: "dev-4fzzzxjy", createdAt: now };
    expect(get("varnel.session")).toEqual(session);
    // The announcement comes after every write.
    expect(seen).toEqual([JSON.stringify(session)]);
    expect(hasOnboarded()).toBe(true);
    expect(loadResume()).toEqual(get("varnel.resume"));
  });

  it("keeps the values as typed, names the session, and signs in to no site", () => {
    finishOnboarding(
      {
        ...initialValues(),
        email: " ivan@mail.ru ",
        name: "",
        resumeText: "Senior iOS, 8 лет",
        resumeFileName: "cv.docx",
        role: "iOS Lead",
        grade: "lead",
        city: "",
        salaryFrom: 400000,
        remoteOk: false,
        sites: ["linkedin", "hh.ru"],
      },
      1000,
    );
    expect(get("varnel.resume")).toMatchObject({ filename: "cv.docx", text: "Senior iOS, 8 лет" });
    expect(get("varnel.profiles")).toEqual([
      expect.objectContaining({
        name: "iOS Lead · ",
        cities: [""],
        grade: "lead",
        salaryFrom: 400000,
        remoteOk: false,
      }),
    ]);
    expect(get("varnel.platforms")).toEqual([
      { id: "linkedin", label: "LinkedIn", status: "disconnected" },
      { id: "hh.ru", label: "hh.ru", status: "disconnected" },
    ]);
    expect(get("varnel.session")).toMatchObject({ email: " ivan@mail.ru ", name: " ivan" });
  });

  it("keeps the status a stored site already had, in the chosen order", () => {
    put("varnel.platforms", [
      { id: "hh.ru", label: "hh.ru", status: "connected" },
      { id: "linkedin", label: "LinkedIn", status: "syncing" },
      { id: "habr", label: "Habr Career", status: "connected" },
    ]);
    finishOnboarding({ ...initialValues(), role: "iOS", sites: ["getmatch", "linkedin", "hh.ru"] }, 3000);
    expect(get("varnel.platforms")).toEqual([
      { id: "getmatch", label: "getmatch", status: "disconnected" },
      { id: "linkedin", label: "LinkedIn", status: "syncing" },
      { id: "hh.ru", label: "hh.ru", status: "connected" },
    ]);
  });

  it("over a stored profile takes its place under its id and keeps the other profiles", () => {
    put("varnel.profiles", [profile("p_old"), profile("p_other")]);
    put("varnel.resume.p_other", resume("other cv"));
    put("varnel.session", { email: "x@y.z", name: "X", token: "real", createdAt: 1 });
    finishOnboarding({ ...initialValues(), role: "ML", resumeText: "new cv" }, 2000);
    const profiles = get("varnel.profiles") as Array<{ id: string; role: string }>;
    expect(profiles.map((p) => [p.id, p.role])).toEqual([
      ["p_old", "ML"],
      ["p_other", "iOS Engineer"],
    ]);
    expect(get("varnel.resume.p_old")).toMatchObject({ text: "new cv" });
    expect(get("varnel.resume.p_other")).toMatchObject({ text: "other cv" });
    expect(get("varnel.session")).toMatchObject({ token: expect.stringMatching(/^dev-/) });
  });

  it("stops at a refused write: earlier records stay, later ones and the event do not happen", () => {
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === "varnel.platforms") throw new DOMException("full", "QuotaExceededError");
      setItem.call(this, key, value);
    });
    const counts = countEvents(["tq:onboarded"], () => {
      expect(() => finishOnboarding({ ...initialValues(), role: "iOS" })).toThrow();
    });
    expect(counts["tq:onboarded"]).toBe(0);
    expect(get("varnel.resume")).not.toBeNull();
    expect(get("varnel.profiles")).not.toBeNull();
    expect(get("varnel.platforms")).toBeNull();
    expect(get("varnel.session")).toBeNull();
  });
});

it("the side feed starts with five rows and keeps the last seven, wrapping through the samples", () => {
  let feed = initialFeed(Date.now());
  expect(feed.map((r) => r.id)).toEqual([0, 1, 2, 3, 4]);
  for (let i = 0; i < 20; i++) feed = advanceFeed(feed, Date.now());
  expect(feed.map((r) => r.id)).toEqual([18, 19, 20, 21, 22, 23, 24]);
  expect(feed[1]!.tone).toBe("scan");
  expect(feed[6]!.tone).toBe("writing");
});
