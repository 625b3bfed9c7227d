// One stage of the interview board: its head with the count, and its cards.
// A card is moved by dragging it onto another column, or from the keyboard
// with Shift+← / Shift+→ (the same move as a drop on the next column).
import { useEffect, useRef, useState, type DragEvent } from "react";
import { formatDateTime, STAGE_COLOR } from "../../lib/interview_board";
import { STAGE_LABEL, type Interview, type InterviewStage } from "../../lib/interviews";

function BoardCard(props: {
  card: Interview;
  color: string;
  focused: boolean;
  onOpen: () => void;
  onStep: (step: -1 | 1) => void;
}) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (props.focused) ref.current?.focus();
  }, [props.focused]);
  const { card } = props;
  return (
    <button
      ref={ref}
      type="button"
      draggable
      data-card-id={card.id}
      aria-keyshortcuts="Shift+ArrowLeft Shift+ArrowRight"
      title="Shift+← / Shift+→ — на соседний этап"
      onDragStart={(e) => {
        e.dataTransfer.setData("text/plain", card.id);
        e.dataTransfer.effectAllowed = "move";
      }}
      onClick={props.onOpen}
      onKeyDown={(e) => {
        if (!e.shiftKey || (e.key !== "ArrowLeft" && e.key !== "ArrowRight")) return;
        e.preventDefault();
        props.onStep(e.key === "ArrowLeft" ? -1 : 1);
      }}
      className="group relative block w-full cursor-grab rounded-xl border border-card-border bg-bg-0 px-3 py-2.5 text-left hover:border-card-border-strong focus-visible:ring-2 focus-visible:ring-accent focus-visible:outline-none active:cursor-grabbing"
    >
      <span className="absolute top-2 right-2 hidden gap-0.5 group-hover:flex" aria-hidden="true">
        {[0, 1, 2].map((i) => (
          <span key={i} className="h-1 w-1 rounded-full bg-ink-faint" />
        ))}
      </span>
      <span className="block truncate pr-4 text-sm font-bold text-ink">{card.vacancy}</span>
      <span className="block truncate text-xs text-ink-muted">{card.company}</span>
      {typeof card.scheduledAt === "string" && card.scheduledAt !== "" && (
        <span
          className="mt-1.5 flex items-center gap-1 text-[11px] font-semibold whitespace-nowrap"
          style={{ color: props.color }}
        >
          <svg
            className="shrink-0"
            width="12"
            height="12"
            viewBox="0 0 24 24"
            fill="none"
            stroke="currentColor"
            strokeWidth="2"
            aria-hidden="true"
          >
            <circle cx="12" cy="12" r="8" />
            <path d="M12 8v4l3 2" strokeLinecap="round" />
          </svg>
          {formatDateTime(card.scheduledAt)}
        </span>
      )}
    </button>
  );
}

export function Column(props: {
  stage: InterviewStage;
  cards: readonly Interview[];
  focusedId: string | undefined;
  onDropId: (id: string) => void;
  onOpen: (card: Interview) => void;
  onStep: (card: Interview, step: -1 | 1) => void;
}) {
  const [over, setOver] = useState(false);
  const color = STAGE_COLOR[props.stage];
  const label = STAGE_LABEL[props.stage];

  const onDragOver = (e: DragEvent) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = "move";
    if (!over) setOver(true);
  };
  const onDragLeave = (e: DragEvent) => {
    if (e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) return;
    setOver(false);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setOver(false);
    const id = e.dataTransfer.getData("text/plain");
    if (id !== "") props.onDropId(id);
  };

  return (
    <section
      aria-label={label}
      data-stage={props.stage}
      onDragOver={onDragOver}
      onDragEnter={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      className={`flex max-h-[640px] min-h-[360px] flex-col rounded-2xl border border-t-2 bg-card-bg transition-[transform,box-shadow,border-color] duration-150 ${
        over ? "scale-[1.02] border-accent shadow-[0_0_24px_var(--accent-dim)]" : "border-card-border"
      }`}
      style={over ? undefined : { borderTopColor: `color-mix(in srgb, ${color} 50%, transparent)` }}
    >
      <div className="flex items-center gap-1.5 px-3 pt-3 pb-2">
        <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: color }} aria-hidden="true" />
        {/* Titles wrap rather than cut: "Знакомство с командой" must read whole in a narrow column. */}
        <h2 className="min-w-0 flex-1 text-xs leading-tight font-bold break-words text-ink">{label}</h2>
        <span
          data-testid="stage-count"
          className="rounded-md px-1.5 py-0.5 text-[11px] font-bold tabular-nums"
          style={{ color, background: `color-mix(in srgb, ${color} 14%, transparent)` }}
        >
          {props.cards.length}
        </span>
      </div>
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto px-2 pb-2">
        {props.cards.length === 0 ? (
          <div className="flex flex-col items-center gap-2 pt-10 text-xs text-ink-faint">
            <svg width="28" height="28" viewBox="0 0 28 28" fill="none" aria-hidden="true">
              <rect
                x="3"
                y="3"
                width="22"
                height="22"
                rx="5"
                stroke="currentColor"
                strokeWidth="1.5"
                strokeDasharray="3 3"
              />
            </svg>
            Пусто
          </div>
        ) : (
          props.cards.map((card) => (
            <BoardCard
              key={card.id}
              card={card}
              color={color}
              focused={props.focusedId === card.id}
              onOpen={() => props.onOpen(card)}
              onStep={(step) => props.onStep(card, step)}
            />
          ))
        )}
      </div>
    </section>
  );
}
