// Byte counts as the tab strip and the status bar show them.
const UNITS = ["KB", "MB", "GB", "TB"];

/** A byte count for people: "1023 B", "1.3 KB", "64 MB"; one decimal below 10. */
export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  let value = n / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const text =
    value < 10 ? (Math.floor(value * 10 + 0.5) / 10).toFixed(1) : String(Math.floor(value + 0.5));
  return `${text} ${UNITS[unit]}`;
}
