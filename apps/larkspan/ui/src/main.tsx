// The page's start: the default settings, the stored ones, then the frame.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { listenForRecoveredPastes } from "./flows/recovered.ts";
import { App } from "./frame/App.tsx";
import { applySettings, DEFAULT_SETTINGS, useSettingsStore } from "./state/settings.ts";
import "./styles/tokens.css";
import "./styles/themes.css";
import "./styles/base.css";
import "./styles/frame.css";
import "./styles/dialogs.css";

applySettings(DEFAULT_SETTINGS);
void useSettingsStore.getState().load();
// For the whole life of the page, from its very start: a previous page's pasted texts may wait.
void listenForRecoveredPastes().catch(() => {});

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
