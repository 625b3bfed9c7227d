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

// One line that reads as an e-mail address: letters, digits and the usual signs before
// one "@", then a dotted domain. Nothing else a link writes reaches the question.
const EMAIL = /^[\p{L}\p{N}._%+'-]+@[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)+$/u;
const EMAIL_MAX = 254;
// What the question shows of a long address.
const EMAIL_SHOWN = 64;

/** The link's `email` when it reads as an e-mail address, else undefined. */
export function linkAddress(value: unknown): string | undefined {
  return typeof value === "string" && value.length <= EMAIL_MAX && EMAIL.test(value) ? value : undefined;
}

/**
 * The session an account link signs in. The stored display name stays only for the
 * stored account itself (the same token, or the same address); another account's is
 * its own.
 */
export function sessionFromShellToken(payload: unknown): DesktopSession | undefined {
  if (!isRecord(payload) || !nonEmptyText(payload.token)) return undefined;
  const address = linkAddress(payload.email);
  const stored = loadSession();
  const same =
    stored !== undefined &&
    (stored.token === payload.token ||
      (address !== undefined && String(stored.email).toLowerCase() === address.toLowerCase()));
  return {
    email: address ?? SHELL_PLACEHOLDER_EMAIL,
    name: (same && stored.name) || address?.split("@")[0] || "Пользователь",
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
  // Exactly the host "auth": no port, no user, as the shell reads a link.
  if (url.protocol !== "tolvo:" || url.host !== "auth" || url.username !== "" || url.password !== "") return undefined;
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

/**
 * The question asked before an account link replaces the signed-in account: it names the
 * link's address (a long one cut), or says that the link gives none.
 */
export function switchAccountQuestion(address: string | undefined): string {
  if (address === undefined) return "Войти в другой аккаунт? Ссылка не указывает адрес почты.";
  const chars = Array.from(address);
  const shown = chars.length > EMAIL_SHOWN ? chars.slice(0, EMAIL_SHOWN - 1).join("") + "…" : address;
  return `Войти как ${shown}?`;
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
  const takeLink = async (payload: unknown) => {
    if (!isRecord(payload) || !nonEmptyText(payload.token)) return;
    const stored = loadSession();
    const question = switchAccountQuestion(linkAddress(payload.email));
    if (stored && stored.token !== payload.token && !(await confirmDialog(question))) return;
    // Built once answered, against the session stored by then.
    take(sessionFromShellToken(payload));
  };
  if (shellAvailable) {
    let stopped = false;
    const stop = listenAppEvent("auth://token", (payload) => void takeLink(payload));
    launchLinks ??= launchAddresses();
    void launchLinks.then((links) => {
      if (stopped || launchLinksTaken) return;
      launchLinksTaken = true;
      for (const link of links) {
        const payload = authPayloadOfLink(link);
        if (payload) void takeLink(payload);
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
