// Tests of the typed calls to the native shell.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  dialog,
  invoke,
  listen,
  onCloseRequested,
  onDragDropEvent,
  type ShellEvent,
} from "./shell.ts";

type Handler = (e: ShellEvent<unknown>) => void;

// A stand-in for the bridge the shell injects: records calls and lets the test fire events.
function installBridge(reply: (cmd: string, args: unknown) => Promise<unknown> = async () => null) {
  const handlers = new Map<string, Map<number, Handler>>();
  let nextId = 1;
  const calls: Array<[string, unknown]> = [];
  const bridge = {
    version: 1,
    invoke: vi.fn((cmd: string, args?: unknown) => {
      calls.push([cmd, args]);
      return reply(cmd, args);
    }),
    listen: vi.fn(async (event: string, handler: Handler) => {
      const id = nextId++;
      if (!handlers.has(event)) handlers.set(event, new Map());
      handlers.get(event)!.set(id, handler);
      return id;
    }),
    unlisten: vi.fn(async (event: string, id: number) => {
      handlers.get(event)?.delete(id);
    }),
  };
  window.__SHELL_BRIDGE__ = bridge;
  const fire = async (event: string, payload: unknown) => {
    for (const [id, h] of handlers.get(event) ?? []) h({ event, id, payload });
    await new Promise((r) => setTimeout(r, 0));
  };
  return { bridge, calls, fire, handlers };
}

afterEach(() => {
  delete window.__SHELL_BRIDGE__;
});

describe("shell", () => {
  it("rejects every call outside the shell", async () => {
    await expect(invoke("recent_list")).rejects.toBe("shell bridge unavailable");
    await expect(dialog.open()).rejects.toBe("shell bridge unavailable");
  });

  it("sends commands and dialog calls with their arguments", async () => {
    const { calls } = installBridge(async (cmd) => (cmd === "recent_list" ? [] : "/a.json"));
    expect(await invoke("recent_list")).toEqual([]);
    expect(await dialog.save({ defaultPath: "pasted-1.json" })).toBe("/a.json");
    await dialog.message("Could not save file\n\nboom", { kind: "error" });
    expect(calls).toEqual([
      ["recent_list", {}],
      ["shell:dialog.save", { defaultPath: "pasted-1.json" }],
      ["shell:dialog.message", { message: "Could not save file\n\nboom", kind: "error" }],
    ]);
  });

  it("removes a listener once, however often unlisten is called", async () => {
    const { bridge, fire } = installBridge();
    const seen: unknown[] = [];
    const stop = await listen<number>("document-changed", (e) => seen.push(e.payload));
    await fire("document-changed", 3);
    stop();
    stop();
    await fire("document-changed", 4);
    expect(seen).toEqual([3]);
    expect(bridge.unlisten).toHaveBeenCalledTimes(1);
  });

  it("destroys the window after a close request unless the handler prevents it", async () => {
    const { calls, fire } = installBridge();
    let prevent = true;
    await onCloseRequested((e) => {
      if (prevent) e.preventDefault();
    });
    await fire("shell://close-requested", null);
    expect(calls.filter(([c]) => c === "shell:window.destroy")).toHaveLength(0);
    prevent = false;
    await fire("shell://close-requested", null);
    expect(calls.filter(([c]) => c === "shell:window.destroy")).toHaveLength(1);
  });

  it("turns the shell's drag events into one stream", async () => {
    const { fire } = installBridge();
    const seen: unknown[] = [];
    const stop = await onDragDropEvent((e) => seen.push(e));
    await fire("shell://drag-enter", { paths: ["/a.json"], position: { x: 1, y: 2 } });
    await fire("shell://drag-over", { position: { x: 3, y: 4 } });
    await fire("shell://drag-leave", null);
    await fire("shell://drag-drop", { paths: ["/a.json", "/b.jsonl"], position: { x: 5, y: 6 } });
    expect(seen).toEqual([
      { type: "enter", paths: ["/a.json"], position: { x: 1, y: 2 } },
      { type: "over", position: { x: 3, y: 4 } },
      { type: "leave" },
      { type: "drop", paths: ["/a.json", "/b.jsonl"], position: { x: 5, y: 6 } },
    ]);
    stop();
    await fire("shell://drag-drop", { paths: [] });
    expect(seen).toHaveLength(4);
  });
});
