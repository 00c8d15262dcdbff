import { beforeEach, describe, expect, it } from "vitest";
import { inertBidi } from "../../controls/bidi.ts";
import { LINE_ATTRIBUTE, copiedLines } from "./copiedLines.ts";

// Three lines as the raw view draws them: a gutter and the drawn text.
const LINES = ['{ "bidi\u202Etxt.json":', '  "\u202E\u2066evil\u2069",', "  plain }"];

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement("div");
  root.innerHTML = LINES.map(
    (_, k) =>
      `<div class="raw-row" ${LINE_ATTRIBUTE}="${k}"><div class="raw-gutter">${k + 1}</div>` +
      `<div class="raw-line"></div></div>`,
  ).join("");
  root.querySelectorAll(".raw-line").forEach((el, k) => {
    el.textContent = inertBidi(LINES[k]);
  });
  document.body.replaceChildren(root);
});

const lineNode = (k: number) => root.querySelectorAll(".raw-line")[k].firstChild as Text;

function rangeOf(from: [number, number], to: [number, number]): Range {
  const range = document.createRange();
  range.setStart(lineNode(from[0]), from[1]);
  range.setEnd(lineNode(to[0]), to[1]);
  return range;
}

describe("copiedLines", () => {
  it.each([
    ["part of one line", [0, 3], [0, 16], "bidi\u202Etxt.json"],
    ["a whole line", [1, 0], [1, LINES[1].length], LINES[1]],
    ["across lines, from inside the first", [0, 7], [1, 7], `\u202Etxt.json":\n  "\u202E\u2066ev`],
    ["all three lines", [0, 0], [2, LINES[2].length], LINES.join("\n")],
    ["a stretch with no control in lines that hold some", [1, 5], [1, 9], "evil"],
  ] as const)("%s: the lines' own text", (_, from, to, copied) => {
    expect(copiedLines(rangeOf([...from], [...to]), root, (k) => LINES[k])).toBe(copied);
  });

  it("leaves lines without direction controls to the web view's own copy", () => {
    expect(copiedLines(rangeOf([2, 0], [2, 5]), root, (k) => LINES[k])).toBeNull();
  });

  it("starts from the line's start when the selection starts in the gutter", () => {
    const range = document.createRange();
    range.setStart(root.querySelector(".raw-gutter")!.firstChild!, 0);
    range.setEnd(lineNode(0), 8);
    expect(copiedLines(range, root, (k) => LINES[k])).toBe('{ "bidi\u202E');
  });

  it("keeps an empty line between selected lines, which draws no text node", () => {
    const lines = [LINES[0], "", LINES[2]];
    root.querySelectorAll(".raw-line")[1].textContent = "";
    const range = document.createRange();
    range.setStart(lineNode(0), 0);
    range.setEnd(lineNode(2), LINES[2].length);
    expect(copiedLines(range, root, (k) => lines[k])).toBe(lines.join("\n"));
  });
});
