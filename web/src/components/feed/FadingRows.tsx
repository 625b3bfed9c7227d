// The feed's rows: new rows fade in from slightly above, removed rows fade
// out where they stood. Drawn with the Web Animations API on plain list
// items: an animation component per row costs more than the row itself
// when 200 of them are drawn at once. Only rows in sight animate: a fade
// out of sight shows nothing and costs a style pass per row and frame. New
// rows are drawn a screenful at a time, the rest over the next frames once
// the list stays as it is: every row in the document costs style and layout,
// seen or not (WebKit lays out the rows that content-visibility skips all
// the same). With reduced motion asked for, rows simply come and go.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";

const FADE_MS = 280;
/** Rows drawn at once: more than a tall window shows. */
export const FIRST_ROWS = 24;
/** Rows added per frame after that. */
const MORE_ROWS = 40;
/** How long the list must stay as it is before more rows are added. */
const STILL_MS = 250;

interface Leaving<T> {
  item: T;
  index: number;
}

/** The rows in sight, fading ones left out. */
function lookAtRows(elements: ReadonlyMap<string, HTMLElement>): Set<string> {
  const look = new Set<string>();
  for (const [id, el] of elements) {
    if (el.dataset.fading) continue;
    const { top, bottom } = el.getBoundingClientRect();
    if (bottom > 0 && top < window.innerHeight) look.add(id);
  }
  return look;
}

export function FadingRows<T extends { id: string }>(props: {
  items: readonly T[];
  still: boolean;
  className: string;
  render: (item: T) => ReactNode;
}) {
  const { items, still } = props;
  const animated = !still && typeof Element.prototype.animate === "function";
  // How many of the items are drawn: rows already drawn stay drawn, new ones come a screenful at a time.
  const [drawn, setDrawn] = useState(() => ({
    items,
    count: Math.min(items.length, FIRST_ROWS),
    changedAt: -Infinity,
  }));
  let count = drawn.count;
  if (drawn.items !== items) {
    const before = new Set(drawn.items.slice(0, drawn.count).map((i) => i.id));
    const kept = items.reduce((n, i) => n + (before.has(i.id) ? 1 : 0), 0);
    count = Math.min(items.length, kept + FIRST_ROWS);
    setDrawn({ items, count, changedAt: performance.now() });
  }
  const shownItems = useMemo(() => (count < items.length ? items.slice(0, count) : items), [items, count]);

  // The rest comes once the list has been still for a while: under a flood of new rows
  // it would be drawn only to be replaced.
  useEffect(() => {
    if (drawn.count >= drawn.items.length) return;
    let frame: number | undefined;
    const more = () => {
      frame = window.requestAnimationFrame(() =>
        setDrawn((d) => (d === drawn ? { ...d, count: Math.min(d.items.length, d.count + MORE_ROWS) } : d)),
      );
    };
    const timer = window.setTimeout(more, Math.max(0, drawn.changedAt + STILL_MS - performance.now()));
    return () => {
      window.clearTimeout(timer);
      if (frame !== undefined) window.cancelAnimationFrame(frame);
    };
  }, [drawn]);

  const shown = useRef<readonly T[] | undefined>(undefined);
  // The ids of the whole list at the last draw: a row drawn late is not a new row.
  const known = useRef<ReadonlySet<string> | undefined>(undefined);
  const elements = useRef(new Map<string, HTMLLIElement>());
  // The rows in sight at the last look: only they fade out when they leave.
  const seen = useRef<ReadonlySet<string>>(new Set());
  const [leaving, setLeaving] = useState<ReadonlyMap<string, Leaving<T>>>(new Map());

  // Which rows are in sight, looked at in the next frame, when the page is laid out anyway.
  const lookFrame = useRef<number | undefined>(undefined);
  const lookSoon = () => {
    lookFrame.current ??= window.requestAnimationFrame(() => {
      lookFrame.current = undefined;
      seen.current = lookAtRows(elements.current);
    });
  };

  // After each draw: new rows in sight fade in; rows that left since the last draw and were
  // in sight stay, fading, at their old place.
  useLayoutEffect(() => {
    const before = shown.current;
    const was = known.current;
    const ids = new Set(items.map((i) => i.id));
    shown.current = shownItems;
    known.current = ids;
    if (!animated) return;
    const lookedBefore = seen.current;
    const fresh = was ? shownItems.filter((i) => !was.has(i.id)) : [];
    if (fresh.length > 0) {
      // Every position is read before any animation starts: each start would otherwise make
      // the next read lay the page out again.
      const look = lookAtRows(elements.current);
      seen.current = look;
      for (const { id } of fresh) {
        const el = elements.current.get(id);
        if (!el || !look.has(id) || el.dataset.entered) continue;
        el.dataset.entered = "1";
        el.animate(
          [
            { opacity: 0, transform: "translateY(-8px)" },
            { opacity: 1, transform: "none" },
          ],
          { duration: FADE_MS, easing: "ease-out" },
        );
      }
    } else {
      lookSoon();
    }
    if (!before) return;
    const gone = before.flatMap((item, index) =>
      ids.has(item.id) || !lookedBefore.has(item.id) ? [] : [{ item, index }],
    );
    setLeaving((current) => {
      const next = new Map([...current].filter(([id]) => !ids.has(id)));
      for (const g of gone) next.set(g.item.id, g);
      return gone.length === 0 && next.size === current.size ? current : next;
    });
  }, [items, shownItems, animated]);

  // A scroll changes which rows are in sight.
  useEffect(() => {
    if (!animated) return;
    document.addEventListener("scroll", lookSoon, { capture: true, passive: true });
    return () => {
      document.removeEventListener("scroll", lookSoon, { capture: true });
      if (lookFrame.current !== undefined) window.cancelAnimationFrame(lookFrame.current);
      lookFrame.current = undefined;
    };
  }, [animated]);

  const drop = (id: string) =>
    setLeaving((current) => {
      if (!current.has(id)) return current;
      const next = new Map(current);
      next.delete(id);
      return next;
    });

  const rows: Array<{ item: T; leaving: boolean }> = shownItems.map((item) => ({ item, leaving: false }));
  if (leaving.size > 0) {
    const present = new Set(shownItems.map((i) => i.id));
    for (const { item, index } of [...leaving.values()].sort((a, b) => a.index - b.index)) {
      if (!present.has(item.id)) rows.splice(Math.min(index, rows.length), 0, { item, leaving: true });
    }
  }

  return rows.map(({ item, leaving: going }) => (
    <li
      key={item.id}
      className={props.className}
      aria-hidden={going || undefined}
      ref={(el) => {
        if (!el) return;
        elements.current.set(item.id, el);
        if (!going && el.dataset.fading) {
          // Back before its fade ended: shown again as it was.
          delete el.dataset.fading;
          for (const a of el.getAnimations()) a.cancel();
        } else if (going && animated && !el.dataset.fading) {
          el.dataset.fading = "1";
          el.animate([{ opacity: 1 }, { opacity: 0 }], { duration: FADE_MS, fill: "forwards" }).finished.then(
            () => drop(item.id),
            () => drop(item.id),
          );
        }
        return () => {
          if (elements.current.get(item.id) === el) elements.current.delete(item.id);
        };
      }}
    >
      {props.render(item)}
    </li>
  ));
}
