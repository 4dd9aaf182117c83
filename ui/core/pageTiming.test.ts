import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterDataShown, dataShown } from './pageTiming';

describe('afterDataShown', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('waits for the data on screen, or runs by its latest time, and runs each work once', () => {
    const late = vi.fn();
    const shown = vi.fn();
    afterDataShown(late, 5000);
    vi.advanceTimersByTime(4999);
    expect(late).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(late).toHaveBeenCalledTimes(1);

    afterDataShown(shown, 5000);
    vi.advanceTimersByTime(100);
    expect(shown).not.toHaveBeenCalled();
    dataShown();
    expect(shown).not.toHaveBeenCalled(); // the frame after the showing comes first
    vi.advanceTimersByTime(0);
    expect(shown).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10_000);
    expect([late.mock.calls.length, shown.mock.calls.length]).toEqual([1, 1]);

    const after = vi.fn();
    afterDataShown(after);
    vi.advanceTimersByTime(0);
    expect(after).toHaveBeenCalledTimes(1);
  });
});
