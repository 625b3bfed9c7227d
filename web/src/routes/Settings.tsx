// The settings screen: which engine writes the cover letters (the cloud, or a
// chat model of a local LM Studio or Ollama server), the colour theme, and
// the account with logout. Every choice is stored the moment it is made;
// each section (features/settings) keeps its own state, the screen none.
import { Link } from "react-router";
import { FOCUS } from "../components/focus";
import { AccountSection, EngineSection, ThemeSection } from "../features/settings";
import { APP_VERSION, PLATFORM_NAME } from "../lib/config";

export default function Settings() {
  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto max-w-[720px] px-6 pt-6 pb-10">
        <Link
          to="/agent"
          className={`inline-flex items-center gap-1 rounded text-xs font-semibold text-ink-muted hover:text-ink ${FOCUS}`}
        >
          <span aria-hidden>←</span> К агенту
        </Link>
        <h1 className="mt-2 text-2xl font-extrabold tracking-tight text-ink">Настройки</h1>

        <EngineSection />
        <ThemeSection />
        <AccountSection />

        <p className="mt-10 text-center text-[11px] text-ink-faint">
          Tolvo для {PLATFORM_NAME} · v{APP_VERSION}
        </p>
      </div>
    </div>
  );
}
