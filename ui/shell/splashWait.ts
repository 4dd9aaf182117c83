// When the splash may give way: after a click on it, or once its minimum time has passed since it
// was first painted. The built document draws the splash before the interface's script runs, so
// the entry point starts that time and takes the clicks until the gate comes up; the gate reads
// both here. Kept free of imports: the entry point loads it before anything else.

export const splashMinimumMs = 3000;

let over = false;
const listeners = new Set<() => void>();

/** The splash was clicked, or its minimum time has passed. */
export function endSplashWait(): void {
  if (over) return;
  over = true;
  for (const listener of [...listeners]) listener();
}

export function isSplashWaitOver(): boolean {
  return over;
}

/** Calls `listener` once the wait is over (at once if it is); answers the unsubscribe. */
export function onSplashWaitOver(listener: () => void): () => void {
  if (over) {
    listener();
    return () => undefined;
  }
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Forgets an earlier end, for tests that start the page again. */
export function resetSplashWait(): void {
  over = false;
  listeners.clear();
}
