// Escape for a dialog or overlay: each listens on the window, so one press closes all.
import { useEffect, useRef } from "react";

/** Calls `onEscape` for every Escape pressed in the window while the caller is drawn. */
export function useEscape(onEscape: () => void): void {
  const latest = useRef(onEscape);
  useEffect(() => {
    latest.current = onEscape;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
