// Shared set-up of the unit tests: DOM matchers, an empty document after every test, and waits
// long enough for a loaded two-core machine (a condition still ends a wait as soon as it holds).
import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

configure({ asyncUtilTimeout: 10_000 });

afterEach(() => cleanup());
