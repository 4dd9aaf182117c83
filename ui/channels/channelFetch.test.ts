import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { maxChannelAnswerBytes } from './channelBounds';
import { channelMaxAgeMs, fetchChannelJson, isStale } from './channelFetch';

const now = Date.UTC(2026, 4, 1, 12, 0, 0);
const minutes = (count: number) => new Date(now - count * 60_000).toISOString();

beforeEach(() => {
  vi.useFakeTimers({ now });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

interface Request {
  url: string;
  init: RequestInit;
}

/** A fetch whose answer the test gives; records each request. */
function stubFetch() {
  const requests: Request[] = [];
  let answer!: { resolve: (response: Response) => void; reject: (error: unknown) => void };
  vi.stubGlobal(
    'fetch',
    (url: string, init: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        requests.push({ url, init });
        answer = { resolve, reject };
        init.signal?.addEventListener('abort', () =>
          reject(new DOMException('aborted', 'AbortError')),
        );
      }),
  );
  return { requests, answer: () => answer };
}

describe('fetching a channel', () => {
  it('asks past the browser cache with the time in the address and parses the body', async () => {
    const fetch = stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/latestnews/news.json', 8000);
    fetch.answer().resolve(new Response('{"version":1}', { status: 200 }));
    await expect(result).resolves.toEqual({ version: 1 });
    expect(fetch.requests).toHaveLength(1);
    expect(fetch.requests[0].url).toBe(`https://www.trevanholm.com/latestnews/news.json?t=${now}`);
    expect(fetch.requests[0].init.cache).toBe('no-store');
  });

  it.each([
    ['status 199', 199, '{"version":1}'],
    ['status 300', 300, '{"version":1}'],
    ['status 404', 404, '{"version":1}'],
    ['a body that is not JSON', 200, '<html>'],
    ['an empty body', 200, ''],
  ])('gives null for %s', async (_, status, text) => {
    const fetch = stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/x', 8000);
    // A plain answer: the runtime's Response refuses statuses below 200.
    fetch.answer().resolve({ status, text: async () => text } as Response);
    await expect(result).resolves.toBeNull();
  });

  it('gives null when the network fails', async () => {
    const fetch = stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/x', 8000);
    fetch.answer().reject(new TypeError('Load failed'));
    await expect(result).resolves.toBeNull();
  });

  it('gives up when no answer head arrives within the time limit', async () => {
    stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/x', 8000);
    await vi.advanceTimersByTimeAsync(7999);
    let settled = false;
    void result.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(result).resolves.toBeNull();
  });

  it('reads a slow body to its end once the head has arrived', async () => {
    const fetch = stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/x', 8000);
    let finish!: () => void;
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('{"items":'));
        finish = () => {
          controller.enqueue(new TextEncoder().encode('[]}'));
          controller.close();
        };
      },
    });
    fetch.answer().resolve(new Response(body, { status: 200 }));
    await vi.advanceTimersByTimeAsync(20_000);
    expect(fetch.requests[0].init.signal?.aborted).toBe(false);
    finish();
    await expect(result).resolves.toEqual({ items: [] });
  });
});

describe('the size of an answer', () => {
  /** A JSON string text of exactly `bytes` bytes: quotes around two-byte letters and a blank. */
  function jsonOfBytes(bytes: number): string {
    const letters = Math.floor((bytes - 2) / 2);
    return `"${'ك'.repeat(letters)}${' '.repeat(bytes - 2 - letters * 2)}"`;
  }

  /** A body given in chunks of 64 KiB; tells how many chunks were pulled and whether it was cancelled. */
  function chunkedBody(text: string) {
    const bytes = new TextEncoder().encode(text);
    const state = { pulled: 0, cancelled: false };
    const chunk = 65_536;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        const at = state.pulled * chunk;
        state.pulled += 1;
        if (at >= bytes.byteLength) controller.close();
        else controller.enqueue(bytes.slice(at, at + chunk));
      },
      cancel() {
        state.cancelled = true;
      },
    });
    return { body, state };
  }

  it.each([
    ['at the limit is read', maxChannelAnswerBytes, true],
    ['one byte over the limit is refused', maxChannelAnswerBytes + 1, false],
  ])('a body %s', async (_, bytes, read) => {
    const text = jsonOfBytes(bytes);
    expect(new TextEncoder().encode(text).byteLength).toBe(bytes);
    const fetch = stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/x', 8000);
    fetch.answer().resolve(new Response(chunkedBody(text).body, { status: 200 }));
    await expect(result).resolves.toBe(read ? JSON.parse(text) : null);
  });

  it('stops reading a long body once it is past the limit', async () => {
    const { body, state } = chunkedBody(jsonOfBytes(maxChannelAnswerBytes * 8));
    const fetch = stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/x', 8000);
    fetch.answer().resolve(new Response(body, { status: 200 }));
    await expect(result).resolves.toBeNull();
    expect(state.cancelled).toBe(true);
    expect(state.pulled).toBeLessThanOrEqual(maxChannelAnswerBytes / 65_536 + 2);
  });

  it('reads nothing of a body whose declared length is over the limit', async () => {
    const { body, state } = chunkedBody('{"version":1}');
    const fetch = stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/x', 8000);
    const headers = { 'content-length': String(maxChannelAnswerBytes + 1) };
    fetch.answer().resolve(new Response(body, { status: 200, headers }));
    await expect(result).resolves.toBeNull();
    expect(state.cancelled).toBe(true);
  });

  it('refuses an over-long body that comes as text alone', async () => {
    const fetch = stubFetch();
    const result = fetchChannelJson('https://www.trevanholm.com/x', 8000);
    const text = jsonOfBytes(maxChannelAnswerBytes + 1);
    fetch.answer().resolve({ status: 200, text: async () => text } as Response);
    await expect(result).resolves.toBeNull();
  });
});

describe('the age of a cached copy', () => {
  it.each([
    ['359 minutes old', minutes(359), false],
    ['360 minutes old', minutes(360), false],
    ['361 minutes old', minutes(361), true],
    ['in the future', minutes(-600), false],
    ['missing', undefined, true],
    ['empty', '', true],
    ['not a date-time', 'yesterday', true],
  ])('%s is stale: %s', (_, time, expected) => {
    expect(isStale(time, channelMaxAgeMs)).toBe(expected);
  });

  it('counts a future time as stale once the clock has passed it by 360 minutes', () => {
    const future = new Date(now + 60 * 60_000).toISOString();
    vi.setSystemTime(now + 60 * 60_000 + channelMaxAgeMs);
    expect(isStale(future, channelMaxAgeMs)).toBe(false);
    vi.setSystemTime(now + 60 * 60_000 + channelMaxAgeMs + 1);
    expect(isStale(future, channelMaxAgeMs)).toBe(true);
  });
});
