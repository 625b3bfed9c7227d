// The run behind the agent screen: restored from the native status when the
// screen opens, started and paused through the shell, noticed when the agent
// ends on its own, and the one error line the screen shows. Redrawn once a
// second for the elapsed time while there is one to show.
import { useCallback, useEffect, useRef, useState } from "react";
import { failureText, startFailureText } from "../../lib/agent_screen";
import { authOpenWindow, getAgentStatus, pauseAgent, startAgent } from "../../lib/bridge";
import { onPageEvent } from "../../lib/page_events";
import { everyWhileSeen } from "../../lib/page_visible";
import { loadPlatforms } from "../../lib/storage";
import { lastUnsavedSignIn, loadLastEvent } from "../../lib/sync";
import { isRecord } from "../../lib/types";
import { canStart, nextRun, type RunEvent, type RunState } from "./run_state";
import { text } from "./text";

export interface AgentRun {
  run: RunState;
  error: string | undefined;
  /** The run's error is the agent's own end, not a refused call. */
  stopped: boolean;
  startedAt: number | undefined;
  /** Where this run's part of the agent log begins. */
  runSince: number | undefined;
  start: (live: boolean) => void;
  pause: () => void;
  signIn: (id: string) => void;
  resetError: () => void;
}

export function useAgentRun(): AgentRun {
  const [run, setRunState] = useState<RunState>("idle");
  const [error, setError] = useState<string | undefined>(undefined);
  const [stopped, setStopped] = useState(false);
  const [startedAt, setStartedAt] = useState<number | undefined>(undefined);
  // The start click, so that nothing the agent reports before the start call answers is missed.
  const [runSince, setRunSince] = useState<number | undefined>(undefined);
  const [, setTick] = useState(0);

  // Replies that arrive after the screen was left are dropped.
  const open = useRef(true);
  // The guard against a second start reads the state as it is now, not as
  // it was when the click handler was drawn.
  const runRef = useRef<RunState>("idle");
  const step = useCallback((event: RunEvent) => {
    runRef.current = nextRun(runRef.current, event);
    setRunState(runRef.current);
  }, []);

  useEffect(() => {
    open.current = true;
    getAgentStatus()
      .then((status) => {
        if (!open.current || !isRecord(status) || status.state !== "running") return;
        step("restored");
        const at = Date.parse(text((status as { started_at?: unknown }).started_at));
        setStartedAt(Number.isNaN(at) ? undefined : at);
        setRunSince(Number.isNaN(at) ? -Infinity : at);
      })
      .catch(() => {
        /* the screen stays idle */
      });
    const stops = [
      onPageEvent("tq:last-event-updated", () => {
        // An agent that ended on its own reports it as an error: the screen asks whether it still runs.
        const last = loadLastEvent();
        if (last?.type !== "error" || runRef.current !== "running") return;
        getAgentStatus()
          .then((status) => {
            if (!open.current || !isRecord(status) || status.state === "running" || runRef.current !== "running")
              return;
            step("ended");
            setStopped(true);
            setError(text(last.message));
          })
          .catch(() => {
            /* the screen keeps its state */
          });
      }),
      onPageEvent("tq:sign-in-unsaved", () => {
        const key = lastUnsavedSignIn();
        const site = loadPlatforms().find((s) => isRecord(s) && s.id === key);
        setError(`вход на ${site?.label ?? key ?? "площадку"} не сохранён, войдите ещё раз`);
      }),
    ];
    return () => {
      open.current = false;
      for (const stop of stops) stop();
    };
  }, [step]);

  // Nothing else on the screen moves with the clock: an idle screen is not redrawn,
  // nor one in a minimised window (the figure is brought up to date when it is seen again).
  useEffect(() => {
    if (startedAt === undefined) return;
    return everyWhileSeen(() => setTick((n) => n + 1), 1000, { onShow: true });
  }, [startedAt]);

  // A refused call shows its text in the error line and, for the run's own commands, the error state.
  const refused = (failure: unknown, says: (failure: unknown) => string = failureText) => {
    if (!open.current) return;
    setError(says(failure));
    step("failed");
  };

  const start = (live: boolean) => {
    if (!canStart(runRef.current)) return;
    step("start");
    setError(undefined);
    setStopped(false);
    setRunSince(Date.now());
    startAgent({ apply: live }).then(
      () => {
        if (!open.current) return;
        setStartedAt(Date.now());
        step("started");
      },
      (failure: unknown) => refused(failure, startFailureText),
    );
  };

  const pause = () => {
    pauseAgent().then(
      () => {
        if (open.current) step("paused");
      },
      (failure: unknown) => refused(failure),
    );
  };

  const signIn = (id: string) => {
    authOpenWindow(id).catch((failure: unknown) => {
      if (open.current) setError(failureText(failure));
    });
  };

  const resetError = () => {
    setError(undefined);
    setStopped(false);
    step("reset");
  };

  return { run, error, stopped, startedAt, runSince, start, pause, signIn, resetError };
}
