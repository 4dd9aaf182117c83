import { afterEach, describe, expect, it, vi } from 'vitest';
import { installLocalStorage } from './testing/localStorage';
import { isTourSeen, markTourSeen } from './tourFlag';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('tour flag', () => {
  it.each<[string, string | undefined, boolean]>([
    ['exactly "1"', '1', true],
    ['another text', 'true', false],
    ['"1" with a space', '1 ', false],
    ['no entry', undefined, false],
  ])('counts %s', (_, value, seen) => {
    installLocalStorage(value === undefined ? {} : { qelvo_tour_seen: value });
    expect(isTourSeen()).toBe(seen);
  });

  it('records "1" under qelvo_tour_seen', () => {
    const { entries } = installLocalStorage();
    markTourSeen();
    expect([...entries]).toEqual([['qelvo_tour_seen', '1']]);
    expect(isTourSeen()).toBe(true);
  });

  it('treats a storage failure, or no storage, as not seen and ignores it when writing', () => {
    installLocalStorage({ qelvo_tour_seen: '1' }, true);
    expect(isTourSeen()).toBe(false);
    expect(() => markTourSeen()).not.toThrow();
    vi.stubGlobal('localStorage', undefined);
    expect(isTourSeen()).toBe(false);
    expect(() => markTourSeen()).not.toThrow();
  });
});
