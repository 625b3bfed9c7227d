// The five step bodies of the onboarding wizard. They hold no state of their
// own beyond what is drawn (the drag highlight, the open paste section):
// every value lives in the wizard and comes in through props.
import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import {
  GRADES,
  PLATFORM_CHOICES,
  SALARY_MAX,
  SALARY_MIN,
  SALARY_STEP,
  accountHint,
  canAdvance,
  type WizardValues,
} from "../../lib/onboarding";
import { hasNoText } from "../../lib/resume_file";
import { FOCUS } from "../focus";
import { PlatformGlyph } from "./PlatformGlyph";

export interface StepProps {
  values: WizardValues;
  change: (fields: Partial<WizardValues>) => void;
  next: () => void;
  back: () => void;
}

function Warning({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} aria-hidden>
      <path d="M12 3l10 18H2z" strokeLinejoin="round" />
      <path d="M12 10v5M12 18v.01" strokeLinecap="round" />
    </svg>
  );
}

function Arrow() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2.5} aria-hidden>
      <path d="M5 12h14M13 6l6 6-6 6" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function Primary(props: { label: string; enabled: boolean; onClick: () => void; wide?: boolean }) {
  return (
    <button
      type="button"
      disabled={!props.enabled}
      onClick={props.onClick}
      className={`flex items-center justify-center gap-2 rounded-xl bg-accent px-5 py-3 text-sm font-bold text-black [@media(max-height:720px)]:py-2.5 ${FOCUS} ${
        props.wide ? "w-full" : "flex-1"
      } ${"hover:brightness-110 disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:brightness-100"}`}
    >
      {props.label}
      <Arrow />
    </button>
  );
}

function Back({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={`rounded-xl border border-card-border-strong px-5 py-3 text-sm font-semibold [@media(max-height:720px)]:py-2.5 text-ink-dim hover:bg-overlay/5 ${FOCUS}`}
    >
      Назад
    </button>
  );
}

function Buttons({ children }: { children: ReactNode }) {
  return <div className="mt-7 flex gap-3 [@media(max-height:720px)]:mt-4">{children}</div>;
}

/** Whether a step's heading takes focus when it appears (after a move, not on opening). */
export const FocusHeading = createContext(false);

// Keyboard users go on from the new step's heading after a move.
function Heading({ children }: { children: ReactNode }) {
  const focus = useContext(FocusHeading);
  const ref = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    if (focus) ref.current?.focus();
  }, [focus]);
  return (
    <h1
      ref={ref}
      tabIndex={-1}
      data-step-heading
      className="text-[30px] leading-[1.15] font-extrabold tracking-tight text-ink focus:outline-none [@media(max-height:720px)]:text-[25px]"
    >
      {children}
    </h1>
  );
}

function Lead({ children }: { children: ReactNode }) {
  return (
    <p className="mt-3 text-sm leading-relaxed text-ink-dim [@media(max-height:720px)]:mt-2 [@media(max-height:720px)]:text-[13px]">
      {children}
    </p>
  );
}

const INPUT =
  "w-full rounded-xl border border-input-border bg-input-bg px-3.5 py-2.5 text-sm text-ink placeholder:text-ink-faint focus:border-accent focus:outline-none [@media(max-height:720px)]:py-2";

function TextField(props: { label: string; value: string; placeholder: string; onChange: (v: string) => void }) {
  return (
    <label className="block">
      <span className="mb-1.5 block text-xs font-semibold text-ink-muted">{props.label}</span>
      <input
        type="text"
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
        className={INPUT}
      />
    </label>
  );
}

