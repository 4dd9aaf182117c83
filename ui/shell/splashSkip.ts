// A click on the splash counts from the splash's first frame, and the document draws that frame
// before the interface's script runs. The entry point hands such an early click here; the gate
// reads it when it comes up. Kept free of imports: the entry point loads it before anything else.

let skipped = false;
const listeners = new Set<() => void>();

/** Notes a click on the splash. */
export function skipSplash(): void {
  if (skipped) return;
  skipped = true;
  for (const listener of [...listeners]) listener();
}

/** True once the splash has been clicked. */
export function isSplashSkipped(): boolean {
  return skipped;
}

/** Calls `listener` once the splash has been clicked (at once if it has); answers the unsubscribe. */
export function onSplashSkipped(listener: () => void): () => void {
  if (skipped) {
    listener();
    return () => undefined;
  }
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Forgets an earlier click, for tests that start the page again. */
export function resetSplashSkip(): void {
  skipped = false;
  listeners.clear();
}
