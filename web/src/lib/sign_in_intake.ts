// Account sign-in results become the local session. Inside the shell they
// arrive as the app event "auth://token" (from the tolvo: deep link); in a
// plain browser as window messages from the web sign-in site, and only from
// its origin.

import { listenAppEvent, shellAvailable } from "./bridge";
import { SHELL_PLACEHOLDER_EMAIL, WEB_PLACEHOLDER_EMAIL, WEB_SIGN_IN_ORIGIN } from "./config";
import { loadSession, saveSession } from "./storage";
import { isRecord, type DesktopSession } from "./types";

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

export function sessionFromShellToken(payload: unknown): DesktopSession | undefined {
  if (!isRecord(payload) || !nonEmptyText(payload.token)) return undefined;
  const email = typeof payload.email === "string" ? payload.email : SHELL_PLACEHOLDER_EMAIL;
  const fromEmail = typeof payload.email === "string" ? payload.email.split("@")[0] : "";
  return {
    email,
    name: loadSession()?.name || fromEmail || "Пользователь",
    token: payload.token,
    createdAt: Date.now(),
  };
}

export function sessionFromWebMessage(event: MessageEvent): DesktopSession | undefined {
  if (event.origin !== WEB_SIGN_IN_ORIGIN) return undefined;
  const data: unknown = event.data;
  if (!isRecord(data) || data.type !== "varnel:auth" || !nonEmptyText(data.token)) return undefined;
  const email = nonEmptyText(data.email) ? data.email : undefined;
  const name = nonEmptyText(data.name) ? data.name : undefined;
  return {
    email: email ?? WEB_PLACEHOLDER_EMAIL,
    name: name ?? email ?? "Гость",
    token: data.token,
    createdAt: Date.now(),
  };
}

/** Stores each sign-in result as the session, then calls `cb`; returns the unsubscribe. */
export function subscribeAuth(cb: (session: DesktopSession) => void): () => void {
  const take = (session: DesktopSession | undefined) => {
    if (!session) return;
    saveSession(session);
    cb(session);
  };
  if (shellAvailable) {
    return listenAppEvent("auth://token", (payload) => take(sessionFromShellToken(payload)));
  }
  const onMessage = (event: MessageEvent) => take(sessionFromWebMessage(event));
  window.addEventListener("message", onMessage);
  return () => window.removeEventListener("message", onMessage);
}
