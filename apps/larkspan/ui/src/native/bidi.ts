// Names, paths, keys and values come from the file system, pasted text or untrusted documents,
// and may hold the characters that embed, override or isolate text direction, or that mark it.
// Drawn as they are, one right-to-left override shows the rest of a text backwards ("txt.exe"
// for "exe.txt"), and the marks turn what stands around them. Wherever the page shows such a
// text, each of these characters is drawn as U+FFFD instead, one for one, so that what is drawn
// is what the text holds and nothing reorders it. Only the drawing changes: copies and commands
// keep using the text itself. The shell's message boxes draw such texts too (the paths and names
// of failures), so the rule lives at the bottom of the page's layers, where the alerts are.
const DIRECTION_CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

/** `text` with its direction controls replaced by U+FFFD, for display only. */
export function inertBidi(text: string): string {
  return text.replace(DIRECTION_CONTROLS, "\uFFFD");
}

/** Whether `text` holds a direction control, so that its drawing differs from it. */
export function holdsBidi(text: string): boolean {
  return text.search(DIRECTION_CONTROLS) !== -1;
}
