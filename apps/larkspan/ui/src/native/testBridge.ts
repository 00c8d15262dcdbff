// A stand-in for the window shell in unit tests: records every call and answers each command
// through a handler the test gives.
import { vi } from "vitest";
import { forgetRepliesAhead, type ReplyAhead } from "./commands.ts";
import { forgetPageData } from "./shell.ts";
import type { DocumentFormat, DocumentInfo } from "./types.ts";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export type Handler = (cmd: string, args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: Call[];
  /** The names of the program's commands called so far (shell operations left out). */
  commands(): string[];
  /** Delivers an event to the page's listeners of `event`. */
  emit(event: string, payload: unknown): void;
}

/** Installs a fake bridge; `handler` answers commands (a thrown error rejects the call). */
export function installBridge(handler: Handler = () => null): FakeBridge {
  const calls: Call[] = [];
  const listeners = new Map<number, { event: string; fn: (e: unknown) => void }>();
  let nextListener = 1;
  window.__SHELL_BRIDGE__ = {
    version: 1,
    invoke: vi.fn(async (cmd: string, args?: unknown) => {
      const a = (args ?? {}) as Record<string, unknown>;
      calls.push({ cmd, args: a });
      try {
        return await handler(cmd, a);
      } catch (error) {
        throw error instanceof Error ? error.message : error;
      }
    }),
    listen: vi.fn(async (event: string, fn: (e: unknown) => void) => {
      const id = nextListener++;
      listeners.set(id, { event, fn });
      return id;
    }),
    unlisten: vi.fn(async (_event: string, id: number) => {
      listeners.delete(id);
    }),
  };
  return {
    calls,
    commands: () => calls.map((c) => c.cmd).filter((c) => !c.startsWith("shell:")),
    emit(event, payload) {
      for (const [id, l] of listeners) if (l.event === event) l.fn({ event, id, payload });
    },
  };
}

export function removeBridge(): void {
  delete window.__SHELL_BRIDGE__;
  removePageData();
}

/**
 * Puts the page's data into the document as the shell does (`text` as it stands, or the given
 * replies), for a page that has not read it yet.
 */
export function installPageData(data: string | ReplyAhead[]): void {
  removePageData();
  const block = document.createElement("script");
  block.type = "application/json";
  block.id = "shell-page-data";
  block.textContent = typeof data === "string" ? data : JSON.stringify({ replies: data });
  document.head.append(block);
}

/** Takes the page's data out again; the next page reads the document anew. */
export function removePageData(): void {
  document.getElementById("shell-page-data")?.remove();
  forgetPageData();
  forgetRepliesAhead();
}

/** A document reply as the native side writes it. */
export function docInfo(
  id: number,
  path: string,
  {
    format = "json",
    parseError = false,
    size = 10,
  }: {
    format?: DocumentFormat;
    parseError?: boolean;
    size?: number;
  } = {},
): DocumentInfo {
  return {
    id,
    metadata: {
      path,
      size_bytes: size,
      encoding: "UTF-8",
      format,
      line_count: 1,
      node_count: format === "json" && !parseError ? 3 : 0,
      modified_on_disk: false,
    },
    parse_error: parseError ? { message: "bad", line: 2, column: 5, byte_offset: 9 } : null,
  };
}
