import { afterEach, describe, expect, it, vi } from 'vitest';
import { removeFakeShell } from '../core/testing/fakeShell';
import { installLocalStorage } from '../core/testing/localStorage';
import { queueChannelJob, readChannelCache, writeChannelCache } from './channelCache';
import { installChannelHost } from './testing/channelHost';

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

describe('the channel cache inside the desktop shell', () => {
  it('writes compact JSON through the host and reads it back', async () => {
    const host = installChannelHost();
    await writeChannelCache('news', { fetchedAt: 'x', seenVersion: 2, manifest: { items: [] } });
    expect(host.shell.calls.at(-1)).toEqual({
      name: 'save_channel_cache',
      args: { name: 'news', json: '{"fetchedAt":"x","seenVersion":2,"manifest":{"items":[]}}' },
    });
    await expect(readChannelCache('news')).resolves.toEqual({
      fetchedAt: 'x',
      seenVersion: 2,
      manifest: { items: [] },
    });
  });

  it.each([
    ['no file', () => null],
    ['an empty file', () => ''],
    ['a file that is not JSON', () => '{"version":'],
    [
      'a failed load',
      () => {
        throw 'stream did not contain valid UTF-8';
      },
    ],
  ])('reads %s as no cache', async (_, answer) => {
    const host = installChannelHost();
    host.shell.handle('load_channel_cache', answer);
    await expect(readChannelCache('products')).resolves.toBeNull();
  });

  it('ignores a failed save', async () => {
    const host = installChannelHost();
    host.shell.handle('save_channel_cache', () => {
      throw 'No space left on device (os error 28)';
    });
    await expect(writeChannelCache('products', { a: 1 })).resolves.toBeUndefined();
  });
});

describe('the channel cache in a browser', () => {
  it('keeps each channel under its own local-storage key', async () => {
    const { entries: items } = installLocalStorage({ 'qelvo.channel.news': '{"seenVersion":4}' });
    await expect(readChannelCache('news')).resolves.toEqual({ seenVersion: 4 });
    await writeChannelCache('products', { fetchedAt: 'y' });
    expect(items.get('qelvo.channel.products')).toBe('{"fetchedAt":"y"}');
  });

  it.each([
    ['no local storage', () => vi.stubGlobal('localStorage', undefined)],
    ['a storage that refuses', () => installLocalStorage({ 'qelvo.channel.news': '{}' }, true)],
  ])('with %s reads nothing and writes nothing, without failing', async (_, install) => {
    install();
    await expect(readChannelCache('news')).resolves.toBeNull();
    await expect(writeChannelCache('news', { a: 1 })).resolves.toBeUndefined();
  });
});

describe('the per-channel queue', () => {
  it('runs the jobs of one channel one after another, past a failing one', async () => {
    const events: string[] = [];
    let finishFirst!: () => void;
    const first = queueChannelJob('news', async () => {
      events.push('first starts');
      await new Promise<void>((resolve) => (finishFirst = resolve));
      events.push('first ends');
      throw new Error('first failed');
    });
    const second = queueChannelJob('news', async () => {
      events.push('second runs');
      return 2;
    });
    const other = queueChannelJob('products', async () => {
      events.push('other channel runs');
    });
    await other;
    expect(events).toEqual(['first starts', 'other channel runs']);
    finishFirst();
    await expect(first).rejects.toThrow('first failed');
    await expect(second).resolves.toBe(2);
    expect(events).toEqual(['first starts', 'other channel runs', 'first ends', 'second runs']);
  });
});
