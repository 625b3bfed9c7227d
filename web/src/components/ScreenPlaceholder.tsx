// Stand-in body for a screen that is routed but not built yet.
export function ScreenPlaceholder({ title }: { title: string }) {
  return (
    <div className="h-full overflow-y-auto p-8">
      <h1 className="text-2xl font-bold text-ink">{title}</h1>
    </div>
  );
}
