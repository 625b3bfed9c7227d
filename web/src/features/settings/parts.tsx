// The settings screen's frame pieces: a titled section, the round choice
// marker, and a block that opens and closes under its title.
import { useState, type ReactNode } from "react";
import { FOCUS } from "../../components/focus";
import { ChevronIcon } from "../../components/icons";

export function Section({ title, subtitle, children }: { title: string; subtitle: string; children: ReactNode }) {
  return (
    <section className="mt-8">
      <div className="mb-3 flex items-baseline gap-2">
        <h2 className="text-sm font-bold text-ink">{title}</h2>
        <span className="text-xs text-ink-muted">{subtitle}</span>
      </div>
      {children}
    </section>
  );
}

export function Marker({ on }: { on: boolean }) {
  return (
    <span
      aria-hidden
      className={`flex h-4 w-4 shrink-0 items-center justify-center rounded-full border ${
        on ? "border-accent" : "border-line-strong"
      }`}
    >
      {on && <span className="h-2 w-2 rounded-full bg-accent" />}
    </span>
  );
}

export function Disclosure({ title, children }: { title: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="rounded-xl border border-card-border bg-card-bg">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className={`flex w-full items-center justify-between gap-3 rounded-xl px-4 py-3 text-left text-sm font-semibold text-ink hover:bg-card-bg-hover ${FOCUS}`}
      >
        {title}
        <span className={`text-ink-muted transition-transform ${open ? "rotate-180" : ""}`}>
          <ChevronIcon />
        </span>
      </button>
      {open && <div className="border-t border-line px-4 py-4">{children}</div>}
    </div>
  );
}
