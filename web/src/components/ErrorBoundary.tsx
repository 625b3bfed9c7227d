// The error screen: a drawing failure anywhere below replaces the page with
// a way out (reload, or wipe the page's data and reload) instead of a blank
// window.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { resetEverything } from "../lib/storage";

const EXPLANATION = [
  "Приложение упало. Это не страшно — можно сбросить состояние и продолжить.",
  "Если повторится — напишите в поддержку.",
].join(" ");

interface Props {
  children: ReactNode;
  /** Reloads the page; tests replace it. */
  reload?: () => void;
}

interface State {
  error: Error | null;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[error-boundary]", error, info.componentStack);
  }

  private reload = () => (this.props.reload ?? (() => window.location.reload()))();

  private resetAndReload = () => {
    resetEverything();
    this.reload();
  };

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div role="alert" className="flex h-full items-center justify-center p-8">
        <div className="w-full max-w-md rounded-2xl border border-card-border bg-card-bg p-6">
          <h1 className="text-lg font-bold text-ink">Что-то пошло не так.</h1>
          <p className="mt-2 text-sm text-ink-dim">{EXPLANATION}</p>
          <pre className="mt-4 max-h-[120px] overflow-auto rounded-lg bg-overlay/5 p-3 text-xs whitespace-pre-wrap text-ink-muted">
            {error.message}
          </pre>
          <div className="mt-5 flex gap-2">
            <button
              type="button"
              onClick={this.reload}
              className="rounded-lg border border-card-border px-4 py-2 text-sm font-semibold text-ink hover:bg-overlay/5"
            >
              Перезагрузить
            </button>
            <button
              type="button"
              onClick={this.resetAndReload}
              className="rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-black hover:opacity-90"
            >
              Сбросить и перезапустить
            </button>
          </div>
        </div>
      </div>
    );
  }
}
