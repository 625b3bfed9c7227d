// The job sites that can be added to the list; those listed already are disabled.
import { SUPPORTED_PLATFORMS } from "../../lib/agent_screen";
import { ModalShell } from "../../components/ModalShell";

export function AddPlatformModal(props: { listed: string[]; onAdd: (id: string) => void; onClose: () => void }) {
  return (
    <ModalShell title="Добавить площадку" subtitle="где будем искать вакансии" onClose={props.onClose}>
      <ul className="mt-5 space-y-1.5">
        {SUPPORTED_PLATFORMS.map((site) => {
          const listed = props.listed.includes(site.id);
          return (
            <li key={site.id}>
              <button
                type="button"
                disabled={listed}
                onClick={() => props.onAdd(site.id)}
                className="flex w-full items-center justify-between rounded-lg border border-card-border bg-card-bg px-3 py-2.5 text-left hover:bg-card-bg-hover disabled:cursor-not-allowed disabled:opacity-50"
              >
                <span>
                  <span className="block text-sm font-semibold text-ink">{site.label}</span>
                  <span className="block text-xs text-ink-muted">{site.note}</span>
                </span>
                <span className={`text-xs font-semibold ${listed ? "text-ink-faint" : "text-accent"}`}>
                  {listed ? "уже добавлено" : "добавить →"}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      <div className="mt-5 flex justify-end">
        <button
          type="button"
          onClick={props.onClose}
          className="rounded-lg px-4 py-2 text-sm font-semibold text-ink-dim hover:bg-overlay/5"
        >
          Закрыть
        </button>
      </div>
    </ModalShell>
  );
}
