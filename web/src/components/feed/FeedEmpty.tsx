// What the feed shows when no row passes the filters: first match wins.
import { useNavigate } from "react-router";

function PulsingDots() {
  return (
    <span className="flex gap-1.5" aria-hidden="true">
      {[0, 150, 300].map((delay) => (
        <span
          key={delay}
          className="h-2 w-2 animate-pulse rounded-full bg-accent"
          style={{ animationDelay: `${delay}ms` }}
        />
      ))}
    </span>
  );
}

function ScopePicture() {
  return (
    <svg width="96" height="96" viewBox="0 0 96 96" fill="none" aria-hidden="true" className="text-accent">
      <circle cx="48" cy="48" r="40" stroke="currentColor" strokeOpacity="0.18" strokeWidth="2" />
      <circle cx="48" cy="48" r="26" stroke="currentColor" strokeOpacity="0.3" strokeWidth="2" />
      <circle cx="48" cy="48" r="12" stroke="currentColor" strokeOpacity="0.5" strokeWidth="2" />
      <path d="M48 4v18M48 74v18M4 48h18M74 48h18" stroke="currentColor" strokeOpacity="0.4" strokeWidth="2" />
      <circle cx="48" cy="48" r="3" fill="currentColor" />
    </svg>
  );
}

export function FeedEmpty({ hasEntries, running }: { hasEntries: boolean; running: boolean }) {
  const navigate = useNavigate();
  if (hasEntries) {
    return <p className="py-16 text-center text-sm text-ink-muted">По выбранным фильтрам ничего.</p>;
  }
  if (running) {
    return (
      <div className="flex flex-col items-center gap-3 py-16 text-sm text-ink-dim">
        <PulsingDots />
        <p>Поиск идёт, ждём первых событий.</p>
      </div>
    );
  }
  return (
    <div className="flex flex-col items-center gap-3 py-14 text-center">
      <ScopePicture />
      <h2 className="text-lg font-bold text-ink">Лента ещё пуста.</h2>
      <p className="max-w-sm text-sm text-ink-muted">Запустите поиск — события появятся здесь в реальном времени.</p>
      <button
        type="button"
        onClick={() => navigate("/agent")}
        className="mt-2 rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-black focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-offset-2 focus-visible:ring-offset-bg-0 focus-visible:outline-none"
      >
        Открыть Агент →
      </button>
    </div>
  );
}
