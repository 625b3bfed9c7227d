// Shown under the sections while there is nothing to count yet.
export function GlobalEmpty({ onStart }: { onStart: () => void }) {
  return (
    <div className="mt-6 flex flex-col items-center gap-3 rounded-2xl border border-dashed border-card-border-strong px-6 py-10 text-center">
      <svg width="88" height="64" viewBox="0 0 88 64" fill="none" aria-hidden="true" className="text-accent">
        <path d="M4 60h80" stroke="currentColor" strokeOpacity="0.3" strokeWidth="2" />
        {[10, 26, 42, 58, 74].map((x, i) => (
          <rect
            key={x}
            x={x}
            y={52 - i * 9}
            width="8"
            height={8 + i * 9}
            rx="2"
            fill="currentColor"
            fillOpacity={0.15 + i * 0.12}
          />
        ))}
      </svg>
      <h2 className="text-lg font-bold text-ink">Пока тихо.</h2>
      <p className="text-sm text-ink-muted">Запустите поиск — здесь появятся первые цифры.</p>
      <button
        type="button"
        onClick={onStart}
        className="mt-1 rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-black focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-offset-2 focus-visible:ring-offset-bg-0 focus-visible:outline-none"
      >
        Запустить поиск
      </button>
    </div>
  );
}
