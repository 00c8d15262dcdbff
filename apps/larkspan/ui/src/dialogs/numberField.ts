/**
 * The value a settings number field stores for the text typed into it: the text converted as
 * the page converts numbers (empty gives 0), rounded when only whole numbers are usable, and
 * clamped into [min, max]; null when not finite.
 */
export function clampFieldValue(
  text: string,
  min: number,
  max: number,
  whole = false,
): number | null {
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.min(max, Math.max(min, whole ? Math.round(value) : value));
}
