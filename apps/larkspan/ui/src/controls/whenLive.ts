// The one way an effect waits for a reply: a reply that arrives after the effect was cleaned up
// (another document, node or filter by then) is dropped instead of drawn.

/**
 * Hands what `promise` gives to `onValue`, or its failure to `onError` (dropped without one),
 * unless the returned cancel was called first. Return it from the effect as its cleanup.
 */
export function whenLive<T>(
  promise: Promise<T>,
  onValue: (value: T) => void,
  onError?: (reason: unknown) => void,
): () => void {
  let live = true;
  promise.then(
    (value) => {
      if (live) onValue(value);
    },
    (reason: unknown) => {
      if (live) onError?.(reason);
    },
  );
  return () => {
    live = false;
  };
}
