// Stand-ins for the page facilities that jsdom lacks or that a test must steer: the window width
// seen by media queries, the device's local storage, and the browser's user-agent text.
import { vi } from 'vitest';

export { installLocalStorage, type StorageStub } from '../../core/testing/localStorage';

type Listener = (event: MediaQueryListEvent) => void;

const lists = new Set<{ query: string; listeners: Set<Listener> }>();
let width = 1280;

function matches(query: string): boolean {
  const min = /\(min-width:\s*(\d+)px\)/.exec(query);
  if (min) return width >= Number(min[1]);
  throw new Error(`Unexpected media query in a test: ${query}`);
}

/** Answers "(min-width: Npx)" queries for the given width; resizing tells every listener. */
export function installWindowWidth(initial: number): void {
  width = initial;
  lists.clear();
  vi.stubGlobal('matchMedia', (query: string) => {
    const entry = { query, listeners: new Set<Listener>() };
    lists.add(entry);
    return {
      get matches() {
        return matches(query);
      },
      media: query,
      onchange: null,
      addEventListener: (_: 'change', listener: Listener) => entry.listeners.add(listener),
      removeEventListener: (_: 'change', listener: Listener) => entry.listeners.delete(listener),
      addListener: (listener: Listener) => entry.listeners.add(listener),
      removeListener: (listener: Listener) => entry.listeners.delete(listener),
      dispatchEvent: () => true,
    } as unknown as MediaQueryList;
  });
}

export function resizeWindow(next: number): void {
  width = next;
  for (const entry of lists) {
    const event = { matches: matches(entry.query), media: entry.query } as MediaQueryListEvent;
    for (const listener of [...entry.listeners]) listener(event);
  }
}

/** How many change listeners are still registered, over every query made. */
export function mediaListenerCount(): number {
  let count = 0;
  for (const entry of lists) count += entry.listeners.size;
  return count;
}

export function installUserAgent(userAgent: string): void {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
}
