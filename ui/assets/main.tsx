// The page's script. The built document draws the splash itself; the interface and the
// household's load come after the splash's first frame, so that they do not hold it up.
import { endSplashWait, splashMinimumMs } from '../shell/splashWait';

document.querySelector('.splash')?.addEventListener('click', endSplashWait);

let started = false;
let painted: PerformanceObserver | null = null;

function startInterface(): void {
  if (started) return;
  started = true;
  painted?.disconnect();
  void import('./app');
}

// The engine reports the first frame with content once it is on screen; the splash's minimum
// time runs from then.
if (PerformanceObserver.supportedEntryTypes.includes('paint')) {
  painted = new PerformanceObserver(() => {
    if (!started) setTimeout(endSplashWait, splashMinimumMs);
    startInterface();
  });
  painted.observe({ type: 'paint', buffered: true });
} else {
  // The second frame callback runs once the first frame has been drawn.
  requestAnimationFrame(() => requestAnimationFrame(startInterface));
}
// A window that is not shown draws no frame.
setTimeout(startInterface, 1000);
