// The system clipboard. Writes go through the web view and reject when it refuses; reads go
// through the window shell, which takes the text under whichever text target the clipboard's
// owner offers (the web view's own read finds nothing when the owner offers only some of them).
import { invoke } from "./shell.ts";

export function writeClipboard(text: string): Promise<void> {
  if (!navigator.clipboard) return Promise.reject(new Error("clipboard unavailable"));
  return navigator.clipboard.writeText(text);
}

/**
 * Writes a text that is still being fetched. The web view allows clipboard writes only while it
 * handles the user's action, so the write is started at once with the text to come.
 */
export function writeClipboardLater(text: Promise<string>): Promise<void> {
  if (!navigator.clipboard) return Promise.reject(new Error("clipboard unavailable"));
  if (typeof ClipboardItem === "undefined")
    return text.then((t) => navigator.clipboard.writeText(t));
  const blob = text.then((t) => new Blob([t], { type: "text/plain" }));
  return navigator.clipboard.write([new ClipboardItem({ "text/plain": blob })]);
}

/**
 * The clipboard's text; "" when it holds none. It comes over in pieces of a megabyte, one after
 * another, so that the window keeps answering while megabytes of text arrive.
 */
export async function readClipboard(): Promise<string> {
  const taken = await invoke<{ take: number; pieces: number } | null>("shell:clipboard.take_text");
  if (!taken) return "";
  const pieces: string[] = [];
  for (let index = 0; index < taken.pieces; index++) {
    pieces.push(await invoke<string>("shell:clipboard.text_piece", { take: taken.take, index }));
  }
  return pieces.join("");
}
