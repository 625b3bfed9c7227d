// A labelled one-line text input. `mono` is the settings screen's form for
// addresses and keys: small fixed-width letters, no spell check.
export function TextField(props: {
  label: string;
  value: string;
  placeholder?: string;
  mono?: boolean;
  onChange: (value: string) => void;
}) {
  const mono = props.mono === true;
  return (
    <label className="block">
      <span className={`mb-1 block text-xs font-semibold ${mono ? "text-ink-dim" : "text-ink-muted"}`}>
        {props.label}
      </span>
      <input
        {...(mono ? { type: "text", spellCheck: false } : {})}
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
        className={`w-full rounded-lg border border-input-border bg-input-bg px-3 py-2 text-ink placeholder:text-ink-faint focus:border-accent focus:outline-none ${
          mono ? "font-mono text-xs" : "text-sm"
        }`}
      />
    </label>
  );
}
