// A dialog with a title and a line under it, over the whole window on a
// dimmed backdrop (drawn into body, so no blurred header confines it). Escape
// and a click on the backdrop close it; see dialog_focus for the keyboard.
import { useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { m } from "motion/react";
import { useDialogFocus } from "./dialog_focus";

export function ModalShell(props: { title: string; subtitle: string; onClose: () => void; children: ReactNode }) {
  const { onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box, onClose);

  return createPortal(
    <m.div
      data-testid="modal-backdrop"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      onMouseDown={onClose}
      className="no-drag fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-6 backdrop-blur-sm"
    >
      <m.div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={props.title}
        tabIndex={-1}
        initial={{ opacity: 0, y: 8, scale: 0.98 }}
        animate={{ opacity: 1, y: 0, scale: 1 }}
        transition={{ duration: 0.16 }}
        onMouseDown={(e) => e.stopPropagation()}
        className="max-h-full w-[440px] overflow-y-auto rounded-2xl border border-card-border-strong bg-bg-2 p-6 shadow-2xl focus:outline-none"
      >
        <h2 className="text-base font-bold text-ink">{props.title}</h2>
        <p className="mt-1 text-xs text-ink-muted">{props.subtitle}</p>
        {props.children}
      </m.div>
    </m.div>,
    document.body,
  );
}

/** The dialog's closing row: "Отмена" and the confirming button, which `disabled` greys out. */
export function ModalFooter(props: {
  confirm: string;
  disabled: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <div className="mt-6 flex justify-end gap-2">
      <button
        type="button"
        onClick={props.onCancel}
        className="rounded-lg px-4 py-2 text-sm font-semibold text-ink-dim hover:bg-overlay/5"
      >
        Отмена
      </button>
      <button
        type="button"
        onClick={props.onConfirm}
        disabled={props.disabled}
        className="rounded-lg bg-accent px-4 py-2 text-sm font-semibold text-black disabled:cursor-not-allowed disabled:opacity-40"
      >
        {props.confirm}
      </button>
    </div>
  );
}
