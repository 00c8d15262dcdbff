// A small native tree for the view tests: a node table with an expanded set, paged as the
// native side pages it.
import type { NodeKind, RevealedWindow, TreeRow, TreeWindow } from "../../native/types.ts";
import { SHOWN_KEY_CHARS } from "./treeRules.ts";

interface FakeNode {
  kind: NodeKind;
  key?: string;
  index?: number;
  parent: number | null;
  depth: number;
  children: number[];
  text: string;
}

/** A key as the native side puts it in a row: cut after SHOWN_KEY_CHARS characters. */
function shownKey(key: string): string {
  const chars = [...key];
  return chars.length > SHOWN_KEY_CHARS ? `${chars.slice(0, SHOWN_KEY_CHARS).join("")}…` : key;
}

export class FakeTree {
  readonly nodes: FakeNode[] = [];
  expanded = new Set<number>([0]);

  constructor(value: unknown) {
    this.add(value, null, 0, {});
  }

  private add(
    value: unknown,
    parent: number | null,
    depth: number,
    at: { key?: string; index?: number },
  ): number {
    const id = this.nodes.length;
    const kind: NodeKind =
      value === null
        ? "null"
        : Array.isArray(value)
          ? "array"
          : typeof value === "object"
            ? "object"
            : (typeof value as NodeKind);
    const node: FakeNode = {
      kind,
      parent,
      depth,
      children: [],
      text: JSON.stringify(value),
      ...at,
    };
    this.nodes.push(node);
    if (Array.isArray(value))
      value.forEach((v, i) => node.children.push(this.add(v, id, depth + 1, { index: i })));
    else if (kind === "object")
      Object.entries(value as object).forEach(([k, v]) =>
        node.children.push(this.add(v, id, depth + 1, { key: k })),
      );
    return id;
  }

  private visible(): number[] {
    const out: number[] = [];
    const walk = (id: number) => {
      out.push(id);
      if (this.expanded.has(id)) this.nodes[id].children.forEach(walk);
    };
    walk(0);
    return out;
  }

  row(id: number): TreeRow {
    const n = this.nodes[id];
    const container = n.kind === "object" || n.kind === "array";
    const count = n.children.length;
    return {
      id,
      parent_id: n.parent,
      key: n.key === undefined ? null : shownKey(n.key),
      array_index: n.index ?? null,
      value_type: n.kind,
      child_count: count,
      depth: n.depth,
      byte_start: 0,
      byte_end: n.text.length,
      line: id + 1,
      column: 1,
      preview: container
        ? n.kind === "object"
          ? `{ ${count} ${count === 1 ? "key" : "keys"} }`
          : `[ ${count} ${count === 1 ? "item" : "items"} ]`
        : n.text,
    };
  }

  window(offset: number, limit: number): TreeWindow {
    const rows = this.visible();
    return {
      nodes: rows.slice(offset, offset + Math.min(limit, 5000)).map((id) => this.row(id)),
      total: rows.length,
    };
  }

  /** The combined reveal: the ancestors expanded, the rows from `before` above, the detail. */
  reveal(id: number, before: number, limit: number, detailBytes: number): RevealedWindow {
    for (let n = this.nodes[id].parent; n !== null; n = this.nodes[n].parent) this.expanded.add(n);
    const row = this.visible().indexOf(id);
    const offset = Math.max(0, row - before);
    return {
      row,
      offset,
      ...this.window(offset, limit),
      path: this.path(id).path,
      value: this.nodes[id].text.slice(0, detailBytes),
    };
  }

  toDepth(depth: number) {
    this.expanded = new Set(
      this.nodes.flatMap((n, id) =>
        n.children.length >= 0 && n.depth < depth && (n.kind === "object" || n.kind === "array")
          ? [id]
          : [],
      ),
    );
  }

  subtree(id: number, on: boolean) {
    const walk = (n: number) => {
      if (on) this.expanded.add(n);
      else this.expanded.delete(n);
      this.nodes[n].children.forEach(walk);
    };
    walk(id);
  }

  /** As the native side answers: with `cutKeys`, long keys are cut as in rows. */
  path(id: number, cutKeys?: boolean): { path: string; pointer: string } {
    const chain: number[] = [];
    for (let n: number | null = id; n !== null && n !== 0; n = this.nodes[n].parent)
      chain.unshift(n);
    let path = "$";
    let pointer = "";
    for (const n of chain) {
      const node = this.nodes[n];
      const key = node.key === undefined || !cutKeys ? node.key : shownKey(node.key);
      path += key !== undefined ? `.${key}` : `[${node.index}]`;
      pointer += `/${key ?? node.index}`;
    }
    return { path, pointer };
  }
}
