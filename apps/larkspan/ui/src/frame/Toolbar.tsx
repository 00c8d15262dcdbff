// The top bar: open, new tab, search, theme, shortcuts and settings.
import { CircleHelp, FilePlus, FolderOpen, Moon, Search, Settings, Sun } from "lucide-react";
import { useState } from "react";
import { SettingsDialog } from "../dialogs/SettingsDialog.tsx";
import { openWithDialog } from "../flows/documents.ts";
import { useSettingsStore } from "../state/settings.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { IconButton } from "../controls/IconButton.tsx";
import { Logo } from "./Logo.tsx";

export function Toolbar() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const theme = useSettingsStore((s) => s.theme);
  const hasActive = useWorkspaceStore((s) => s.tabs.some((t) => t.docId === s.activeId));
  const togglePaste = useWorkspaceStore((s) => s.togglePaste);
  const toggleSearch = useWorkspaceStore((s) => s.toggleSearch);
  const toggleHelp = useWorkspaceStore((s) => s.toggleHelp);

  const toggleTheme = () =>
    useSettingsStore.getState().set({ theme: theme === "dark" ? "light" : "dark" });

  return (
    <header className="toolbar">
      <span className="logo">
        <Logo size={18} />
        <span>
          Brindle <b>Larkspan</b>
        </span>
      </span>
      <button className="btn" title="Open file (⌘/Ctrl+O)" onClick={() => void openWithDialog()}>
        <FolderOpen size={14} />
        Open
      </button>
      <button className="btn" title="New tab — paste/type JSON" onClick={() => togglePaste(true)}>
        <FilePlus size={14} />
        New tab
      </button>
      <button
        className="btn"
        title="Search (⌘/Ctrl+F)"
        disabled={!hasActive}
        onClick={() => toggleSearch(true)}
      >
        <Search size={14} />
        Search
      </button>
      <span className="spacer" />
      <IconButton label="Toggle theme" onClick={toggleTheme}>
        {theme === "dark" ? <Sun size={15} /> : <Moon size={15} />}
      </IconButton>
      <IconButton
        label="Keyboard shortcuts"
        title="Keyboard shortcuts (?)"
        onClick={() => toggleHelp(true)}
      >
        <CircleHelp size={15} />
      </IconButton>
      <IconButton label="Settings" onClick={() => setSettingsOpen(true)}>
        <Settings size={15} />
      </IconButton>
      {settingsOpen && <SettingsDialog onClose={() => setSettingsOpen(false)} />}
    </header>
  );
}