export function StepAccount({ values, change, next }: StepProps) {
  const hint = accountHint(values);
  return (
    <div>
      <Heading>
        Поехали.
        <br />
        <span className="text-accent">Сделаем за вас.</span>
      </Heading>
      <Lead>
        Пара минут на настройку — и дальше агент сам ищет вакансии, пишет письма под каждую и собирает приглашения в
        общий inbox.
      </Lead>
      <div className="mt-6 space-y-3 [@media(max-height:720px)]:mt-4">
        <TextField label="Имя" value={values.name} placeholder="Иван Петров" onChange={(name) => change({ name })} />
        <TextField
          label="Email"
          value={values.email}
          placeholder="ivan@example.ru"
          onChange={(email) => change({ email })}
        />
      </div>
      <p role="status" className="mt-3 min-h-[1.25rem] text-xs font-semibold text-amber-400">
        {hint ?? ""}
      </p>
      <div className="mt-4">
        <Primary label="Дальше" enabled={canAdvance("account", values)} onClick={next} wide />
      </div>
    </div>
  );
}

export function StepResume(props: StepProps & { onFile: (file: File) => void }) {
  const { values, change, next, back, onFile } = props;
  const input = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  const hasFile = values.resumeFileName !== "";
  // A scan or an empty file: taken, but it must not pass for a read résumé.
  const noText = hasFile && hasNoText({ filename: values.resumeFileName, text: values.resumeText });
  // Opened for the text the file did not give; left as the user sets it after that.
  const paste = useRef<HTMLDetailsElement>(null);
  useEffect(() => {
    if (noText && paste.current) paste.current.open = true;
  }, [noText]);
  const border = noText
    ? "border-amber-400"
    : dragging || hasFile
      ? "border-accent"
      : "border-line-strong hover:border-accent-cyan";
  return (
    <div>
      <Heading>Загрузите ваше резюме.</Heading>
      <Lead>PDF, DOCX или текст — Tolvo разберёт стек, грейд и опыт.</Lead>
      <button
        type="button"
        data-testid="drop-zone"
        onClick={() => input.current?.click()}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={(e) => {
          e.preventDefault();
          setDragging(false);
          const file = e.dataTransfer.files[0];
          if (file) onFile(file);
        }}
        className={`mt-6 flex w-full flex-col items-center gap-2 rounded-2xl border-2 border-dashed px-6 py-8 text-center [@media(max-height:720px)]:py-5 ${border} ${
          dragging ? "bg-accent-bg-soft" : "bg-card-bg"
        } ${FOCUS}`}
      >
        <span className={noText ? "text-amber-400" : hasFile ? "text-accent" : "text-ink-muted"}>
          {noText ? (
            <Warning size={28} />
          ) : hasFile ? (
            <svg
              width="28"
              height="28"
              viewBox="0 0 24 24"
              fill="none"
              stroke="currentColor"
              strokeWidth={2}
              aria-hidden
            >
              <path d="M6 3h8l4 4v14H6z" strokeLinejoin="round" />
              <path d="M9 14l2 2 4-4" strokeLinecap="round" strokeLinejoin="round" />
            </svg>
          ) : (
            <svg
              width="28"
              height="28"
              viewBox="0 0 24 24"
              fill="none"
              stroke="currentColor"
              strokeWidth={2}
              aria-hidden
            >
              <path d="M12 19V5M6 11l6-6 6 6" strokeLinecap="round" strokeLinejoin="round" />
            </svg>
          )}
        </span>
        <span className="max-w-full truncate text-sm font-bold text-ink">
          {hasFile ? values.resumeFileName : dragging ? "Отпустите файл" : "Перетащите PDF или DOCX"}
        </span>
        {noText ? (
          <span data-testid="resume-no-text" className="text-xs text-amber-400">
            В файле не найден текст: похоже, это скан или пустой файл. Вставьте резюме текстом ниже.
          </span>
        ) : (
          <span className="text-xs text-ink-muted">
            {hasFile ? "Файл готов · можно перейти дальше" : "или нажмите, чтобы выбрать файл"}
          </span>
        )}
      </button>
      <input
        ref={input}
        type="file"
        accept=".pdf,.doc,.docx,.txt"
        data-testid="resume-input"
        tabIndex={-1}
        aria-hidden
        className="hidden"
        onChange={(e) => {
          const file = e.target.files?.[0];
          if (file) onFile(file);
          e.target.value = "";
        }}
      />
      <details ref={paste} className="mt-4 group">
        <summary className={`cursor-pointer rounded text-xs font-semibold text-ink-muted hover:text-ink ${FOCUS}`}>
          или вставьте текстом
        </summary>
        <textarea
          rows={4}
          value={values.resumeText}
          placeholder="Скопируйте резюме сюда…"
          aria-label="Текст резюме"
          onChange={(e) => change({ resumeText: e.target.value, resumeFileName: "" })}
          className={`${INPUT} mt-2 resize-none`}
        />
      </details>
      <Buttons>
        <Back onClick={back} />
        <Primary label="Дальше" enabled={canAdvance("resume", values)} onClick={next} />
      </Buttons>
    </div>
  );
}

