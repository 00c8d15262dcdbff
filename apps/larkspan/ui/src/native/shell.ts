// The page's access to the window shell.
//
// The shell injects, before any script of the page runs, one frozen object on the window:
//
//   window.__SHELL_BRIDGE__ = {
//     version: 1,
//     invoke(cmd: string, args?: unknown): Promise<unknown>
//         Sends a command (a program command such as "get_tree_window", or a shell operation
//         named "shell:<family>.<operation>", e.g. "shell:dialog.open") with its arguments as
//         JSON. Resolves with the parsed JSON reply; rejects with the error text (a string).
//     listen(event: string, handler: (e: { event: string; id: number; payload: unknown }) => void)
//         : Promise<number>
//         Registers a listener for an event and resolves with its listener id.
//     unlisten(event: string, id: number): Promise<void>
//     dispatch(event: string, payloadJson: string): void   (called by the shell only)
//   }
//
// Events the shell itself sends: "shell://close-requested" (the user asked to close the window),
// "shell://drag-enter" ({ paths, position }), "shell://drag-over" ({ position }),
// "shell://drag-leave" (null) and "shell://drag-drop" ({ paths, position }).
//
// The run's first page may also find, in its own document, a data block the shell put there
// (a script element of type "application/json" with the id "shell-page-data"): what the program
// chose to hand it for its start (pageData).
//
// Outside the shell (unit tests, a plain browser) the bridge is absent: every call rejects with
// "shell bridge unavailable".

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

interface Bridge {
  readonly version: number;
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: EventHandler<unknown>): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
}

declare global {
  interface Window {
    __SHELL_BRIDGE__?: Bridge;
  }
}

const UNAVAILABLE = "shell bridge unavailable";

function bridge(): Bridge | undefined {
  return typeof window === "undefined" ? undefined : window.__SHELL_BRIDGE__;
}

const PAGE_DATA_ID = "shell-page-data";
let pageDataRead = false;
let pageDataValue: unknown = null;

/** The data the shell put into this page's document, read once; null when there is none. */
export function pageData(): unknown {
  if (!pageDataRead) {
    pageDataRead = true;
    const text = typeof document === "undefined" ? null : document.getElementById(PAGE_DATA_ID);
    try {
      pageDataValue = text?.textContent ? JSON.parse(text.textContent) : null;
    } catch {
      pageDataValue = null;
    }
  }
  return pageDataValue;
}

/** Forgets what pageData read, so that it reads the document again (tests only). */
export function forgetPageData(): void {
  pageDataRead = false;
  pageDataValue = null;
}

/** Calls a command; resolves with the parsed reply or rejects with the error text. */
export function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(UNAVAILABLE);
  return b.invoke(cmd, args) as Promise<T>;
}

/** Listens for `event`; resolves with the function that removes the listener. */
export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<UnlistenFn> {
  const b = bridge();
  if (!b) throw UNAVAILABLE;
  const id = await b.listen(event, handler as EventHandler<unknown>);
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    b.unlisten(event, id).catch(() => {});
  };
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
}

export const dialog = {
  /** The open dialog: null when cancelled, a path, or a list of paths when `multiple`. */
  open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
    return invoke("shell:dialog.open", options);
  },
  /** The save dialog: the chosen path, or null when cancelled. */
  save(options: SaveDialogOptions = {}): Promise<string | null> {
    return invoke("shell:dialog.save", options);
  },
  /** A modal message box; resolves when it is closed. */
  async message(message: string, options: MessageDialogOptions = {}): Promise<void> {
    await invoke("shell:dialog.message", { message, ...options });
  },
};

/** Destroys the window, which ends the program. */
export async function destroyWindow(): Promise<void> {
  await invoke("shell:window.destroy");
}

export interface CloseRequestedEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

/**
 * Listens for the window's close request. Unless the handler calls preventDefault(), the window
 * is destroyed once the handler (and the promise it returns, if any) has finished.
 */
export function onCloseRequested(
  handler: (event: CloseRequestedEvent) => void | Promise<void>,
): Promise<UnlistenFn> {
  return listen<null>("shell://close-requested", async () => {
    let prevented = false;
    const event: CloseRequestedEvent = {
      preventDefault() {
        prevented = true;
      },
      get defaultPrevented() {
        return prevented;
      },
    };
    try {
      await handler(event);
    } finally {
      if (!prevented) await destroyWindow();
    }
  });
}

export interface DropPosition {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: DropPosition }
  | { type: "over"; position: DropPosition }
  | { type: "drop"; paths: string[]; position: DropPosition }
  | { type: "leave" };

interface DragPayload {
  paths?: string[];
  position?: DropPosition;
}

/** Listens for files dragged over and dropped on the window. */
export async function onDragDropEvent(
  handler: (event: DragDropEvent) => void,
): Promise<UnlistenFn> {
  const origin = { x: 0, y: 0 };
  const settled = await Promise.allSettled([
    listen<DragPayload>("shell://drag-enter", (e) =>
      handler({
        type: "enter",
        paths: e.payload?.paths ?? [],
        position: e.payload?.position ?? origin,
      }),
    ),
    listen<DragPayload>("shell://drag-over", (e) =>
      handler({ type: "over", position: e.payload?.position ?? origin }),
    ),
    listen<DragPayload>("shell://drag-drop", (e) =>
      handler({
        type: "drop",
        paths: e.payload?.paths ?? [],
        position: e.payload?.position ?? origin,
      }),
    ),
    listen<null>("shell://drag-leave", () => handler({ type: "leave" })),
  ]);
  const stops = settled.flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
  const failed = settled.find((r) => r.status === "rejected");
  if (failed) {
    // All four or none: a half-registered listener would miss the end of a drag.
    stops.forEach((stop) => stop());
    throw failed.reason;
  }
  return () => stops.forEach((stop) => stop());
}
