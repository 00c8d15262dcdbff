// A selection in the raw view is made over the lines as drawn, where each direction control
// stands as U+FFFD (controls/bidi.ts). The drawing keeps every line's length, so a copy can take
// the same stretch of the line's own text instead.
import { holdsBidi } from "../../controls/bidi.ts";

/** The attribute that names a drawn row's line index. */
export const LINE_ATTRIBUTE = "data-line";

/** Where `range` starts and ends within the text node `node`, which it meets. */
function stretchOf(range: Range, node: Text): [number, number] {
  return [
    node === range.startContainer ? range.startOffset : 0,
    node === range.endContainer ? range.endOffset : node.length,
  ];
}

/**
 * The text a copy of `range` over the raw rows in `root` takes, with `lineText` giving a line's
 * own text by its index: the selected stretch of each selected line, joined by line feeds; null
 * when none of them holds a direction control, so that the web view's own copy stands.
 */
export function copiedLines(
  range: Range,
  root: HTMLElement,
  lineText: (index: number) => string | undefined,
): string | null {
  const picked: { index: number; text: string; node: Node }[] = [];
  for (const row of root.querySelectorAll<HTMLElement>(`[${LINE_ATTRIBUTE}]`)) {
    const line = row.querySelector(".raw-line");
    // An empty line draws no text node: the line's own element stands for it.
    const node = line?.firstChild ?? line;
    const index = Number(row.getAttribute(LINE_ATTRIBUTE));
    const text = lineText(index);
    if (!node || text === undefined || !range.intersectsNode(node)) continue;
    picked.push({ index, text, node });
  }
  if (!picked.some(({ text }) => holdsBidi(text))) return null;
  return picked
    .sort((a, b) => a.index - b.index)
    .map(({ text, node }) => (node instanceof Text ? text.slice(...stretchOf(range, node)) : text))
    .join("\n");
}
