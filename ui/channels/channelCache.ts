// Where the channels keep what they fetched between runs: the host's cache files inside the
// desktop shell, the web view's local storage anywhere else. Nothing here ever fails: a missing
// or damaged cache reads as none, and a failed write is forgotten (the next fetch writes again).
import { invokeCommand, isDesktopShell, pageGlobal } from '../core/shellBridge';

export type ChannelName = 'news' | 'products' | 'updater';

const storagePrefix = 'qelvo.channel.';

function deviceStorage(): Pick<Storage, 'getItem' | 'setItem'> | null {
  try {
    const storage = pageGlobal('localStorage') as Storage | null | undefined;
    return storage ?? null;
  } catch {
    return null;
  }
}

async function loadText(name: ChannelName): Promise<string | null> {
  if (isDesktopShell()) {
    const answer = await invokeCommand('load_channel_cache', { name });
    return typeof answer === 'string' ? answer : null;
  }
  return deviceStorage()?.getItem(storagePrefix + name) ?? null;
}

/** The channel's cached JSON value; null when there is none or it cannot be read. */
export async function readChannelCache(name: ChannelName): Promise<unknown> {
  try {
    const text = await loadText(name);
    return text === null || text === '' ? null : (JSON.parse(text) as unknown);
  } catch {
    return null;
  }
}

/** Stores the value as compact JSON; a failure is ignored. */
export async function writeChannelCache(name: ChannelName, value: unknown): Promise<void> {
  try {
    const json = JSON.stringify(value);
    if (isDesktopShell()) {
      await invokeCommand('save_channel_cache', { name, json });
    } else {
      deviceStorage()?.setItem(storagePrefix + name, json);
    }
  } catch {
    // The cache only spares a fetch; without it the next start fetches again.
  }
}

const channelTails = new Map<ChannelName, Promise<unknown>>();

/**
 * Runs `job` once every earlier job of the same channel has finished. A read-modify-write of a
 * channel's cache runs as one job, so two of them (marking the news as seen while a fetch stores
 * a new manifest) can never read the same old text and overwrite each other.
 */
export function queueChannelJob<T>(name: ChannelName, job: () => Promise<T>): Promise<T> {
  const previous = channelTails.get(name) ?? Promise.resolve();
  // The tail never rejects: a failed job does not hold up the next one.
  const result = previous.then(job);
  const tail = result.then(
    () => undefined,
    () => undefined,
  );
  channelTails.set(name, tail);
  void tail.then(() => {
    if (channelTails.get(name) === tail) channelTails.delete(name);
  });
  return result;
}
