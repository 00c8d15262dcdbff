// The views a tab offers, by its document's format.
import { VIEWS, type DocumentFormat, type ViewMode } from "../native/types.ts";

export interface ViewChoice {
  id: ViewMode;
  label: string;
}

/** The views a document of this format offers, in their order. */
export function viewsFor(format: DocumentFormat): ViewChoice[] {
  return VIEWS.filter((v) => (v.formats as readonly DocumentFormat[]).includes(format));
}