export function StepProfile({ values, change, next, back }: StepProps) {
  const fill = ((values.salaryFrom - SALARY_MIN) / (SALARY_MAX - SALARY_MIN)) * 100;
  return (
    <div>
      <div className="flex items-start justify-between gap-4">
        <div>
          <Heading>Какую роль ищем?</Heading>
          <Lead>Эти параметры определяют, какие вакансии Tolvo посчитает «вашими».</Lead>
        </div>
        <span
          aria-hidden
          className="flex h-12 w-12 shrink-0 items-center justify-center rounded-2xl bg-accent-cyan/15 text-accent-cyan"
        >
          <svg width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2}>
            <circle cx="12" cy="12" r="8" />
            <circle cx="12" cy="12" r="4" />
            <circle cx="12" cy="12" r="0.5" />
          </svg>
        </span>
      </div>
      <div className="mt-5 space-y-4 [@media(max-height:720px)]:mt-3 [@media(max-height:720px)]:space-y-2.5">
        <TextField
          label="Должность"
          value={values.role}
          placeholder="Senior iOS Engineer"
          onChange={(role) => change({ role })}
        />
        <div className="grid grid-cols-2 gap-3">
          <div role="radiogroup" aria-label="Грейд">
            <span className="mb-1.5 block text-xs font-semibold text-ink-muted">Грейд</span>
            <div className="grid grid-cols-3 gap-1.5">
              {GRADES.map((g) => {
                const chosen = values.grade === g.id;
                return (
                  <button
                    key={g.id}
                    type="button"
                    role="radio"
                    aria-checked={chosen}
                    onClick={() => change({ grade: g.id })}
                    className={`rounded-xl border px-2 py-2.5 text-sm font-semibold [@media(max-height:720px)]:py-2 ${FOCUS} ${
                      chosen
                        ? "border-accent-cyan bg-accent-cyan/15 text-accent-cyan"
                        : "border-input-border bg-input-bg text-ink-dim hover:bg-overlay/5"
                    }`}
                  >
                    {g.label}
                  </button>
                );
              })}
            </div>
          </div>
          <TextField
            label="Основной город"
            value={values.city}
            placeholder="Москва"
            onChange={(city) => change({ city })}
          />
        </div>
        <label className="block">
          <span className="mb-2 flex items-baseline justify-between text-xs font-semibold text-ink-muted">
            Зарплата от
            <span className="text-sm font-bold text-ink tabular-nums">
              {values.salaryFrom.toLocaleString("ru-RU")} ₽
            </span>
          </span>
          <input
            type="range"
            min={SALARY_MIN}
            max={SALARY_MAX}
            step={SALARY_STEP}
            value={values.salaryFrom}
            onChange={(e) => change({ salaryFrom: Number(e.target.value) })}
            style={{ ["--range-fill" as string]: `${fill}%` }}
            className={`w-full ${FOCUS}`}
          />
        </label>
        <label className="flex items-center gap-2.5 text-sm text-ink">
          <input
            type="checkbox"
            checked={values.remoteOk}
            onChange={(e) => change({ remoteOk: e.target.checked })}
            className="h-4 w-4 accent-[var(--accent)]"
          />
          Удалёнка приемлема
        </label>
      </div>
      <Buttons>
        <Back onClick={back} />
        <Primary label="Дальше" enabled={canAdvance("profile", values)} onClick={next} />
      </Buttons>
    </div>
  );
}

