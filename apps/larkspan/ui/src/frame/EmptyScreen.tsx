export function EmptyScreen() {
  return (
    <div className="empty">
      <div className="drop">
        <div className="drop-title">Larkspan</div>
        <div className="drop-line">
          Drag a <code>.json</code>, <code>.jsonl</code> or <code>.ndjson</code> file here
        </div>
      </div>
    </div>
  );
}
