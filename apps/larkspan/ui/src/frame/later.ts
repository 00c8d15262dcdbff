// The views that the first rows of a restored document do not need, and that bring the largest
// libraries with them (the drop-down, the virtualiser of held rows): scripts of their own, asked
// for once the start is over, so that the page's start parses and runs less.
import { lazy, type ComponentType } from "react";
import type { Tab } from "../state/workspace.ts";

const loaders = {
  query: () => import("../views/query/QueryPanel.tsx").then((m) => m.QueryPanel),
  diff: () => import("../views/diff/DiffView.tsx").then((m) => m.DiffView),
  search: () => import("../views/search/SearchPanel.tsx").then((m) => m.SearchPanel),
};
const loading = new Map<keyof typeof loaders, Promise<ComponentType<{ tab: Tab }>>>();
const load = (part: keyof typeof loaders) => {
  let promise = loading.get(part);
  if (!promise) {
    promise = loaders[part]();
    loading.set(part, promise);
  }
  return promise;
};
const later = (part: keyof typeof loaders) =>
  lazy(() => load(part).then((component) => ({ default: component })));

export const QueryPanel = later("query");
export const DiffView = later("diff");
export const SearchPanel = later("search");

/** Loads every view of this file now; a failure shows when the view is first drawn. */
export function loadLaterViews(): void {
  for (const part of Object.keys(loaders) as (keyof typeof loaders)[]) load(part).catch(() => {});
}
