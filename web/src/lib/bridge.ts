// The page's way to the native side: the only module that touches
// window.tolvo. Inside the shell it calls the agent and sign-in commands
// and listens to app events; in a plain browser (development) it logs the
// calls, reports the agent idle and plays the scripted agent instead.
//
//   startAgent, pauseAgent, getAgentStatus, authOpenWindow  — commands
//   subscribeAgent(Batches), subscribeAuthSuccess, listenAppEvent — app events
//   probeLocalModels                                          — the local model probe
//   launchAddresses                                           — the links the app was started with
//   confirmDialog, alertDialog                                — the shell's confirm and message
//   clearSignIns                                              — the logout's native half
//
// Command failures reach the caller with the shell's error text unchanged.

import { playMockSequence } from "./mock_agent";
import { buildStartArgs, type StartOptions } from "./start_args";
import { isRecord, type AgentEvent, type AgentStatus, type AuthSuccess, type LocalProbe } from "./types";

export interface TolvoShell {
  invoke(command: string, payload?: object): Promise<unknown>;
  listen(event: string, cb: (e: { event: string; payload: unknown }) => void): Promise<() => void>;
}

declare global {
  interface Window {
    tolvo?: TolvoShell;
  }
}

const shell: TolvoShell | undefined = typeof window.tolvo?.invoke === "function" ? window.tolvo : undefined;

/** Whether the page runs inside the desktop shell; fixed when the page loads. */
export const shellAvailable: boolean = shell !== undefined;

export type { StartOptions };

export async function startAgent(options: StartOptions = {}): Promise<void> {
  const args = buildStartArgs(options);
  if (shell) {
    await shell.invoke("agent_start", { args });
  } else {
    console.log("[mock] startAgent", args);
  }
}

export async function pauseAgent(): Promise<void> {
  if (shell) {
    await shell.invoke("agent_pause");
  } else {
    console.log("[mock] pauseAgent");
  }
}

export async function getAgentStatus(): Promise<AgentStatus> {
  if (!shell) return { state: "idle" };
  return (await shell.invoke("agent_status")) as AgentStatus;
}

export async function authOpenWindow(platform: string): Promise<void> {
  if (shell) {
    await shell.invoke("auth_open_window", { args: { platform } });
  } else {
    console.log("[mock] authOpenWindow", platform);
  }
}

/**
 * Asks the shell's probe which models a local LM Studio or Ollama server
 * offers. Outside the shell there is no probe: undefined.
 */
export async function probeLocalModels(target: string, baseUrl: string | null): Promise<LocalProbe | undefined> {
  if (!shell) return undefined;
  return (await shell.invoke("probe_local_models", { args: { target, baseUrl } })) as LocalProbe;
}

/**
 * Listens to the app event `name` inside the shell and returns the function
 * that stops listening. Registration completes later; stopping before that
 * removes the listener as soon as it is registered, and nothing is delivered.
 * Outside the shell nothing arrives.
 */
export function listenAppEvent(name: string, handler: (payload: unknown) => void): () => void {
  if (!shell) return () => {};
  let stopped = false;
  let remove: (() => void) | undefined;
  import("./event")
    .then(({ listen }) =>
      listen(shell, name, (payload) => {
        if (!stopped) handler(payload);
      }),
    )
    .then((unlisten) => {
      if (stopped) unlisten();
      else remove = unlisten;
    })
    .catch((error: unknown) => console.error(`[bridge] listen ${name} failed:`, error));
  return () => {
    stopped = true;
    remove?.();
    remove = undefined;
  };
}

/**
 * The addresses the desktop opened the application with when it started it
 * (a link that starts the app arrives before the page listens). Empty outside
 * the shell and when the query fails.
 */
export async function launchAddresses(): Promise<string[]> {
  if (!shell) return [];
  try {
    const value = await shell.invoke("plugin:deep-link|get_current");
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
  } catch (error) {
    console.error("[bridge] launch addresses:", error);
    return [];
  }
}

/**
 * Every agent event. Payloads that are not JSON objects are not agent events
 * and are dropped here, so no subscriber has to guard against them.
 */
export function subscribeAgent(cb: (event: AgentEvent) => void): () => void {
  if (!shell) return playMockSequence(cb);
  return listenAppEvent("agent://event", (payload) => {
    if (isRecord(payload)) cb(payload as AgentEvent);
  });
}

/** The longest an event waits to be handed over when no frame comes (a hidden window draws none). */
export const BATCH_LATEST_MS = 100;

// Every batch subscriber hears the page's one listener through one batcher: the shell
// hands the events it kept for a page that was not listening yet (a reload's) to the
// listeners the page has when it first listens, so each subscriber must be one of them.
const batchSubscribers = new Set<(events: AgentEvent[]) => void>();
let stopBatches: (() => void) | undefined;

/**
 * Every agent event, in batches: the events that arrive before the page's next frame
 * are handed over together, once, so a flood costs one write of each record and one
 * redraw per frame, and the page keeps answering input in between. Leaving the page
 * (pagehide, a reload included) hands over what is waiting, so nothing is lost. Every
 * subscriber gets the same batches.
 */
export function subscribeAgentBatches(cb: (events: AgentEvent[]) => void): () => void {
  batchSubscribers.add(cb);
  stopBatches ??= batchAgentEvents((events) => {
    for (const subscriber of [...batchSubscribers]) {
      try {
        subscriber(events);
      } catch (error) {
        console.error(error);
      }
    }
  });
  return () => {
    if (!batchSubscribers.delete(cb) || batchSubscribers.size > 0) return;
    stopBatches?.();
    stopBatches = undefined;
  };
}

function batchAgentEvents(cb: (events: AgentEvent[]) => void): () => void {
  let pending: AgentEvent[] = [];
  let frame: number | undefined;
  let timer: number | undefined;
  const cancel = () => {
    if (frame !== undefined) window.cancelAnimationFrame(frame);
    if (timer !== undefined) window.clearTimeout(timer);
    frame = timer = undefined;
  };
  const flush = () => {
    cancel();
    const batch = pending;
    pending = [];
    if (batch.length > 0) cb(batch);
  };
  const stop = subscribeAgent((event) => {
    pending.push(event);
    if (timer !== undefined) return;
    frame = window.requestAnimationFrame(flush);
    timer = window.setTimeout(flush, BATCH_LATEST_MS);
  });
  window.addEventListener("pagehide", flush);
  return () => {
    stop();
    window.removeEventListener("pagehide", flush);
    cancel();
    pending = [];
  };
}

export function subscribeAuthSuccess(cb: (result: AuthSuccess) => void): () => void {
  return listenAppEvent("auth://success", (payload) => {
    if (isRecord(payload)) cb(payload as unknown as AuthSuccess);
  });
}

/**
 * Asks a yes/no question. Inside the shell window.confirm is the shell's
 * native dialog and answers later (a promise); in a browser it answers at once.
 */
export async function confirmDialog(text: string): Promise<boolean> {
  const answer: unknown = window.confirm(text);
  return Boolean(await answer);
}

/** Shows a message in the shell's own dialog (the browser's outside it). */
export function alertDialog(text: string): void {
  window.alert(text);
}

/**
 * Stops the agent and removes the job sites' sign-ins: their session files, the
 * agent's memory and the sign-in windows' cookies. Nothing to do outside the shell.
 */
export async function clearSignIns(): Promise<void> {
  if (shell) await shell.invoke("plugin:sessions|clear");
}
