import { describe, expect, it, vi } from "vitest";
import { whenLive } from "./whenLive.ts";

describe("whenLive", () => {
  it.each([
    ["a value", () => Promise.resolve(1), "value"],
    ["a failure", () => Promise.reject(new Error("x")), "error"],
  ] as const)("hands on %s while live and nothing once cancelled", async (_name, make, which) => {
    const promise = make();
    const live = { value: vi.fn(), error: vi.fn() };
    const gone = { value: vi.fn(), error: vi.fn() };
    whenLive(promise, live.value, live.error);
    whenLive(promise, gone.value, gone.error)();
    await promise.catch(() => {});
    await Promise.resolve();
    expect(live[which]).toHaveBeenCalledTimes(1);
    expect(gone.value).not.toHaveBeenCalled();
    expect(gone.error).not.toHaveBeenCalled();
  });
});
