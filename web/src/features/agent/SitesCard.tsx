// The job sites of the active profile: each with its status dot, a sign-in
// button while it is not connected, and its removal; the add-site dialog
// opens from the card's action.
import { FOCUS } from "../../components/focus";
import { HH_RU_KEY } from "../../lib/config";
import type { Platform } from "../../lib/types";
import { Card } from "./parts";
import { text } from "./text";

const SITE_DOT: Record<string, string> = {
  connected: "bg-accent shadow-[0_0_8px_var(--accent)]",
  syncing: "bg-yellow-400",
};

export function SitesCard(props: {
  sites: Platform[];
  onAdd: () => void;
  onSignIn: (id: string) => void;
  onRemove: (index: number) => void;
}) {
  const { sites } = props;
  return (
    <Card
      title="Площадки"
      action={
        <button
          type="button"
          onClick={props.onAdd}
          className={`rounded-md px-2 py-1 text-xs font-semibold text-accent hover:bg-overlay/5 ${FOCUS}`}
        >
          + Добавить
        </button>
      }
    >
      {sites.length === 0 ? (
        <p className="text-sm text-ink-muted">
          Ни одной площадки. Нажмите «+ Добавить», чтобы подключить {HH_RU_KEY}, LinkedIn и другие.
        </p>
      ) : (
        <ul className="space-y-1">
          {sites.map((site, index) => (
            <li
              key={`${text(site.id)}-${index}`}
              data-testid="site-row"
              className="flex items-center gap-3 rounded-lg px-2 py-1.5"
            >
              <span
                data-testid="site-dot"
                data-status={site.status}
                className={`h-2 w-2 shrink-0 rounded-full ${SITE_DOT[site.status] ?? "bg-ink-faint"}`}
              />
              <span className="min-w-0 flex-1 truncate text-sm font-semibold text-ink">{text(site.label)}</span>
              {site.status === "connected" ? (
                <span className="text-xs font-semibold text-accent">авторизовано</span>
              ) : (
                <button
                  type="button"
                  onClick={() => props.onSignIn(text(site.id))}
                  className={`rounded-md border border-card-border-strong px-2 py-0.5 text-xs font-semibold text-ink hover:bg-overlay/5 ${FOCUS}`}
                >
                  Войти →
                </button>
              )}
              <button
                type="button"
                title="Убрать площадку"
                aria-label="Убрать площадку"
                onClick={() => props.onRemove(index)}
                className={`flex h-6 w-6 items-center justify-center rounded-md text-ink-muted hover:bg-overlay/5 hover:text-ink ${FOCUS}`}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}
