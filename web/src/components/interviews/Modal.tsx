// A dialog over the whole window on a dimmed, blurred backdrop. Escape or a
// click on the backdrop closes it; Tab stays inside it; focus goes back to
// where it was when the dialog closes.
import { useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useDialogFocus } from "../dialog_focus";

export function Modal({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box, onClose);

  return createPortal(
    <div
      data-testid="modal-backdrop"
      onMouseDown={(e) => {
        // Only a press on the backdrop itself; a press inside that ends outside is not a click on it.
        if (e.target !== e.currentTarget) return;
        // Kept from moving focus to the page, so it can go back to where it was.
        e.preventDefault();
        onClose();
      }}
      className="no-drag fixed inset-0 z-[100] flex items-center justify-center overflow-y-auto bg-black/60 p-4 backdrop-blur-sm"
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className="max-h-full w-full max-w-[520px] overflow-y-auto rounded-2xl border border-card-border-strong bg-bg-2 p-6 shadow-2xl"
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
