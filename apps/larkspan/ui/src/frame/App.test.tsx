import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "./App.tsx";

// React only wires act() up in environments that declare it.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("App without open documents", () => {
  let container: HTMLDivElement;

  afterEach(() => container.remove());

  function mount() {
    container = document.createElement("div");
    document.body.append(container);
    const root = createRoot(container);
    act(() => root.render(<App />));
    return root;
  }

  it("shows the empty screen title and the Ready status bar", () => {
    const root = mount();
    expect(container.querySelector(".empty .drop-title")?.textContent).toBe("Larkspan");
    expect(container.querySelector(".empty .drop-line")?.textContent).toBe(
      "Drag a .json, .jsonl or .ndjson file here",
    );
    expect(container.querySelector(".statusbar")?.textContent).toBe("Ready");
    act(() => root.unmount());
  });

  it("keeps the frame rows in order with the main area before the status bar", () => {
    const root = mount();
    const frame = container.querySelector(".app");
    const classes = Array.from(frame?.children ?? [], (el) => el.className);
    expect(classes).toEqual(["toolbar", "tabs", "main", "statusbar"]);
    expect(container.querySelector(".toolbar .logo svg")?.getAttribute("aria-hidden")).toBe("true");
    act(() => root.unmount());
  });
});
