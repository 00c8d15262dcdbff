// The page's start: the default settings, the stored ones, the recent files and the stored
// session, then the frame.
import { startTransition, StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { listenForRecoveredPastes } from "./flows/recovered.ts";
import { App } from "./frame/App.tsx";
import { startWorkspaceAhead } from "./frame/startup.ts";
import { applySettings, DEFAULT_SETTINGS, useSettingsStore } from "./state/settings.ts";
import { answeredAhead } from "./native/commands.ts";
import { markStep } from "./native/timeline.ts";
import "./styles/tokens.css";
import "./styles/themes.css";
import "./styles/base.css";
import "./styles/frame.css";
import "./styles/dialogs.css";

markStep("script");
// Asked before the start takes them.
const startAnsweredAhead = answeredAhead();
applySettings(DEFAULT_SETTINGS);
void useSettingsStore.getState().load();
// For the whole life of the page, from its very start: a previous page's pasted texts may wait.
void listenForRecoveredPastes().catch(() => {});
// Not left to the frame's first mount: the stored files open while the first layout is built.
// The native side answers in order, so the stored settings are in before the first tab is.
startWorkspaceAhead();
// The first number the page writes with the locale's digit grouping loads the locale's data,
// which takes a while: done while the page waits for its first replies rather than when the
// status bar first shows a document.
setTimeout(() => (0).toLocaleString(), 0);

const root = document.getElementById("root");
if (root) {
  // When the native side answered the start ahead, the restored tabs are in by the first drawing,
  // which is then built in one go. Otherwise it is a transition, which yields now and then, so the
  // stored session's replies are taken (and its files asked for) while it is built.
  const draw = () =>
    createRoot(root).render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
  if (startAnsweredAhead) draw();
  else startTransition(draw);
}
