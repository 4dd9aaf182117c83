import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from '../core/defaults';
import { householdStore } from '../core/householdStore';
import { productInfo } from '../core/productInfo';
import { removeFakeShell } from '../core/testing/fakeShell';
import { memoryStore, type MemoryStore } from '../core/testing/memoryStore';
import { freshHouseholdStore } from '../shell/testing/swappableStore';
import { installWindowShell, type WindowShell } from '../shell/testing/windowShell';
import { createChannelsStore, type ChannelsStore } from './channelsStore';
import { installMakerService, json, type MakerService } from './testing/makerService';
import {
  androidInvalid,
  androidUnreachable,
  backupFailureLog,
  browserCheckFailure,
  flushFailureLog,
  isUpdateBannerShown,
  parseAndroidRelease,
} from './updateChannel';
import { downloadEventName, type UpdateHandle } from './updaterClient';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

const now = Date.UTC(2026, 4, 1, 12, 0, 0);
const minutesAgo = (count: number) => new Date(now - count * 60_000).toISOString();
const androidPath = '/qelvora-android/latest.json';

function handle(version: string, rid = 1): UpdateHandle {
  return { rid, version, currentVersion: '1.2.0', date: '', body: 'ملاحظات', rawJson: { version } };
}

/** Lets every step that waits only on promises run to its end. */
function settle(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}

let shell: WindowShell;
let cache: Map<string, string>;
let offered: UpdateHandle | null | string;
let store: ChannelsStore;

/** A desktop shell whose update client offers `offered` (a text: the check fails with it). */
function installHost(cached: Record<string, unknown> | null = null) {
  cache = new Map();
  if (cached !== null) cache.set('updater', JSON.stringify(cached));
  shell = installWindowShell({
    load_channel_cache: (args) => cache.get(args.name as string) ?? null,
    save_channel_cache: (args) => {
      cache.set(args.name as string, args.json as string);
      return null;
    },
    get_is_portable: () => false,
    'shell:updater|check': () => {
      if (typeof offered === 'string') throw offered;
      return offered;
    },
    save_auto_backup: () => '/data/Backups/auto.json',
    restart_app: () => new Promise(() => undefined),
  });
}

const updaterCache = () => JSON.parse(cache.get('updater') ?? '{}') as Record<string, unknown>;
const callNames = () => shell.calls.map((call) => call.name);

beforeEach(() => {
  vi.useFakeTimers({ now, toFake: ['Date'] });
  offered = handle('1.3.0');
  store = createChannelsStore();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeShell();
});

describe('checkForUpdates', () => {
  it('skips the automatic check 359 minutes after the last one; the manual check runs at once', async () => {
    installHost({ lastCheck: minutesAgo(359), dismissedVersion: '' });
    expect(await store.getState().checkForUpdates(false)).toBe('skipped');
    expect(callNames()).not.toContain('shell:updater|check');
    expect(store.getState().updateAvailable).toBeNull();

    expect(await store.getState().checkForUpdates(true)).toBe('available');
    expect(store.getState()).toMatchObject({
      updateAvailable: { version: '1.3.0', current: '1.2.0', notes: 'ملاحظات', date: '' },
      updateOpen: true,
      manualUpdateState: { kind: 'available' },
    });
    expect(updaterCache()).toEqual({
      lastCheck: new Date(now).toISOString(),
      dismissedVersion: '',
    });
  });

  it('checks again 361 minutes after the last one and writes the time of a result', async () => {
    installHost({ lastCheck: minutesAgo(361), other: 'kept' });
    offered = null;
    expect(await store.getState().checkForUpdates(false)).toBe('up-to-date');
    expect(store.getState().manualUpdateState).toEqual({ kind: 'idle' });
    expect(updaterCache()).toEqual({ lastCheck: new Date(now).toISOString(), other: 'kept' });
  });

  it('leaves lastCheck as it was after a failed check, so the next start checks again', async () => {
    installHost({ lastCheck: minutesAgo(400) });
    offered = 'Could not fetch a valid release JSON from the remote';
    expect(await store.getState().checkForUpdates(false)).toBe('failed');
    expect(store.getState().manualUpdateState).toEqual({ kind: 'idle' });
    expect(await store.getState().checkForUpdates(true)).toBe('failed');
    expect(store.getState().manualUpdateState).toEqual({
      kind: 'failed',
      reason: 'Could not fetch a valid release JSON from the remote',
    });
    expect(updaterCache()).toEqual({ lastCheck: minutesAgo(400) });
  });

  it('fails a manual check outside the application with its sentence', async () => {
    expect(await store.getState().checkForUpdates(true)).toBe('failed');
    expect(store.getState().manualUpdateState).toEqual({
      kind: 'failed',
      reason: browserCheckFailure,
    });
  });

  it('keeps a dismissed version dismissed across runs until a manual check or a later version', async () => {
    installHost();
    await store.getState().checkForUpdates(false);
    expect(store.getState().updateOpen).toBe(true);
    store.getState().dismissUpdate();
    await settle();
    expect(store.getState().updateOpen).toBe(false);
    expect(isUpdateBannerShown(store.getState())).toBe(false);
    expect(updaterCache().dismissedVersion).toBe('1.3.0');

    // Seven hours later, a new run: the offer is known again but neither opens nor shows a banner.
    vi.setSystemTime(now + 7 * 60 * 60_000);
    const later = createChannelsStore();
    expect(await later.getState().checkForUpdates(false)).toBe('available');
    expect(later.getState().updateAvailable?.version).toBe('1.3.0');
    expect(later.getState().updateOpen).toBe(false);
    expect(isUpdateBannerShown(later.getState())).toBe(false);

    await later.getState().checkForUpdates(true);
    expect(later.getState().updateOpen).toBe(true);

    offered = handle('1.4.0');
    const newer = createChannelsStore();
    await newer.getState().checkForUpdates(true);
    newer.getState().closeUpdate();
    expect(isUpdateBannerShown(newer.getState())).toBe(true);
    vi.setSystemTime(now + 14 * 60 * 60_000);
    const third = createChannelsStore();
    expect(await third.getState().checkForUpdates(false)).toBe('available');
    expect(third.getState().updateOpen).toBe(true);
  });

  it('runs its cache read-modify-writes one after another, so neither loses the other', async () => {
    installHost({ lastCheck: minutesAgo(500) });
    await store.getState().checkForUpdates(false);
    // From now on every cache load waits until the test lets it answer.
    const loads: Array<() => void> = [];
    shell.handle(
      'load_channel_cache',
      (args) =>
        new Promise((resolve) => loads.push(() => resolve(cache.get(args.name as string) ?? null))),
    );
    const answerLoads = async () => {
      while (loads.length > 0) {
        for (const answer of loads.splice(0)) answer();
        await settle();
      }
    };
    vi.setSystemTime(now + 60_000);
    const checked = store.getState().checkForUpdates(true);
    await settle();
    loads.shift()!();
    await settle();
    // The check's merge of lastCheck has read the cache and waits for the answer; the dismissal's
    // merge must wait for it to be written, not read the same old object beside it.
    expect(loads).toHaveLength(1);
    store.getState().dismissUpdate();
    await settle();
    expect(loads).toHaveLength(1);
    await answerLoads();
    expect(await checked).toBe('available');
    expect(updaterCache()).toEqual({
      lastCheck: new Date(now + 60_000).toISOString(),
      dismissedVersion: '1.3.0',
    });
  });
});

