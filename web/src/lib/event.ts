// Listening to the shell's app events. Loaded on demand (its own script
// file) the first time the page subscribes inside the shell; the bridge
// hands in the shell object, so this module never reads window.tolvo itself.

export interface ShellEvent {
  event: string;
  payload: unknown;
}

export interface ShellListen {
  listen(event: string, cb: (e: ShellEvent) => void): Promise<() => void>;
}

/** Registers `handler` for `name`; resolves to the function that removes it. */
export function listen(shell: ShellListen, name: string, handler: (payload: unknown) => void): Promise<() => void> {
  return shell.listen(name, (e) => handler(e?.payload));
}
