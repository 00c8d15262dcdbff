// The question before the window closes with pasted text that is not saved.
import { quit, saveAllAndQuit } from "../flows/quit.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { SaveQuestion } from "./SaveQuestion.tsx";

export function QuitDialog() {
  const quitting = useWorkspaceStore((s) => s.quitting);
  const n = useWorkspaceStore((s) => s.tabs.filter((t) => t.scratch).length);
  const setQuitting = useWorkspaceStore((s) => s.setQuitting);
  if (!quitting) return null;
  const one = n === 1;
  return (
    <SaveQuestion
      label="Quit with unsaved tabs"
      title="Quit Larkspan?"
      onCancel={() => setQuitting(false)}
      discardLabel="Quit without saving"
      onDiscard={quit}
      saveLabel={one ? "Save…" : "Save all…"}
      onSave={() => void saveAllAndQuit()}
    >
      You have {n} pasted {one ? "tab" : "tabs"} that {one ? "isn't" : "aren't"} saved to a file.
      Save {one ? "it" : "them"} before quitting?
    </SaveQuestion>
  );
}
