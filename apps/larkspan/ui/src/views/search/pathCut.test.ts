import { describe, expect, it } from "vitest";
import { HIT_PATH_CHARS, cutPath } from "./pathCut.ts";

const SPEC = "$.definitions['io.k8s.api.apps.v1.DeploymentSpec'].properties.template";

describe("cutPath", () => {
  it.each([
    ["a short path stays whole", "$.items[0].name", 30, "$.items[0].name"],
    [
      "a path of exactly the width stays whole",
      "$.abcdefghijklmnopqrstuvwxyz12",
      30,
      "$.abcdefghijklmnopqrstuvwxyz12",
    ],
    [
      "one more character cuts after the root",
      "$.abcdefghijklmnopqrstuvwxyz123",
      30,
      "$…bcdefghijklmnopqrstuvwxyz123",
    ],
    ["a long path keeps its end", SPEC, 34, "$…oymentSpec'].properties.template"],
    ["a text without the root loses its start", "abcdefghij", 5, "…ghij"],
    ["astral characters count as one and stay whole", "$.k['😀😀😀😀😀😀']", 8, "$…😀😀😀😀']"],
  ])("%s", (_, path, max, shown) => {
    const cut = cutPath(path, max);
    expect(cut).toBe(shown);
    expect(Array.from(cut).length).toBeLessThanOrEqual(max);
  });

  it("tells apart long paths that differ only at their ends", () => {
    const kinds = ["Deployment", "StatefulSet", "DaemonSet", "ReplicaSet", "Job"];
    const paths = kinds.map(
      (k) => `$.definitions['io.k8s.api.apps.v1.${k}Spec'].properties.template`,
    );
    const shown = paths.map((p) => cutPath(p));
    expect(new Set(shown).size).toBe(kinds.length);
    for (const s of shown) expect(Array.from(s).length).toBe(HIT_PATH_CHARS);
  });
});
