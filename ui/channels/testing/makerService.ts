// A stand-in for the maker's web service in interface tests: `fetch` answers by path, and each
// path's answer may be held back until the test lets it go.
import { vi } from 'vitest';

export type ServiceAnswer = { status: number; body: string } | 'network-failure';

export interface MakerService {
  /** Sets what a path answers from now on (the query is not part of the path). */
  answer(path: string, answer: ServiceAnswer): void;
  /** Holds every answer of `path` until `release` is called. */
  hold(path: string): void;
  release(path: string): void;
  /** How many times each path was asked. */
  asked(path: string): number;
}

/** JSON served with status 200. */
export function json(value: unknown): ServiceAnswer {
  return { status: 200, body: JSON.stringify(value) };
}

export function installMakerService(): MakerService {
  const answers = new Map<string, ServiceAnswer>();
  const counts = new Map<string, number>();
  const held = new Map<string, Array<() => void>>();

  vi.stubGlobal('fetch', async (url: string) => {
    const path = new URL(url).pathname;
    counts.set(path, (counts.get(path) ?? 0) + 1);
    const waiting = held.get(path);
    if (waiting) await new Promise<void>((resolve) => waiting.push(resolve));
    const answer = answers.get(path) ?? 'network-failure';
    if (answer === 'network-failure') throw new TypeError('Load failed');
    return { status: answer.status, text: async () => answer.body } as Response;
  });

  return {
    answer(path, answer) {
      answers.set(path, answer);
    },
    hold(path) {
      if (!held.has(path)) held.set(path, []);
    },
    release(path) {
      const waiting = held.get(path) ?? [];
      held.delete(path);
      for (const resolve of waiting) resolve();
    },
    asked: (path) => counts.get(path) ?? 0,
  };
}
