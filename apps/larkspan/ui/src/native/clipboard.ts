// The system clipboard through the web view. Both calls reject when the web view refuses.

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

export function readClipboard(): Promise<string> {
  if (!navigator.clipboard) return Promise.reject(new Error("clipboard unavailable"));
  return navigator.clipboard.readText();
}
