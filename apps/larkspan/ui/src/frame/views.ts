// The views a tab offers, by its document's format.
import type { DocumentFormat } from "../native/types.ts";
import type { ViewMode } from "../state/workspace.ts";

export interface ViewChoice {
  id: ViewMode;
  label: string;
}

const JSON_VIEWS: ViewChoice[] = [
  { id: "tree", label: "Tree" },
  { id: "raw", label: "Raw" },
  { id: "query", label: "Query" },
  { id: "diff", label: "Diff" },
];

const LINE_VIEWS: ViewChoice[] = [
  { id: "records", label: "Records" },
  { id: "raw", label: "Raw" },
  { id: "diff", label: "Diff" },
];

/** The views a document of this format offers, in their order. */
export function viewsFor(format: DocumentFormat): ViewChoice[] {
  return format === "json" ? JSON_VIEWS : LINE_VIEWS;
}
