import 'fake-indexeddb/auto';
import { openDB } from 'idb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { backupInvalidMessage } from './backupFile';
import { BrowserSnapshotStore, staleRevisionMessage } from './browserStore';
import { defaultSnapshot, legacyStorageKeys } from './defaults';
import { arrayCollections, type HouseholdSnapshot } from './model';
import { isPlainPin, pinMatches } from './pin';
import { installLocalStorage } from './testing/localStorage';

let databaseCount = 0;

/** A store on a database of its own, so that no test sees another's rows. */
function newStore(): BrowserSnapshotStore {
  databaseCount += 1;
  return new BrowserSnapshotStore(`qelvora-test-${databaseCount}`);
}

function configured(): HouseholdSnapshot {
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, name: 'عائلة البيت', isConfigured: true };
  return snapshot;
}

/** The legacy values of a snapshot: each part's JSON text under its versioned name. */
function legacyEntries(
  snapshot: HouseholdSnapshot,
  without: string[] = [],
): Record<string, string> {
  const entries: Record<string, string> = {};
  for (const [key, name] of legacyStorageKeys) {
    if (!without.includes(name)) entries[name] = JSON.stringify(snapshot[key]);
  }
  return entries;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('BrowserSnapshotStore save and load', () => {
  it('answers nothing stored, then applies the revision rule', async () => {
    const store = newStore();
    expect(await store.load()).toEqual({ data: null, revision: 0 });
    const steps: [number, number | string][] = [
      [0, 1],
      [0, staleRevisionMessage],
      [-1, staleRevisionMessage],
      [2, staleRevisionMessage],
      [1, 2],
    ];
    const outcomes: (number | string)[] = [];
    for (const [expected] of steps) {
      outcomes.push(
        await store.save(configured(), expected).catch((error: Error) => error.message),
      );
    }
    expect(outcomes).toEqual(steps.map(([, outcome]) => outcome));
    expect(await store.load()).toEqual({ data: configured(), revision: 2 });
  });

  it('loads further top-level members first and keeps every array in its order', async () => {
    const store = newStore();
    const snapshot = configured();
    snapshot.familyMembers = ['mem-c', 'mem-a', 'mem-b'].map((id) => ({
      id,
      name: id,
      relation: 'ابن',
      isActive: true,
    }));
    const data = { ...snapshot, zeta: [1, 2], alpha: { kept: true } };
    await store.save(data, 0);
    const loaded = await store.load();
    expect(Object.keys(loaded.data!)).toEqual([
      'zeta',
      'alpha',
      'familyProfile',
      'security',
      ...arrayCollections,
    ]);
    expect(loaded.data!.familyMembers.map((m) => m.id)).toEqual(['mem-c', 'mem-a', 'mem-b']);
    expect(loaded.data).toEqual(data);
  });

  it('keeps the rows and meta entries in the agreed shape', async () => {
    const store = newStore();
    const snapshot = configured();
    await store.save({ ...snapshot, extra: 'x' } as HouseholdSnapshot, 0);
    const db = await openDB(store.databaseName);
    expect([...db.objectStoreNames].sort()).toEqual(['meta', ...arrayCollections].sort());
    const wallets = await db.getAll('wallets');
    expect(wallets[0]).toEqual({ id: 'wal-syp', position: 0, payload: snapshot.wallets[0] });
    expect(await db.transaction('wallets').store.indexNames.contains('position')).toBe(true);
    const meta = Object.fromEntries(
      (await db.getAll('meta')).map((row: { key: string; value: unknown }) => [row.key, row.value]),
    );
    expect(meta).toEqual({
      revision: 1,
      initialized: true,
      extraPayload: { extra: 'x' },
      familyProfile: snapshot.familyProfile,
      security: snapshot.security,
    });
    db.close();
  });

  it('refuses data the backup check refuses before touching storage', async () => {
    const store = newStore();
    await store.save(configured(), 0);
    const broken = { ...configured(), wallets: [] };
    await expect(store.save(broken, 1)).rejects.toThrow(backupInvalidMessage);
    expect(await store.load()).toEqual({ data: configured(), revision: 1 });
  });

  it('leaves data and revision as they were when an add fails at once', async () => {
    const store = newStore();
    await store.save(configured(), 0);
    const next = configured();
    next.transactions = [];
    (next.categories[3] as unknown as Record<string, unknown>).onClick = () => undefined;
    await expect(store.save(next, 1)).rejects.toMatchObject({ name: 'DataCloneError' });
    expect(await store.load()).toEqual({ data: configured(), revision: 1 });
  });

  it('leaves data and revision as they were when the database refuses an add', async () => {
    const store = newStore();
    await store.save(configured(), 0);
    const add = IDBObjectStore.prototype.add;
    // The second wallet row reuses the first one's id, as a corrupt or concurrent write would.
    vi.spyOn(IDBObjectStore.prototype, 'add').mockImplementation(function (
      this: IDBObjectStore,
      value: unknown,
      key?: IDBValidKey,
    ) {
      const row = value as { id: string; position: number };
      const clash = this.name === 'wallets' && row.position === 1;
      return add.call(this, clash ? { ...row, id: 'wal-syp' } : value, key);
    });
    const next = configured();
    next.familyProfile.name = 'اسم جديد';
    await expect(store.save(next, 1)).rejects.toMatchObject({ name: 'ConstraintError' });
    vi.restoreAllMocks();
    expect(await store.load()).toEqual({ data: configured(), revision: 1 });
  });
});

describe('BrowserSnapshotStore legacy import', () => {
  it('takes over all fourteen values once, at revision 1', async () => {
    const legacy = configured();
    legacy.transactions = [
      {
        id: 'tx-1',
        type: 'income',
        amount: 10,
        originalCurrency: 'USD',
        exchangeRate: 130,
        amountInBase: 1300,
        categoryId: 'cat-inc-salary',
        walletId: 'wal-usd',
        date: '2025-01-01T10:00:00.000Z',
      },
    ];
    const local = installLocalStorage(legacyEntries(legacy));
    const store = newStore();
    expect(await store.load()).toEqual({ data: legacy, revision: 1 });
    local.reads.length = 0;
    expect(await store.load()).toEqual({ data: legacy, revision: 1 });
    expect(local.reads).toEqual([]);
    // The old values stay where they were.
    expect(local.entries.size).toBe(14);
  });

  it('takes the default security when the old values have none', async () => {
    installLocalStorage(legacyEntries(configured(), ['qelvo_security_v1']));
    const loaded = await newStore().load();
    expect(loaded.data!.security).toEqual(defaultSnapshot().security);
    expect(loaded.revision).toBe(1);
  });

  it('stores a plain PIN only as its hash, and replaces the digits in the old value too', async () => {
    const legacy = configured();
    legacy.security = { ...legacy.security, isPinEnabled: true, pinCode: '5501' };
    const local = installLocalStorage(legacyEntries(legacy));
    const loaded = await newStore().load();
    const stored = loaded.data!.security.pinCode;
    expect(isPlainPin(stored)).toBe(false);
    expect(pinMatches('5501', stored)).toBe(true);
    expect(local.entries.get('qelvo_security_v1')).toBe(
      JSON.stringify({ ...legacy.security, pinCode: stored }),
    );
    // As a text of its own: the random salt and hash may hold those four digits by chance.
    expect([...local.entries.values()].join()).not.toContain('"5501"');
  });

  it('stores an old code that nothing can match as no PIN', async () => {
    const legacy = configured();
    legacy.security = { ...legacy.security, isPinEnabled: true, pinCode: '1234567' };
    installLocalStorage(legacyEntries(legacy));
    const loaded = await newStore().load();
    expect(loaded.data!.security).toStrictEqual({
      ...legacy.security,
      isPinEnabled: false,
      pinCode: '',
    });
  });

  it.each<[string, Record<string, string>, string]>([
    [
      'only the profile',
      { qelvo_family_profile_v1: JSON.stringify(configured().familyProfile) },
      backupInvalidMessage,
    ],
    [
      'a collection that is not a list',
      { ...legacyEntries(configured()), qelvo_wallets_v1: '{}' },
      backupInvalidMessage,
    ],
  ])('refuses %s and stores nothing', async (_, entries, message) => {
    installLocalStorage(entries);
    const store = newStore();
    await expect(store.load()).rejects.toThrow(message);
    expect(await store.readSnapshot()).toEqual({ data: null, revision: 0 });
    await expect(store.load()).rejects.toThrow(message);
  });

  it('refuses an old value that is not JSON and stores nothing', async () => {
    installLocalStorage({ ...legacyEntries(configured()), qelvo_budgets_v1: '[{' });
    const store = newStore();
    await expect(store.load()).rejects.toBeInstanceOf(SyntaxError);
    expect(await store.readSnapshot()).toEqual({ data: null, revision: 0 });
  });

  it.each<[string, Record<string, string> | null]>([
    ['there is no local storage', null],
    [
      'the old profile value is empty',
      { ...legacyEntries(configured()), qelvo_family_profile_v1: '' },
    ],
    ['only other old values exist', legacyEntries(configured(), ['qelvo_family_profile_v1'])],
  ])('imports nothing when %s', async (_, entries) => {
    if (entries !== null) installLocalStorage(entries);
    expect(await newStore().load()).toEqual({ data: null, revision: 0 });
  });
});
