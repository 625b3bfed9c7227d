// The round icon of a feed row: the kind's glyph in its colour on a faint disc.
import type { ReactNode } from "react";
import { kindLook, type Glyph } from "../../lib/feed";

const GLYPHS: Record<Glyph, ReactNode> = {
  magnifier: (
    <>
      <circle cx="11" cy="11" r="6" />
      <path d="m20 20-4.2-4.2" />
    </>
  ),
  target: (
    <>
      <circle cx="12" cy="12" r="8" />
      <circle cx="12" cy="12" r="4" />
      <circle cx="12" cy="12" r="0.5" />
    </>
  ),
  skip: <path d="M6 5l9 7-9 7V5zM18 5v14" />,
  envelope: (
    <>
      <rect x="3" y="5" width="18" height="14" rx="2" />
      <path d="m3 7 9 6 9-6" />
    </>
  ),
  dart: <path d="M21 3 10 14M21 3l-7 18-4-7-7-4 18-7z" />,
  clock: (
    <>
      <circle cx="12" cy="12" r="8" />
      <path d="M12 8v4l3 2" />
    </>
  ),
  calendar: (
    <>
      <rect x="4" y="5" width="16" height="15" rx="2" />
      <path d="M4 10h16M9 3v4M15 3v4" />
    </>
  ),
  warning: (
    <>
      <path d="M12 4 2.5 20h19L12 4z" />
      <path d="M12 10v4M12 17h.01" />
    </>
  ),
  tick: <path d="m5 12 5 5 9-10" />,
  mark: (
    <>
      <circle cx="12" cy="12" r="8" />
      <path d="M12 11v5M12 8h.01" />
    </>
  ),
};

export function EventIcon({ type }: { type: unknown }) {
  const look = kindLook(type);
  return (
    <span
      data-glyph={look.glyph}
      className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-full ${look.neutral ? "bg-overlay/5" : ""}`}
      style={{
        color: look.color,
        ...(look.neutral ? {} : { background: `color-mix(in srgb, ${look.color} 14%, transparent)` }),
      }}
    >
      <svg
        width={15}
        height={15}
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth={2}
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
      >
        {GLYPHS[look.glyph]}
      </svg>
    </span>
  );
}
