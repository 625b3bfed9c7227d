// The colour theme, chosen from three small pictures of the page.
import { useState, type CSSProperties } from "react";
import { FOCUS } from "../../components/focus";
import { loadTheme, saveTheme } from "../../lib/theme";
import type { Theme } from "../../lib/types";
import { Section } from "./parts";

interface PreviewColours {
  background: string;
  surface: string;
  line: string;
  muted: string;
  accent: string;
}

const PREVIEW: Record<Theme, PreviewColours> = {
  dark: {
    background: "#0a0a0c",
    surface: "#13131a",
    line: "rgb(255 255 255 / 0.08)",
    muted: "#52525b",
    accent: "#4ade80",
  },
  light: { background: "#f4f4f5", surface: "#ffffff", line: "rgb(0 0 0 / 0.08)", muted: "#a1a1aa", accent: "#16a34a" },
  system: {
    background: "linear-gradient(to bottom right, #0a0a0c 50%, #f4f4f5 50%)",
    surface: "rgb(255 255 255 / 0.1)",
    line: "rgb(127 127 127 / 0.18)",
    muted: "#71717a",
    accent: "#4ade80",
  },
};

const THEMES: Array<{ theme: Theme; label: string }> = [
  { theme: "dark", label: "Тёмная" },
  { theme: "light", label: "Светлая" },
  { theme: "system", label: "Системная" },
];

function ThemePreview({ colours }: { colours: PreviewColours }) {
  const bar = (width: string): CSSProperties => ({ width, background: colours.line });
  return (
    <span aria-hidden className="block h-20 overflow-hidden rounded-lg p-2" style={{ background: colours.background }}>
      <span
        className="flex h-4 items-center gap-1 rounded px-1.5"
        style={{ background: colours.surface, border: `1px solid ${colours.line}` }}
      >
        <span className="h-1.5 w-1.5 rounded-full" style={{ background: colours.muted }} />
        <span className="h-1 w-6 rounded-full" style={{ background: colours.line }} />
        <span className="flex-1" />
        <span className="h-1.5 w-1.5 rounded-full" style={{ background: colours.accent }} />
      </span>
      <span className="mt-2 block h-1.5 rounded-full" style={bar("75%")} />
      <span className="mt-1.5 block h-1.5 rounded-full" style={bar("66.67%")} />
      <span className="mt-1.5 block h-1.5 rounded-full" style={bar("50%")} />
    </span>
  );
}

function ThemeCard({
  theme,
  label,
  selected,
  onChoose,
}: {
  theme: Theme;
  label: string;
  selected: boolean;
  onChoose: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onChoose}
      className={`rounded-xl border p-2 text-left ${FOCUS} ${
        selected ? "border-accent" : "border-card-border hover:border-card-border-strong"
      }`}
    >
      <ThemePreview colours={PREVIEW[theme]} />
      <span className="mt-2 flex items-center justify-between px-1 text-xs font-semibold text-ink">
        {label}
        {selected && (
          <svg
            width="14"
            height="14"
            viewBox="0 0 24 24"
            fill="none"
            stroke="currentColor"
            strokeWidth={3}
            aria-hidden
            className="text-accent"
          >
            <path d="M5 12l5 5 9-10" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        )}
      </span>
    </button>
  );
}

export function ThemeSection() {
  const [theme, setTheme] = useState<Theme>(loadTheme);
  return (
    <Section title="Внешний вид" subtitle="как оформить интерфейс">
      <div className="grid grid-cols-3 gap-3">
        {THEMES.map(({ theme: t, label }) => (
          <ThemeCard
            key={t}
            theme={t}
            label={label}
            selected={theme === t}
            onChoose={() => {
              saveTheme(t);
              setTheme(t);
            }}
          />
        ))}
      </div>
    </Section>
  );
}
