// The agent run's steps: each event from each state, and the two questions
// the screen asks of a state.
import { describe, expect, it } from "vitest";
import { canStart, nextRun, underWay, type RunEvent, type RunState } from "../src/features/agent/run_state";

const STATES: RunState[] = ["idle", "starting", "running", "paused", "error"];

// One row an event: the state it leads to from idle, starting, running, paused and error.
const NEXT: Array<[RunEvent, RunState[]]> = [
  ["start", ["starting", "starting", "running", "paused", "starting"]],
  ["started", ["running", "running", "running", "running", "running"]],
  ["restored", ["running", "running", "running", "running", "running"]],
  ["paused", ["paused", "paused", "paused", "paused", "paused"]],
  ["failed", ["error", "error", "error", "error", "error"]],
  ["ended", ["idle", "starting", "error", "paused", "error"]],
  ["reset", ["idle", "starting", "running", "paused", "idle"]],
];

describe("nextRun", () => {
  it.each(NEXT)("%s", (event, after) => {
    expect(STATES.map((state) => nextRun(state, event))).toEqual(after);
  });
});

describe("the screen's questions", () => {
  it.each([
    ["idle", true, false],
    ["starting", false, false],
    ["running", false, true],
    ["paused", false, true],
    ["error", true, false],
  ] as Array<[RunState, boolean, boolean]>)("%s: start %s, under way %s", (state, start, going) => {
    expect(canStart(state)).toBe(start);
    expect(underWay(state)).toBe(going);
  });
});