export function StepPlatforms(props: StepProps & { toggle: (id: string) => void }) {
  const { values, next, back, toggle } = props;
  return (
    <div>
      <Heading>Где будем искать?</Heading>
      <Lead>
        Выберите площадки, на которых хотите получать отклики. Подключение через ваш аккаунт — мы откроем браузер для
        авторизации после старта.
      </Lead>
      <div className="mt-5 space-y-2 [@media(max-height:720px)]:mt-3 [@media(max-height:720px)]:space-y-1.5">
        {PLATFORM_CHOICES.map((choice) => {
          const selected = values.sites.includes(choice.id);
          return (
            <label
              key={choice.id}
              data-testid="site-choice"
              className={`flex cursor-pointer items-center gap-3 rounded-xl border px-3.5 py-2.5 [@media(max-height:720px)]:py-1 has-[:focus-visible]:outline-2 has-[:focus-visible]:outline-accent ${
                selected
                  ? "border-accent-cyan/50 bg-accent-cyan/10"
                  : "border-card-border bg-card-bg hover:bg-card-bg-hover"
              }`}
            >
              <input
                type="checkbox"
                checked={selected}
                onChange={() => toggle(choice.id)}
                className="h-4 w-4 accent-[var(--accent)]"
              />
              <PlatformGlyph id={choice.id} faded={!selected} />
              <span className="min-w-0 flex-1">
                <span className="block text-sm font-semibold text-ink">{choice.label}</span>
                <span className="block text-xs text-ink-muted">{choice.region}</span>
              </span>
              {choice.recommended && (
                <span className="rounded-full bg-accent-dim px-2 py-0.5 text-[10px] font-bold text-accent">
                  рекомендуем
                </span>
              )}
            </label>
          );
        })}
      </div>
      <Buttons>
        <Back onClick={back} />
        <Primary label="Дальше" enabled={canAdvance("platforms", values)} onClick={next} />
      </Buttons>
    </div>
  );
}

const READY_LINES = [
  "Резюме разобрано и сохранено локально",
  "Профиль создан, фильтры настроены",
  "Площадки выбраны — авторизуемся при первом запуске",
];

// Said instead of the first line when the résumé file gave no text.
const NO_TEXT_LINE = "Текст резюме не найден — вставьте его текстом на шаге «Резюме»";

export function StepReady(props: { resumeHasNoText: boolean; back: () => void; launch: () => void }) {
  const lines = props.resumeHasNoText ? [NO_TEXT_LINE, ...READY_LINES.slice(1)] : READY_LINES;
  return (
    <div>
      <div className="flex items-start justify-between gap-4">
        <Heading>
          <span className="text-accent">Всё готово.</span> Запустим агента?
        </Heading>
        <span
          aria-hidden
          className="flex h-12 w-12 shrink-0 items-center justify-center rounded-2xl bg-accent-dim text-accent"
        >
          <svg width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2.5}>
            <path d="M5 12l5 5 9-10" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        </span>
      </div>
      <ul className="mt-6 space-y-3">
        {lines.map((line) => (
          <li key={line} className="flex items-center gap-3 text-sm text-ink">
            {line === NO_TEXT_LINE ? (
              <span className="flex h-5 w-5 shrink-0 items-center justify-center text-amber-400">
                <Warning size={18} />
              </span>
            ) : (
              <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-accent text-black">
                <svg
                  width="11"
                  height="11"
                  viewBox="0 0 24 24"
                  fill="none"
                  stroke="currentColor"
                  strokeWidth={3.5}
                  aria-hidden
                >
                  <path d="M5 12l5 5 9-10" strokeLinecap="round" strokeLinejoin="round" />
                </svg>
              </span>
            )}
            {line}
          </li>
        ))}
      </ul>
      <Buttons>
        <Back onClick={props.back} />
        <Primary label="Запустить" enabled onClick={props.launch} />
      </Buttons>
    </div>
  );
}
