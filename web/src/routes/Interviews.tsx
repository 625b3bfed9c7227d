// The interviews screen: a board of the six stages with drag and drop, the
// nearest meetings, and the add and edit dialog. Every change goes through
// the card operations, which read the stored list first, so cards the agent
// sync adds meanwhile survive; the screen then shows the list they return.
import { useEffect, useMemo, useState } from "react";
import { Column } from "../components/interviews/Column";
import { CompanyAvatar } from "../components/interviews/CompanyAvatar";
import { InterviewForm } from "../components/interviews/InterviewForm";
import { Modal } from "../components/interviews/Modal";
import { PlusIcon } from "../components/icons";
import { formatDateTime, upcomingMeetings } from "../lib/interview_board";
import {
  addInterview,
  loadInterviews,
  moveInterview,
  removeInterview,
  STAGES,
  updateInterview,
  type Interview,
  type InterviewStage,
  type NewInterview,
} from "../lib/interviews";
import { onPageEvent } from "../lib/page_events";

type Dialog = { kind: "add" } | { kind: "edit"; card: Interview };

/** Runs a change; a refused write leaves the screen as it was. */
function attempt(change: () => Interview[]): Interview[] | undefined {
  try {
    return change();
  } catch {
    return undefined;
  }
}

function Upcoming({ cards, onOpen }: { cards: readonly Interview[]; onOpen: (card: Interview) => void }) {
  return (
    <aside className="w-[224px] shrink-0 self-start rounded-2xl border border-card-border bg-card-bg p-4">
      <h2 className="flex items-center gap-1.5 text-sm font-bold text-ink">
        Ближайшие
        <span className="h-1.5 w-1.5 rounded-full bg-accent" aria-hidden="true" />
      </h2>
      {cards.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-8 text-center text-xs text-ink-muted">
          <svg
            width="28"
            height="28"
            viewBox="0 0 24 24"
            fill="none"
            stroke="currentColor"
            strokeWidth="1.5"
            aria-hidden="true"
          >
            <rect x="4" y="5" width="16" height="15" rx="2" />
            <path d="M4 10h16M9 3v4M15 3v4" strokeLinecap="round" />
          </svg>
          Скоро здесь появятся встречи.
        </div>
      ) : (
        <ul className="mt-3 space-y-1" aria-label="Ближайшие встречи">
          {cards.map((card) => (
            <li key={card.id}>
              <button
                type="button"
                onClick={() => onOpen(card)}
                className="flex w-full items-center gap-2.5 rounded-lg px-2 py-2 text-left hover:bg-overlay/5 focus-visible:ring-2 focus-visible:ring-accent focus-visible:outline-none"
              >
                <CompanyAvatar company={card.company} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-[11px] font-semibold text-accent">
                    {formatDateTime(card.scheduledAt!)}
                  </span>
                  <span className="block truncate text-xs font-bold text-ink">{card.vacancy}</span>
                  <span className="block truncate text-[11px] text-ink-muted">{card.company}</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}

export default function Interviews() {
  const [list, setList] = useState<Interview[]>(loadInterviews);
  const [dialog, setDialog] = useState<Dialog | undefined>(undefined);
  const [focusedId, setFocusedId] = useState<string | undefined>(undefined);

  useEffect(() => onPageEvent("tq:interviews-updated", () => setList(loadInterviews())), []);

  // Worked out when the list changes, not as time passes.
  const upcoming = useMemo(() => upcomingMeetings(list, Date.now()), [list]);
  const byStage = useMemo(() => {
    const columns = new Map<InterviewStage, Interview[]>(STAGES.map((s) => [s, []]));
    for (const card of list) columns.get(card.stage)?.push(card);
    return columns;
  }, [list]);

  const apply = (change: () => Interview[]): boolean => {
    const next = attempt(change);
    if (next) setList(next);
    return next !== undefined;
  };

  const move = (id: string, stage: InterviewStage) => {
    // Text dragged in from elsewhere names no card; nothing to write.
    if (!list.some((c) => c.id === id)) return;
    if (apply(() => moveInterview(id, stage))) setFocusedId(id);
  };

  const step = (card: Interview, by: -1 | 1) => {
    const next = STAGES[STAGES.indexOf(card.stage) + by];
    if (next) move(card.id, next);
  };

  const save = (fields: NewInterview) => {
    if (!dialog) return;
    const done =
      dialog.kind === "edit" ? apply(() => updateInterview(dialog.card.id, fields)) : apply(() => addInterview(fields));
    if (done) setDialog(undefined);
  };

  const remove = () => {
    if (dialog?.kind !== "edit") return;
    if (apply(() => removeInterview(dialog.card.id))) setDialog(undefined);
  };

  const open = (card: Interview) => {
    setFocusedId(undefined);
    setDialog({ kind: "edit", card });
  };

  return (
    <div className="h-full overflow-y-auto px-8 pt-6 pb-10">
      <div className="mx-auto max-w-[1480px]">
        <div className="flex items-end justify-between gap-4">
          <div>
            <p className="text-xs font-semibold tracking-wider text-accent uppercase">Собеседования</p>
            <h1 className="mt-1 text-2xl font-extrabold tracking-tight text-ink">Календарь интервью.</h1>
            <p className="mt-1 text-sm text-ink-muted">От первого звонка рекрутёра до подписанного оффера.</p>
          </div>
          <button
            type="button"
            onClick={() => setDialog({ kind: "add" })}
            className="flex shrink-0 items-center gap-1.5 rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-black focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-offset-2 focus-visible:ring-offset-bg-0 focus-visible:outline-none"
          >
            <PlusIcon />
            Добавить
          </button>
        </div>

        <div className="mt-6 flex gap-4">
          <div className="min-w-0 flex-1 overflow-x-auto p-1">
            <div className="grid grid-cols-[repeat(6,minmax(140px,1fr))] gap-3">
              {STAGES.map((stage) => (
                <Column
                  key={stage}
                  stage={stage}
                  cards={byStage.get(stage)!}
                  focusedId={focusedId}
                  onDropId={(id) => move(id, stage)}
                  onOpen={open}
                  onStep={step}
                />
              ))}
            </div>
          </div>
          <Upcoming cards={upcoming} onOpen={open} />
        </div>
      </div>

      {dialog && (
        <Modal
          label={dialog.kind === "edit" ? "Редактировать" : "Новое собеседование"}
          onClose={() => setDialog(undefined)}
        >
          <InterviewForm
            key={dialog.kind === "edit" ? dialog.card.id : "new"}
            card={dialog.kind === "edit" ? dialog.card : undefined}
            onSave={save}
            onCancel={() => setDialog(undefined)}
            {...(dialog.kind === "edit" ? { onDelete: remove } : {})}
          />
        </Modal>
      )}
    </div>
  );
}
