import { afterEach, describe, expect, it } from 'vitest';
import { isTourSeen, markTourSeen } from './tourFlag';

function installLocalStorage(map: Map<string, string>, failing = false): void {
  Object.defineProperty(globalThis, 'localStorage', {
    configurable: true,
    value: {
      getItem: (key: string) => {
        if (failing) throw new Error('SecurityError');
        return map.get(key) ?? null;
      },
      setItem: (key: string, value: string) => {
        if (failing) throw new Error('QuotaExceededError');
        map.set(key, value);
      },
    },
  });
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).localStorage;
});

describe('tour flag', () => {
  it.each<[string, string | undefined, boolean]>([
    ['exactly "1"', '1', true],
    ['another text', 'true', false],
    ['"1" with a space', '1 ', false],
    ['no entry', undefined, false],
  ])('counts %s', (_, value, seen) => {
    installLocalStorage(new Map(value === undefined ? [] : [['qelvo_tour_seen', value]]));
    expect(isTourSeen()).toBe(seen);
  });

  it('records "1" under qelvo_tour_seen', () => {
    const map = new Map<string, string>();
    installLocalStorage(map);
    markTourSeen();
    expect([...map]).toEqual([['qelvo_tour_seen', '1']]);
    expect(isTourSeen()).toBe(true);
  });

  it('treats a storage failure, or no storage, as not seen and ignores it when writing', () => {
    installLocalStorage(new Map([['qelvo_tour_seen', '1']]), true);
    expect(isTourSeen()).toBe(false);
    expect(() => markTourSeen()).not.toThrow();
    delete (globalThis as Record<string, unknown>).localStorage;
    expect(isTourSeen()).toBe(false);
    expect(() => markTourSeen()).not.toThrow();
  });
});
