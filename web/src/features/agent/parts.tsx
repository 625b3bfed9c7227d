// The agent screen's frame pieces: a titled card with an optional action,
// and the readiness list's check mark (ticked, open, or a warning).
import type { ReactNode } from "react";

export function Card({ title, action, children }: { title: string; action?: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-2xl border border-card-border bg-card-bg p-5">
      <div className="mb-3 flex items-center justify-between gap-3">
        <h2 className="text-xs font-bold tracking-wider text-ink-muted uppercase">{title}</h2>
        {action}
      </div>
      {children}
    </section>
  );
}

// "warning": in place, but not what it should be (a résumé file without text).
export function Check({ done, warning }: { done: boolean; warning?: boolean }) {
  if (warning)
    return (
      <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full border-2 border-amber-400 text-[11px] leading-none font-extrabold text-amber-400">
        !
      </span>
    );
  return done ? (
    <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-accent text-black">
      <svg width="11" height="11" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={3.5} aria-hidden>
        <path d="M5 12l5 5 9-10" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    </span>
  ) : (
    <span className="flex h-5 w-5 shrink-0 items-center justify-center">
      <span className="h-2 w-2 rounded-full bg-ink-faint" />
    </span>
  );
}
