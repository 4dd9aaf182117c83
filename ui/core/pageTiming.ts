// When the page does its deferred work, and the marks it leaves for the benchmarks. Everything
// here reads the page's globals through guarded look-ups, so it also runs in plain Node.
import { pageGlobal } from './shellBridge';

/** True in a page under remote control (the benchmarks drive the program through WebDriver). */
export const isAutomated =
  (pageGlobal('navigator') as { webdriver?: unknown } | undefined)?.webdriver === true;

/** Leaves the User Timing mark "qelvo-<step>" in a page under remote control. */
export function mark(step: string): void {
  if (isAutomated) performance.mark(`qelvo-${step}`);
}

/**
 * Runs `work` in a task of its own once the page has drawn its next frame, so that what the
 * page shows first is not held up by it; without frames (plain Node), in a task of its own.
 */
export function afterNextPaint(work: () => void): void {
  const frame = pageGlobal('requestAnimationFrame') as
    ((callback: () => void) => number) | undefined;
  if (typeof frame === 'function') {
    frame(() => setTimeout(work, 0));
  } else {
    setTimeout(work, 0);
  }
}

// Work that waits for the household to be on screen.
let dataOnScreen = false;
const waitingForData: (() => void)[] = [];

/** Told by the shell once its layout, which shows the household, has been drawn. */
export function dataShown(): void {
  if (dataOnScreen) return;
  dataOnScreen = true;
  for (const work of waitingForData.splice(0)) afterNextPaint(work);
}

/**
 * Runs `work` after the frame that follows the household's first showing (the start-up screen
 * may stand before it for seconds), or after `latestMs` should the data not show by then.
 */
export function afterDataShown(work: () => void, latestMs = 5000): void {
  if (dataOnScreen) {
    afterNextPaint(work);
    return;
  }
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    work();
  };
  waitingForData.push(once);
  setTimeout(once, latestMs);
}
