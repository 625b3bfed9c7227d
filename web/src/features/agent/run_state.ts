// The agent run as the screen knows it: what each click, answer and notice
// makes of the state. Pure, so every step can be read in one table.

export type RunState = "idle" | "starting" | "running" | "paused" | "error";

export type RunEvent =
  | "restored" // the native status, read when the screen opens, says an agent runs
  | "start" // the start button
  | "started" // the start call answered
  | "paused" // the pause call answered
  | "failed" // a start or pause call was refused
  | "ended" // the agent ended on its own while the screen showed it running
  | "reset"; // the error line's reset

/** A second start is refused while one is under way. */
export function canStart(state: RunState): boolean {
  return state === "idle" || state === "error";
}

/** An agent runs, whether paused or not: the screen offers pause, not start. */
export function underWay(state: RunState): boolean {
  return state === "running" || state === "paused";
}

/** The state after `event`; an event that does not apply leaves it as it is. */
export function nextRun(state: RunState, event: RunEvent): RunState {
  switch (event) {
    case "start":
      return canStart(state) ? "starting" : state;
    case "ended":
      return state === "running" ? "error" : state;
    case "reset":
      return state === "error" ? "idle" : state;
    // Answers of the shell stand whatever the screen showed meanwhile.
    case "restored":
    case "started":
      return "running";
    case "paused":
      return "paused";
    case "failed":
      return "error";
  }
}
