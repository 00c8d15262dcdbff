// A tab record and element sizes for the unit tests of the query, search and diff views.
import { afterAll, beforeAll } from "vitest";
import type { DocumentMetadata } from "../native/types.ts";
import type { Tab } from "../state/workspace.ts";

export function testTab(
  docId: number,
  name: string,
  metadata: Partial<DocumentMetadata> = {},
): Tab {
  return {
    docId,
    name,
    path: `/data/${name}`,
    metadata: {
      path: `/data/${name}`,
      size_bytes: 100,
      encoding: "utf-8",
      format: "json",
      line_count: 10,
      node_count: 20,
      modified_on_disk: false,
      ...metadata,
    },
    parseError: null,
    viewMode: "query",
    watching: true,
    modifiedOnDisk: false,
    autoReload: false,
    rev: 0,
    scratch: false,
    scratchText: "",
  };
}

/** Gives every element a size while a test file runs, so that the virtualised lists draw rows. */
export function sizedElements(height = 600, width = 800): void {
  let restore = () => {};
  beforeAll(() => (restore = giveElementsSize(height, width)));
  afterAll(() => restore());
}

function giveElementsSize(height: number, width: number): () => void {
  const proto = HTMLElement.prototype;
  const saved = ["clientHeight", "clientWidth"].map(
    (k) => [k, Object.getOwnPropertyDescriptor(proto, k)] as const,
  );
  Object.defineProperty(proto, "clientHeight", { configurable: true, get: () => height });
  Object.defineProperty(proto, "clientWidth", { configurable: true, get: () => width });
  return () => {
    for (const [k, d] of saved) {
      if (d) Object.defineProperty(proto, k, d);
      else delete (proto as unknown as Record<string, unknown>)[k];
    }
  };
}
