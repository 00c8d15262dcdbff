// The views' name for the one rule of drawing direction controls inertly (see native/bidi.ts).
export { holdsBidi, inertBidi } from "../native/bidi.ts";
