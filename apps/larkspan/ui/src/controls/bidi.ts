// Names and paths come from the file system, pasted names or a hand-edited recent list, and may
// hold the controls that embed, override or isolate text direction. Drawn as they are, one
// right-to-left override shows the rest of a name backwards ("txt.exe" for "exe.txt"). Where the
// page shows a name or a path, each such control is drawn as U+FFFD instead, and the element
// isolates its text (dir="auto"), so right-to-left names still read in their own direction
// without reordering what stands around them.
const DIRECTION_CONTROLS = /[\u202A-\u202E\u2066-\u2069]/g;

/** `text` with its direction controls replaced by U+FFFD, for display only. */
export function inertBidi(text: string): string {
  return text.replace(DIRECTION_CONTROLS, "\uFFFD");
}
