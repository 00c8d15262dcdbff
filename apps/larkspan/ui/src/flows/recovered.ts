// Pasted texts of a page that ended (it reloaded, or its web process ended and the shell reloaded
// it) are kept natively and sent to the page that follows, which opens them again as pasted tabs.
import { listen, type UnlistenFn } from "../native/shell.ts";
import { openPasted } from "./documents.ts";

export interface RecoveredText {
  name: string;
  text: string;
}

async function reopen(texts: RecoveredText[]): Promise<void> {
  for (const { name, text } of texts) await openPasted(text, name);
}

export function listenForRecoveredPastes(): Promise<UnlistenFn> {
  return listen<RecoveredText[]>("pasted-recovered", (event) => void reopen(event.payload));
}
