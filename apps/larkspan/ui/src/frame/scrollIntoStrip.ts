// Keeping one element of a sideways-scrolling strip in view.

/** Scrolls the strip sideways, as little as it takes, so that `tab` shows whole. */
export function scrollIntoStrip(strip: HTMLElement, tab: HTMLElement): void {
  const box = tab.getBoundingClientRect();
  const left = box.left - strip.getBoundingClientRect().left - strip.clientLeft + strip.scrollLeft;
  const right = left + box.width;
  // The strip scrolls by whole pixels: a tab at a fraction is rounded into view, not cut.
  if (left < strip.scrollLeft) strip.scrollLeft = Math.floor(left);
  else if (right > strip.scrollLeft + strip.clientWidth)
    strip.scrollLeft = Math.ceil(right - strip.clientWidth);
}
