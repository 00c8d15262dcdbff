// A button that shows only an icon: its accessible name is its tooltip unless a longer tooltip
// is given.
import type { ReactNode } from "react";

export function IconButton({
  label,
  title = label,
  onClick,
  children,
}: {
  label: string;
  title?: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button type="button" className="btn icon" title={title} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}
