// A stand-in for the shell's window.tolvo. Tests declare the calls they
// expect; any other call rejects and is recorded in `unexpected`, so a
// stray command fails the test that made it.
import type { TolvoShell } from "../src/lib/bridge";

type Listener = (e: { event: string; payload: unknown }) => void;

export interface FakeShell {
  shell: TolvoShell;
  calls: Array<{ command: string; payload: unknown }>;
  unexpected: string[];
  /** Delivers an app event to every registered listener of that name. */
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  /** How often `listen` was called for the event, removed listeners included. */
  registrations(event: string): number;
  /** Lets pending listen registrations finish. */
  settle(): Promise<void>;
}

export function installFakeShell(answers: Record<string, (payload: unknown) => unknown> = {}): FakeShell {
  const listeners = new Map<string, Set<Listener>>();
  const registered = new Map<string, number>();
  const fake: FakeShell = {
    calls: [],
    unexpected: [],
    shell: {
      async invoke(command, payload) {
        // Every page load asks for the links the app was started with: none, unless a test says so.
        const answer = answers[command] ?? (command === "plugin:deep-link|get_current" ? () => null : undefined);
        if (!answer) {
          fake.unexpected.push(command);
          throw new Error(`unexpected command ${command}`);
        }
        fake.calls.push({ command, payload });
        return answer(payload);
      },
      async listen(event, cb) {
        registered.set(event, (registered.get(event) ?? 0) + 1);
        const set = listeners.get(event) ?? new Set();
        listeners.set(event, set);
        set.add(cb);
        return () => set.delete(cb);
      },
    },
    emit(event, payload) {
      for (const cb of listeners.get(event) ?? []) cb({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    registrations: (event) => registered.get(event) ?? 0,
    settle: () => new Promise((resolve) => setTimeout(resolve, 0)),
  };
  window.tolvo = fake.shell;
  return fake;
}
