// A dialog over the whole window on a dimmed, blurred backdrop. Escape or a
// click on the backdrop closes it; Tab stays inside it; focus goes back to
// where it was when the dialog closes.
import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select, a[href], [tabindex]:not([tabindex="-1"])';

export function Modal({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    box.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        closeRef.current();
        return;
      }
      if (e.key !== "Tab" || !box.current) return;
      const items = [...box.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
      if (items.length === 0) return;
      const first = items[0]!;
      const last = items[items.length - 1]!;
      const inside = box.current.contains(document.activeElement);
      if (e.shiftKey && (document.activeElement === first || !inside)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (document.activeElement === last || !inside)) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      if (before?.isConnected) before.focus();
    };
  }, []);

  return createPortal(
    <div
      data-testid="modal-backdrop"
      onMouseDown={(e) => {
        // Only a press on the backdrop itself; a press inside that ends outside is not a click on it.
        if (e.target !== e.currentTarget) return;
        // Kept from moving focus to the page, so it can go back to where it was.
        e.preventDefault();
        closeRef.current();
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
