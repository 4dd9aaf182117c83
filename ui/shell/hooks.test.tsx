// @vitest-environment jsdom
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { householdStore } from '../core/householdStore';
import { useActionRunner, useHouseholdStore, useViewTab } from './hooks';

function deferred(): { promise: Promise<void>; resolve: () => void; reject: (e: unknown) => void } {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  householdStore.setState({ actionError: null, viewTab: null, searchQuery: '' });
});

afterEach(cleanup);

describe('useHouseholdStore', () => {
  it('reads one member and follows its changes', () => {
    const { result } = renderHook(() => useHouseholdStore((state) => state.searchQuery));
    expect(result.current).toBe('');
    act(() => householdStore.getState().setSearchQuery('خبز'));
    expect(result.current).toBe('خبز');
  });
});

describe('useActionRunner', () => {
  it('runs one job at a time and drops a request made meanwhile', async () => {
    const { result } = renderHook(() => useActionRunner());
    const first = deferred();
    let secondRan = false;
    let running!: Promise<void>;
    act(() => {
      running = result.current.runAction(() => first.promise);
    });
    expect(result.current.isBusy).toBe(true);
    await act(() => result.current.runAction(async () => void (secondRan = true)));
    expect(secondRan).toBe(false);
    await act(async () => {
      first.resolve();
      await running;
    });
    expect(result.current.isBusy).toBe(false);
    await act(() => result.current.runAction(async () => void (secondRan = true)));
    expect(secondRan).toBe(true);
  });

  it('keeps runAction the same across renders', () => {
    const { result, rerender } = renderHook(() => useActionRunner());
    const before = result.current.runAction;
    rerender();
    expect(result.current.runAction).toBe(before);
  });

  it.each<[string, string | null, unknown, string]>([
    ['an error object', null, new Error('اختر محفظة.'), 'اختر محفظة.'],
    ['a host text', null, 'Database lock is poisoned', 'Database lock is poisoned'],
    ['anything while an older text is shown', 'نص أقدم', new Error('جديد'), 'نص أقدم'],
    ['an error when the banner is an empty text', '', new Error('اختر محفظة.'), 'اختر محفظة.'],
  ])('shows %s in the banner without rejecting', async (_, before, failure, shown) => {
    householdStore.setState({ actionError: before });
    const { result } = renderHook(() => useActionRunner());
    await act(async () => {
      await expect(
        result.current.runAction(() => Promise.reject(failure)),
      ).resolves.toBeUndefined();
    });
    expect(householdStore.getState().actionError).toBe(shown);
    expect(result.current.isBusy).toBe(false);
  });
});

describe('useViewTab', () => {
  it('starts at the container tab when set, else at the default', () => {
    expect(renderHook(() => useViewTab('payable')).result.current[0]).toBe('payable');
    householdStore.setState({ viewTab: 'receivable' });
    expect(renderHook(() => useViewTab('payable')).result.current[0]).toBe('receivable');
  });

  it('follows a new container tab, keeps its own on null, and sets both from the setter', () => {
    const { result } = renderHook(() => useViewTab('payable'));
    act(() => householdStore.getState().setViewTab('receivable'));
    expect(result.current[0]).toBe('receivable');
    act(() => householdStore.getState().setViewTab(null));
    expect(result.current[0]).toBe('receivable');
    act(() => result.current[1]('payable'));
    expect([result.current[0], householdStore.getState().viewTab]).toEqual(['payable', 'payable']);
  });
});
