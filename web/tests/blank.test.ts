// Blank is empty: a role, a résumé text, a city or a search phrase of only
// white space counts as not filled in by every rule of the page that asks.
import { beforeEach, describe, expect, it } from "vitest";
import { profileFromDialog } from "../src/lib/agent_screen";
import { filled } from "../src/lib/blank";
import { canAdvance, finishOnboarding, initialValues } from "../src/lib/onboarding";
import { buildStartArgs } from "../src/lib/start_args";
import { loadResume } from "../src/lib/storage";
import { profile, put, resume } from "./fixtures";

const BLANKS = ["", " ", "   ", "\t", "\n", " \u00a0\u3000 "];

describe.each(BLANKS)("the blank %j", (blank) => {
  beforeEach(() => window.localStorage.clear());

  it.each<[string, () => unknown, unknown]>([
    ["is not filled in", () => filled(blank), false],
    [
      "as a role keeps the wizard on its profile step",
      () => canAdvance("profile", { ...initialValues(), role: blank }),
      false,
    ],
    [
      "as a pasted résumé keeps the wizard on its résumé step",
      () => canAdvance("resume", { ...initialValues(), resumeText: blank }),
      false,
    ],
    [
      "as the résumé at the finish gives way to the role's line",
      () => {
        finishOnboarding({ ...initialValues(), resumeText: blank, role: "iOS Engineer" });
        return loadResume()?.text;
      },
      "Роль: iOS Engineer. Грейд: senior.",
    ],
    [
      "as the profile dialog's city leaves no city",
      () => profileFromDialog(profile("p_1"), { role: "iOS", city: blank, salary: "" }, 1).cities,
      [],
    ],
    [
      "as the profile dialog's role names a new profile «Профиль»",
      () => profileFromDialog(undefined, { role: blank, city: "", salary: "" }, 1).name,
      "Профиль",
    ],
    [
      "as a stored city never reaches the agent's search",
      () => {
        put("varnel.profiles", [profile("p_1", { cities: [blank, "Казань"] })]);
        put("varnel.resume.p_1", resume("Swift"));
        const args = buildStartArgs();
        return [args.profile.cities, args.resume.cities];
      },
      [["Казань"], ["Казань"]],
    ],
  ])("%s", (_, rule, expected) => {
    expect(rule()).toEqual(expected);
  });
});

it.each(["iOS", " iOS ", "\tМосква"])("%j is filled in, as typed", (value) => {
  expect(filled(value)).toBe(true);
});
