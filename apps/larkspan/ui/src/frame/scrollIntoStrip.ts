// Keeping one element of a sideways-scrolling strip in view.

/** Scrolls the strip sideways, as little as it takes, so that `tab` shows whole. */
export function scrollIntoStrip(strip: HTMLElement, tab: HTMLElement): void {
  const box = tab.getBoundingClientRect();
  const left = box.left - strip.getBoundingClientRect().left - strip.clientLeft + strip.scrollLeft;
  const right = left + box.width;
  if (left < strip.scrollLeft) strip.scrollLeft = left;
  else if (right > strip.scrollLeft + strip.clientWidth)
    strip.scrollLeft = right - strip.clientWidth;
}
