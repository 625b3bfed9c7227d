// The account on this device and its logout, which asks first, then wipes the store and
// returns to onboarding.
import { useNavigate } from "react-router";
import { FOCUS } from "../../components/focus";
import { logOut } from "../../components/logout";
import { loadSession } from "../../lib/storage";
import { Section } from "./parts";

function AccountCard({ onLogout }: { onLogout: () => void }) {
  // Read as drawn: the session may have changed since the screen opened.
  const session = loadSession();
  const name = session ? (typeof session.name === "string" ? session.name : "") : undefined;
  const initials = name === undefined ? "Г" : name.slice(0, 2).toUpperCase();
  return (
    <div className="flex items-center gap-3 rounded-xl border border-card-border bg-card-bg p-4">
      <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-accent to-accent-cool text-sm font-extrabold whitespace-pre text-black">
        {initials}
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-semibold text-ink">{name ?? "Гость"}</span>
        <span className="block truncate text-xs text-ink-muted">{session ? String(session.email ?? "") : "—"}</span>
      </span>
      <button
        type="button"
        onClick={onLogout}
        className={`rounded-lg border border-rose-400/30 px-3 py-1.5 text-xs font-semibold text-rose-400 hover:bg-rose-400/10 ${FOCUS}`}
      >
        Выйти
      </button>
    </div>
  );
}

export function AccountSection() {
  const navigate = useNavigate();

  return (
    <Section title="Аккаунт" subtitle="сессия на этом устройстве">
      <AccountCard onLogout={() => void logOut(navigate)} />
    </Section>
  );
}
