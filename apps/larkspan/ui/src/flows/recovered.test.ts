// Pasted texts handed over from an ended page open again as pasted tabs, in their order.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { listenForRecoveredPastes } from "./recovered.ts";

const ws = () => useWorkspaceStore.getState();

let bridge: FakeBridge;
beforeEach(() => {
  resetStores();
  let next = 10;
  bridge = installBridge((cmd, args) => {
    if (cmd === "open_text") return docInfo(next++, args.name as string);
    return null;
  });
});
afterEach(removeBridge);

it("reopens every recovered text as an unsaved pasted tab under its name", async () => {
  await listenForRecoveredPastes();
  bridge.emit("pasted-recovered", [
    { name: "first.json", text: "[1]" },
    { name: "second.jsonl", text: '{"a":1}\n' },
  ]);
  await vi.waitFor(() => expect(ws().tabs).toHaveLength(2));
  expect(ws().tabs.map((t) => [t.name, t.scratch, t.scratchText])).toEqual([
    ["first.json", true, "[1]"],
    ["second.jsonl", true, '{"a":1}\n'],
  ]);
  expect(bridge.commands()).toEqual(["open_text", "open_text"]);
});
