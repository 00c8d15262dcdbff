// The selected node's path and value, each with a copy button.
import { Copy } from "lucide-react";
import { inertBidi } from "../../controls/bidi.ts";

export interface Detail {
  path: string;
  /** The value as shown: cut, with a closing "…", when the node's text is long. */
  value: string;
}

function DetailRow({
  label,
  text,
  className,
  copyTitle,
  onCopy,
}: {
  label: string;
  text: string;
  className: string;
  copyTitle: string;
  onCopy: () => void;
}) {
  return (
    <div className="nd-row">
      <span className="nd-label">{label}</span>
      <span className={className} title={inertBidi(text)}>
        {inertBidi(text)}
      </span>
      <button
        type="button"
        className="btn icon"
        title={copyTitle}
        aria-label={copyTitle}
        onClick={onCopy}
      >
        <Copy size={13} aria-hidden="true" />
      </button>
    </div>
  );
}

/**
 * The strip keeps its place while it is hidden, so that the rows above it keep their height and
 * the list its scroll position when the selection moves to a row not fetched yet.
 */
export function NodeDetail({
  detail,
  onCopyPath,
  onCopyValue,
}: {
  detail: Detail | null;
  onCopyPath: () => void;
  onCopyValue: () => void;
}) {
  const shown = detail ?? { path: "", value: "" };
  return (
    <div
      className="node-detail"
      aria-hidden={detail === null || undefined}
      style={detail === null ? { visibility: "hidden" } : undefined}
    >
      <DetailRow
        label="Path"
        text={shown.path}
        className="nd-path"
        copyTitle="Copy path"
        onCopy={onCopyPath}
      />
      <DetailRow
        label="Value"
        text={shown.value}
        className="nd-value"
        copyTitle="Copy value"
        onCopy={onCopyValue}
      />
    </div>
  );
}