describe('the phone release manifest', () => {
  it.each([
    [{ version: 130 }, { kind: 'invalid' }],
    [{ version: 'v1.3' }, { kind: 'invalid' }],
    ['1.3.0', { kind: 'invalid' }],
    [{ version: ' 1.2.0 ' }, { kind: 'current' }],
    [
      { version: ' 1.3.0 ', notes: 'جديد', pub_date: '2026-04-30' },
      {
        kind: 'available',
        release: {
          version: '1.3.0',
          notes: 'جديد',
          date: '2026-04-30',
          downloadUrl: `${productInfo.channels.androidReleases}qelvora-android-v1.3.0-multidevice.apk`,
        },
      },
    ],
    [
      { version: '1.3.0', downloadUrl: 'https://evil.example/q.apk' },
      {
        kind: 'available',
        release: {
          version: '1.3.0',
          notes: '',
          date: '',
          downloadUrl: `${productInfo.channels.androidReleases}qelvora-android-v1.3.0-multidevice.apk`,
        },
      },
    ],
    [
      { version: '1.3.0', downloadUrl: `${productInfo.channels.androidPage}q.apk` },
      {
        kind: 'available',
        release: {
          version: '1.3.0',
          notes: '',
          date: '',
          downloadUrl: `${productInfo.channels.androidPage}q.apk`,
        },
      },
    ],
  ])('%o reads as %o', (manifest, result) => {
    expect(parseAndroidRelease(manifest, '1.2.0')).toEqual(result);
  });

  describe('on the phone', () => {
    let service: MakerService;
    beforeEach(() => {
      installHost();
      vi.stubGlobal('navigator', { userAgent: 'Mozilla/5.0 (Linux; Android 14)' });
      service = installMakerService();
    });

    it.each([
      [{ version: 7 }, androidInvalid],
      [null, androidUnreachable],
    ])('reports %o as %s', async (manifest, reason) => {
      if (manifest !== null) service.answer(androidPath, json(manifest));
      expect(await store.getState().checkForUpdates(true)).toBe('failed');
      expect(store.getState().manualUpdateState).toEqual({ kind: 'failed', reason });
    });

    it('offers the phone release without a client handle', async () => {
      service.answer(androidPath, json({ version: '1.3.0' }));
      expect(await store.getState().checkForUpdates(true)).toBe('available');
      expect(store.getState().updateRaw).toBeNull();
      expect(store.getState().updateAvailable?.downloadUrl).toBe(
        `${productInfo.channels.androidReleases}qelvora-android-v1.3.0-multidevice.apk`,
      );
      expect(callNames()).not.toContain('shell:updater|check');
    });
  });
});

