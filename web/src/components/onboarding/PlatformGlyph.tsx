// A site's monogram on a tinted rounded square.
import { HH_RU_KEY } from "../../lib/config";

const GLYPH: Record<string, { text: string; tint: string }> = {
  [HH_RU_KEY]: { text: "hh", tint: "bg-rose-500/15 text-rose-400" },
  habr_career: { text: "Х", tint: "bg-accent-cyan/15 text-accent-cyan" },
  linkedin: { text: "in", tint: "bg-accent-cyan/15 text-accent-cyan" },
  getmatch: { text: "gm", tint: "bg-accent/15 text-accent" },
  geekjob: { text: "g", tint: "bg-accent-violet/15 text-accent-violet" },
};

export function PlatformGlyph({ id, faded }: { id: string; faded: boolean }) {
  const glyph = GLYPH[id] ?? { text: id.slice(0, 2), tint: "bg-overlay/10 text-ink-dim" };
  return (
    <span
      aria-hidden
      className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-xs font-extrabold ${glyph.tint} ${
        faded ? "opacity-50" : ""
      }`}
    >
      {glyph.text}
    </span>
  );
}
