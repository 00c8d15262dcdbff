// The selected node's path and value, each with a copy button.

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
      <span className={className} title={text}>
        {text}
      </span>
      <button type="button" className="btn icon" title={copyTitle} onClick={onCopy}>
        ⧉
      </button>
    </div>
  );
}

export function NodeDetail({
  detail,
  onCopyPath,
  onCopyValue,
}: {
  detail: Detail;
  onCopyPath: () => void;
  onCopyValue: () => void;
}) {
  return (
    <div className="node-detail">
      <DetailRow
        label="Path"
        text={detail.path}
        className="nd-path"
        copyTitle="Copy path"
        onCopy={onCopyPath}
      />
      <DetailRow
        label="Value"
        text={detail.value}
        className="nd-value"
        copyTitle="Copy value"
        onCopy={onCopyValue}
      />
    </div>
  );
}
