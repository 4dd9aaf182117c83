// Reaching the maker's service: one GET of a small JSON document, never from the browser's cache,
// given up when the answer does not begin in time. Every failure answers null: the channels are a
// courtesy and never trouble the user.
import { maxChannelAnswerBytes } from './channelBounds';

export const channelFetchTimeoutMs = 8000;
export const channelMaxAgeMinutes = 360;
export const channelMaxAgeMs = channelMaxAgeMinutes * 60 * 1000;

/**
 * The body as text, decoded as UTF-8 like `Response.text()`; null as soon as it grows past
 * `maxBytes` (the rest is not read: the answer is cancelled).
 */
async function boundedText(response: Response, maxBytes: number): Promise<string | null> {
  const declared = Number(response.headers?.get('content-length') ?? '');
  if (declared > maxBytes) {
    void response.body?.cancel().catch(() => undefined);
    return null;
  }
  const body = response.body;
  if (!body) {
    const text = await response.text();
    return new TextEncoder().encode(text).byteLength > maxBytes ? null : text;
  }
  const reader = body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > maxBytes) {
      void reader.cancel().catch(() => undefined);
      return null;
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(bytes);
}

/**
 * The parsed JSON body at `url`, or null (no network, no answer head within `timeoutMs`, a status
 * outside 200–299, a body of more than `maxChannelAnswerBytes` bytes, a body that is not JSON).
 * The time limit covers the wait for the answer head only; the body is read without one.
 */
export async function fetchChannelJson(url: string, timeoutMs: number): Promise<unknown> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  let response: Response;
  try {
    response = await fetch(`${url}?t=${Date.now()}`, { cache: 'no-store', signal: abort.signal });
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
  if (response.status < 200 || response.status > 299) return null;
  try {
    const text = await boundedText(response, maxChannelAnswerBytes);
    return text === null ? null : (JSON.parse(text) as unknown);
  } catch {
    return null;
  }
}

/**
 * True when `time` is missing, empty or not a date-time, or lies more than `maxAgeMs` in the past.
 * A time in the future is not stale.
 */
export function isStale(time: string | null | undefined, maxAgeMs: number): boolean {
  if (typeof time !== 'string' || time === '') return true;
  const at = new Date(time).getTime();
  if (Number.isNaN(at)) return true;
  return Date.now() - at > maxAgeMs;
}
