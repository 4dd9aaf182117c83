// @vitest-environment jsdom
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { statusShownMs, useTimedStatus } from './StatusLine';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useTimedStatus', () => {
  it('shows a message with its tone for 3,500 ms, then empties the line', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useTimedStatus());
    act(() => result.current[1]('تم تحديث المحفظة بنجاح.', 'success'));
    expect(result.current[0]).toEqual({ text: 'تم تحديث المحفظة بنجاح.', tone: 'success' });
    act(() => vi.advanceTimersByTime(statusShownMs - 1));
    expect(result.current[0].text).toBe('تم تحديث المحفظة بنجاح.');
    act(() => vi.advanceTimersByTime(1));
    expect(result.current[0]).toEqual({ text: '', tone: 'info' });
  });

  it('gives a later message its full time instead of the rest of the earlier one', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useTimedStatus());
    act(() => result.current[1]('الأولى'));
    act(() => vi.advanceTimersByTime(3000));
    act(() => result.current[1]('الثانية', 'error'));
    act(() => vi.advanceTimersByTime(statusShownMs - 1));
    expect(result.current[0]).toEqual({ text: 'الثانية', tone: 'error' });
    act(() => vi.advanceTimersByTime(1));
    expect(result.current[0].text).toBe('');
  });

  it('clears the line at once for an empty message, leaving no timer', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useTimedStatus());
    act(() => result.current[1]('رسالة', 'error'));
    act(() => result.current[1](''));
    expect(result.current[0]).toEqual({ text: '', tone: 'info' });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('leaves no timer behind when its view goes away, nor for a message after that', () => {
    vi.useFakeTimers();
    const { result, unmount } = renderHook(() => useTimedStatus());
    act(() => result.current[1]('رسالة'));
    const show = result.current[1];
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    show('نتيجة عملية بطيئة');
    expect(vi.getTimerCount()).toBe(0);
  });
});
