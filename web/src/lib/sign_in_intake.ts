// Account sign-in results become the local session. Inside the shell they
// arrive as the app event "auth://token" (from the tolvo: deep link); in a
// plain browser as window messages from the web sign-in site, and only from
// its origin. A tolvo: link that started the app came before anything
// listened, so the page also asks once for the addresses it was started with.
// A link that would replace a signed-in account is taken only after a question.

import { confirmDialog, launchAddresses, listenAppEvent, shellAvailable } from "./bridge";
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

/**
 * The "auth://token" payload of an account link ("tolvo://auth?token=…&email=…"),
 * the same the shell builds for a link that reaches a running app; undefined
 * for any other address.
 */
export function authPayloadOfLink(
  href: string,
): { email: string | null; token: string | null; url: string } | undefined {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return undefined;
  }
  if (url.protocol !== "tolvo:" || url.host !== "auth") return undefined;
  return { email: url.searchParams.get("email"), token: url.searchParams.get("token"), url: url.href };
}

// Asked once per page load and taken by the first subscriber still listening when the
// answer comes, so a later subscription (after a logout) does not sign in again.
let launchLinks: Promise<string[]> | undefined;
let launchLinksTaken = false;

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

/** The question asked before an account link replaces the signed-in account. */
export function switchAccountQuestion(email: string): string {
  return `Войти как ${email}?`;
}

/** Stores each sign-in result as the session, then calls `cb`; returns the unsubscribe. */
export function subscribeAuth(cb: (session: DesktopSession) => void): () => void {
  const take = (session: DesktopSession | undefined) => {
    if (!session) return;
    saveSession(session);
    cb(session);
  };
  // Any local program can open an account link: one that would replace a signed-in
  // account (whose backend then gets the résumé) is taken only when the user agrees.
  const takeLink = async (session: DesktopSession | undefined) => {
    if (!session) return;
    const stored = loadSession();
    if (stored && stored.token !== session.token && !(await confirmDialog(switchAccountQuestion(session.email))))
      return;
    take(session);
  };
  if (shellAvailable) {
    let stopped = false;
    const stop = listenAppEvent("auth://token", (payload) => void takeLink(sessionFromShellToken(payload)));
    launchLinks ??= launchAddresses();
    void launchLinks.then((links) => {
      if (stopped || launchLinksTaken) return;
      launchLinksTaken = true;
      for (const link of links) {
        const payload = authPayloadOfLink(link);
        if (payload) void takeLink(sessionFromShellToken(payload));
      }
    });
    return () => {
      stopped = true;
      stop();
    };
  }
  const onMessage = (event: MessageEvent) => take(sessionFromWebMessage(event));
  window.addEventListener("message", onMessage);
  return () => window.removeEventListener("message", onMessage);
}
