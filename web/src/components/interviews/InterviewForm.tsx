// The add and edit form of an interview card.
import { useState, type ReactNode } from "react";
import {
  formFields,
  formReady,
  formValuesOf,
  hasUnreadableDate,
  type InterviewFormValues,
} from "../../lib/interview_board";
import { STAGES, STAGE_LABEL, type Interview, type NewInterview } from "../../lib/interviews";

const INPUT =
  "w-full rounded-lg border border-input-border bg-input-bg px-3 py-2 text-sm text-ink placeholder:text-ink-faint focus:border-accent focus:outline-none focus-visible:ring-2 focus-visible:ring-accent/40";

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="block">
      <span className="mb-1 block text-xs font-semibold text-ink-muted">{label}</span>
      {children}
    </label>
  );
}

export function InterviewForm(props: {
  card?: Interview;
  onSave: (fields: NewInterview) => void;
  onCancel: () => void;
  onDelete?: () => void;
}) {
  const [values, setValues] = useState<InterviewFormValues>(() => formValuesOf(props.card));
  const [dateTouched, setDateTouched] = useState(false);
  const set = (name: keyof InterviewFormValues) => (e: { target: { value: string } }) =>
    setValues((v) => ({ ...v, [name]: e.target.value }));
  const ready = formReady(values);

  const save = () => {
    if (!ready) return;
    props.onSave(formFields(values, !dateTouched && hasUnreadableDate(props.card)));
  };

  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      <h2 className="text-base font-bold text-ink">{props.card ? "Редактировать" : "Новое собеседование"}</h2>
      <div className="mt-5 space-y-3">
        <Field label="Вакансия">
          <input className={INPUT} value={values.vacancy} onChange={set("vacancy")} />
        </Field>
        <Field label="Компания">
          <input className={INPUT} value={values.company} onChange={set("company")} />
        </Field>
        <fieldset>
          <legend className="mb-1 block text-xs font-semibold text-ink-muted">Этап</legend>
          <div className="grid grid-cols-3 gap-1.5">
            {STAGES.map((stage) => (
              <button
                key={stage}
                type="button"
                aria-pressed={values.stage === stage}
                onClick={() => setValues((v) => ({ ...v, stage }))}
                className={`truncate rounded-lg border px-2 py-1.5 text-xs font-semibold focus-visible:ring-2 focus-visible:ring-accent focus-visible:outline-none ${
                  values.stage === stage
                    ? "border-accent bg-accent-dim text-accent"
                    : "border-input-border text-ink-dim hover:bg-overlay/5"
                }`}
              >
                {STAGE_LABEL[stage]}
              </button>
            ))}
          </div>
        </fieldset>
        <Field label="Дата и время">
          <input
            type="datetime-local"
            className={INPUT}
            value={values.date}
            onChange={(e) => {
              setDateTouched(true);
              set("date")(e);
            }}
          />
        </Field>
        <div className="grid grid-cols-2 gap-3">
          <Field label="Рекрутёр">
            <input className={INPUT} value={values.recruiter} onChange={set("recruiter")} />
          </Field>
          <Field label="Контакт (TG / email)">
            <input className={INPUT} value={values.recruiterContact} onChange={set("recruiterContact")} />
          </Field>
        </div>
        <Field label="Ссылка на вакансию">
          <input className={INPUT} value={values.vacancyUrl} onChange={set("vacancyUrl")} />
        </Field>
        <Field label="Заметки">
          <textarea rows={3} className={`${INPUT} resize-none`} value={values.notes} onChange={set("notes")} />
        </Field>
      </div>
      <div className="mt-6 flex items-center gap-2">
        {props.onDelete && (
          <button
            type="button"
            onClick={props.onDelete}
            className="rounded-lg px-3 py-2 text-sm font-semibold text-rose-400 hover:bg-rose-500/10 focus-visible:ring-2 focus-visible:ring-rose-400 focus-visible:outline-none"
          >
            Удалить
          </button>
        )}
        <div className="flex-1" />
        <button
          type="button"
          onClick={props.onCancel}
          className="rounded-lg px-4 py-2 text-sm font-semibold text-ink-dim hover:bg-overlay/5 focus-visible:ring-2 focus-visible:ring-accent focus-visible:outline-none"
        >
          Отмена
        </button>
        <button
          type="submit"
          disabled={!ready}
          className="rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-black focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-offset-2 focus-visible:ring-offset-bg-2 focus-visible:outline-none disabled:cursor-not-allowed disabled:opacity-40"
        >
          Сохранить
        </button>
      </div>
    </form>
  );
}
