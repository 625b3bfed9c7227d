// The feed's rows: new rows fade in from slightly above, removed rows fade
// out where they stood. Drawn with the Web Animations API on plain list
// items: an animation component per row costs more than the row itself
// when 200 of them are drawn at once. With reduced motion asked for, rows
// simply come and go.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";

const FADE_MS = 280;

interface Leaving<T> {
  item: T;
  index: number;
}

export function FadingRows<T extends { id: string }>(props: {
  items: readonly T[];
  still: boolean;
  className: string;
  render: (item: T) => ReactNode;
}) {
  const { items, still } = props;
  const shown = useRef<readonly T[] | undefined>(undefined);
  const [leaving, setLeaving] = useState<ReadonlyMap<string, Leaving<T>>>(new Map());
  const known = useRef<ReadonlySet<string>>(new Set());
  const firstDraw = shown.current === undefined;

  // Rows that left since the last draw stay, fading, at their old place.
  useLayoutEffect(() => {
    const before = shown.current;
    shown.current = items;
    // After the rows' own refs ran, so they compared against the draw before.
    known.current = new Set(items.map((i) => i.id));
    if (!before || still || typeof Element.prototype.animate !== "function") return;
    const ids = new Set(items.map((i) => i.id));
    const gone = before.flatMap((item, index) => (ids.has(item.id) ? [] : [{ item, index }]));
    if (gone.length === 0) return;
    setLeaving((current) => {
      const next = new Map([...current].filter(([id]) => !ids.has(id)));
      for (const g of gone) next.set(g.item.id, g);
      return next;
    });
  }, [items, still]);

  const drop = (id: string) =>
    setLeaving((current) => {
      if (!current.has(id)) return current;
      const next = new Map(current);
      next.delete(id);
      return next;
    });

  const rows: Array<{ item: T; leaving: boolean }> = items.map((item) => ({ item, leaving: false }));
  if (leaving.size > 0) {
    const present = new Set(items.map((i) => i.id));
    for (const { item, index } of [...leaving.values()].sort((a, b) => a.index - b.index)) {
      if (!present.has(item.id)) rows.splice(Math.min(index, rows.length), 0, { item, leaving: true });
    }
  }
  const before = known.current;

  return rows.map(({ item, leaving: going }) => (
    <li
      key={item.id}
      className={props.className}
      aria-hidden={going || undefined}
      ref={(el) => {
        if (!el || still || typeof el.animate !== "function") return;
        if (going) {
          if (el.dataset.fading) return;
          el.dataset.fading = "1";
          el.animate([{ opacity: 1 }, { opacity: 0 }], { duration: FADE_MS, fill: "forwards" }).finished.then(
            () => drop(item.id),
            () => drop(item.id),
          );
        } else if (!firstDraw && !before.has(item.id) && !el.dataset.entered) {
          el.dataset.entered = "1";
          el.animate(
            [
              { opacity: 0, transform: "translateY(-8px)" },
              { opacity: 1, transform: "none" },
            ],
            {
              duration: FADE_MS,
              easing: "ease-out",
            },
          );
        }
      }}
    >
      {props.render(item)}
    </li>
  ));
}