describe('installUpdate', () => {
  let backups: string[];
  let backend: MemoryStore;

  function loadedSnapshot() {
    const snapshot = defaultSnapshot();
    snapshot.familyProfile = { ...snapshot.familyProfile, name: 'عائلة سليم', isConfigured: true };
    return snapshot;
  }

  async function offeredAndLoaded() {
    installHost();
    backups = [];
    backend = memoryStore({ data: loadedSnapshot(), revision: 4 });
    shell.handle('save_auto_backup', (args) => {
      backups.push(args.content as string);
      return '/data/Backups/auto.json';
    });
    freshHouseholdStore(backend);
    await householdStore.getState().initialize();
    await store.getState().checkForUpdates(true);
  }

  it('flushes, backs up, installs with progress and restarts; a retry after a failure does it all again', async () => {
    await offeredAndLoaded();
    const order: string[] = [];
    vi.spyOn(householdStore.getState(), 'waitForPendingWrites').mockImplementation(async () => {
      order.push('flush');
    });
    shell.handle('save_auto_backup', (args) => {
      order.push('backup');
      backups.push(args.content as string);
      return '/data/Backups/auto.json';
    });
    let attempt = 0;
    shell.handle('shell:updater|download_and_install', () => {
      order.push('install');
      shell.dispatch(downloadEventName, {
        rid: 1,
        event: 'Started',
        data: { contentLength: 2048 },
      });
      shell.dispatch(downloadEventName, { rid: 1, event: 'Progress', data: { chunkLength: 1024 } });
      attempt += 1;
      if (attempt === 1) throw "The package's signature does not match its content";
      shell.dispatch(downloadEventName, { rid: 1, event: 'Finished', data: {} });
      return null;
    });

    await store.getState().installUpdate();
    expect(store.getState()).toMatchObject({
      installPhase: 'error',
      installError: "The package's signature does not match its content",
      installProgress: { downloaded: 1024, total: 2048 },
    });
    store.getState().installUpdate();
    expect(store.getState()).toMatchObject({
      installPhase: 'downloading',
      installProgress: { downloaded: 0, total: null },
      installError: '',
    });
    await settle();
    expect(store.getState().installPhase).toBe('installing');
    expect(store.getState().installProgress).toEqual({ downloaded: 2048, total: 2048 });
    expect(order).toEqual(['flush', 'backup', 'install', 'flush', 'backup', 'install']);
    expect(JSON.parse(backups[1]).data.familyProfile.name).toBe('عائلة سليم');
    expect(callNames().at(-1)).toBe('restart_app');
  });

  it('backs up the household as it is once the pending writes are done', async () => {
    await offeredAndLoaded();
    shell.handle('shell:updater|download_and_install', () => null);
    const save = backend.hold('save');
    const renamed = householdStore.getState().updateFamilyProfile({ name: 'عائلة سليم الجديدة' });
    await save.reached;
    void store.getState().installUpdate();
    await settle();
    expect(store.getState().installPhase).toBe('downloading');
    expect(backups).toEqual([]);
    expect(callNames()).not.toContain('shell:updater|download_and_install');
    save.release();
    await renamed;
    await settle();
    expect(backups).toHaveLength(1);
    expect(JSON.parse(backups[0]).data.familyProfile.name).toBe('عائلة سليم الجديدة');
    expect(callNames().filter((name) => name.startsWith('shell:updater'))).toEqual([
      'shell:updater|check',
      'shell:updater|download_and_install',
    ]);
  });

  it('starts no second install while one runs, and cannot be closed meanwhile', async () => {
    await offeredAndLoaded();
    let finish!: () => void;
    shell.handle(
      'shell:updater|download_and_install',
      () => new Promise<null>((resolve) => (finish = () => resolve(null))),
    );
    // The restart at the end never answers (the program ends there), so neither is awaited.
    void store.getState().installUpdate();
    void store.getState().installUpdate();
    await settle();
    store.getState().closeUpdate();
    store.getState().dismissUpdate();
    expect(store.getState().updateOpen).toBe(true);
    expect(
      callNames().filter((name) => name === 'shell:updater|download_and_install'),
    ).toHaveLength(1);
    expect(backups).toHaveLength(1);
    finish();
    await settle();
    expect(store.getState().installPhase).toBe('installing');
  });

  it('goes on when the flush and the backup fail, logging each', async () => {
    await offeredAndLoaded();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(householdStore.getState(), 'waitForPendingWrites').mockRejectedValue(
      new Error('disk'),
    );
    shell.handle('save_auto_backup', () => {
      throw 'No space left on device (os error 28)';
    });
    shell.handle('shell:updater|download_and_install', () => null);
    void store.getState().installUpdate();
    await settle();
    expect(errors.mock.calls.map((call) => call[0])).toEqual([flushFailureLog, backupFailureLog]);
    expect(store.getState().installPhase).toBe('installing');
  });
});
