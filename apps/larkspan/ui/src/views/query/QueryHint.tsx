/** The results area's hint: how to start, or, after a run that matched nothing, what to try. */
export function QueryHint({ noMatchFor }: { noMatchFor?: string }) {
  if (noMatchFor !== undefined) {
    return (
      <div className="query-empty">
        {"No matches for "}
        <code>{noMatchFor}</code>
        {". If the root is an array, try "}
        <code>$[*]</code>
        {"."}
      </div>
    );
  }
  return (
    <div className="query-empty">
      {"Enter a JSONPath and press Run (⌘/Ctrl+Enter)."}
      <br />
      {"Examples: "}
      <code>$</code>
      {" (root), "}
      <code>$[*]</code>
      {" (array items), "}
      <code>$.store.book[*].author</code>
      {", "}
      <code>$..price</code>
    </div>
  );
}
