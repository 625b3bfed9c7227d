// What a start needs, each item with its hint: a profile with a role, a
// résumé (with a placeholder upload when there is none) and at least one
// signed-in site. Items without their own button lead to the settings.
import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { FOCUS } from "../../components/focus";
import { filled } from "../../lib/blank";
import { hasNoText } from "../../lib/resume_file";
import type { StoredProfile, StoredResume } from "../../lib/types";
import { Card, Check } from "./parts";
import { text } from "./text";

export function ReadinessCard(props: {
  profile: StoredProfile | undefined;
  resume: StoredResume | undefined;
  connected: number;
  listed: number;
  onUpload: () => void;
  onReread: () => void;
}) {
  const { profile, resume, connected, listed } = props;
  const navigate = useNavigate();
  const role = text(profile?.role);
  const hasText = filled(resume?.text);
  const noText = hasNoText(resume);

  const readiness: Array<{ label: string; done: boolean; warning?: boolean; hint: string; action?: ReactNode }> = [
    {
      label: "Профиль заполнен",
      done: filled(role),
      hint: profile ? role : "Заполните роль в Настройках",
    },
    {
      label: "Резюме загружено",
      done: hasText,
      // The file is stored, but what the agent reads is only its stand-in.
      warning: noText,
      hint: !resume
        ? "Резюме для этого профиля ещё не добавлено"
        : noText
          ? `${text(resume.filename)} · текст не найден`
          : text(resume.filename),
      action: !hasText ? (
        <button
          type="button"
          onClick={props.onUpload}
          className={`shrink-0 rounded-md border border-card-border-strong px-2.5 py-1 text-xs font-semibold text-ink hover:bg-overlay/5 ${FOCUS}`}
        >
          Загрузить резюме
        </button>
      ) : undefined,
    },
    {
      label: "Площадки авторизованы",
      done: connected > 0,
      hint: `${connected} из ${listed}`,
    },
  ];

  return (
    <Card
      title="Готовность"
      action={
        <button
          type="button"
          onClick={props.onReread}
          className={`rounded-md px-2 py-1 text-xs font-semibold text-ink-muted hover:bg-overlay/5 hover:text-ink ${FOCUS}`}
        >
          Обновить
        </button>
      }
    >
      <ul className="space-y-1">
        {readiness.map((item) => {
          const body = (
            <>
              <Check done={item.done} {...(item.warning ? { warning: true } : {})} />
              <span className="shrink-0 text-sm font-semibold text-ink">{item.label}</span>
              <span
                className={`min-w-0 flex-1 truncate text-right text-xs ${item.warning ? "text-amber-400" : "text-ink-muted"}`}
              >
                {item.hint}
              </span>
            </>
          );
          return (
            <li
              key={item.label}
              data-testid="readiness-item"
              data-done={item.done}
              {...(item.warning ? { "data-warning": true } : {})}
            >
              {item.action ? (
                <div className="flex items-center gap-3 rounded-lg px-2 py-2">
                  {body}
                  {item.action}
                </div>
              ) : (
                <button
                  type="button"
                  onClick={() => navigate("/settings")}
                  className={`flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-overlay/5 ${FOCUS}`}
                >
                  {body}
                  <span className="shrink-0 text-ink-muted">→</span>
                </button>
              )}
            </li>
          );
        })}
      </ul>
    </Card>
  );
}
