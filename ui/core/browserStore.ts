// Outside the desktop shell the snapshot lives in the browser's object database, one store per
// collection plus a meta store, under the same revision rule as the host: the revision check and
// every write of a save share one read-write transaction, so a second tab cannot slip a save in
// between. Household data that an older edition kept in local storage is taken over once.
import { openDB, type IDBPDatabase, type IDBPTransaction } from 'idb';
import { validateBackup } from './backupFile';
import { defaultSnapshot, legacyStorageKeys } from './defaults';
import { arrayCollections, type ArrayCollectionKey, type HouseholdSnapshot } from './model';
import { hashPin, isPlainPin } from './pin';
import { pageGlobal } from './shellBridge';
import type { RevisionedSnapshot, SnapshotStore } from './snapshotStore';

export const defaultBrowserDatabaseName = 'qelvora-v2';

export const staleRevisionMessage = 'تغيرت البيانات في نافذة أخرى؛ أعد تحميل التطبيق قبل المحاولة.';

interface MetaRow {
  key: string;
  value: unknown;
}

interface ItemRow {
  id: string;
  position: number;
  payload: unknown;
}

type QelvoDatabase = {
  meta: { key: string; value: MetaRow };
} & {
  [K in ArrayCollectionKey]: { key: string; value: ItemRow; indexes: { position: number } };
};

type StoreName = 'meta' | ArrayCollectionKey;

const storeNames: StoreName[] = ['meta', ...arrayCollections];

const securityLegacyName = 'qelvo_security_v1';
const profileLegacyName = 'qelvo_family_profile_v1';

// Everything but these goes to "extraPayload" and comes back first on load.
const knownKeys: ReadonlySet<string> = new Set<string>([
  'familyProfile',
  'security',
  ...arrayCollections,
]);

type LegacyStorage = Pick<Storage, 'getItem' | 'setItem'>;

function legacyStorage(): LegacyStorage | null {
  try {
    const storage = pageGlobal('localStorage') as Partial<LegacyStorage> | null | undefined;
    if (typeof storage?.getItem !== 'function' || typeof storage.setItem !== 'function') {
      return null;
    }
    return storage as LegacyStorage;
  } catch {
    return null;
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export class BrowserSnapshotStore implements SnapshotStore {
  private database: Promise<IDBPDatabase<QelvoDatabase>> | null = null;

  constructor(readonly databaseName: string = defaultBrowserDatabaseName) {}

  private open(): Promise<IDBPDatabase<QelvoDatabase>> {
    if (this.database === null) {
      const opening = openDB<QelvoDatabase>(this.databaseName, 1, {
        upgrade(db) {
          db.createObjectStore('meta', { keyPath: 'key' });
          for (const key of arrayCollections) {
            db.createObjectStore(key, { keyPath: 'id' }).createIndex('position', 'position');
          }
        },
      });
      // A failed open is tried again by the next call instead of failing for good.
      opening.catch(() => {
        if (this.database === opening) this.database = null;
      });
      this.database = opening;
    }
    return this.database;
  }

  async readSnapshot(): Promise<RevisionedSnapshot> {
    const db = await this.open();
    const tx = db.transaction(storeNames, 'readonly');
    const meta = tx.objectStore('meta');
    const [revisionRow, initializedRow, extraRow, profileRow, securityRow, ...collections] =
      await Promise.all([
        meta.get('revision'),
        meta.get('initialized'),
        meta.get('extraPayload'),
        meta.get('familyProfile'),
        meta.get('security'),
        ...arrayCollections.map((key) => tx.objectStore(key).index('position').getAll()),
        tx.done,
      ]);
    const revision = (revisionRow?.value === undefined ? 0 : revisionRow.value) as number;
    if (initializedRow === undefined) return { data: null, revision };

    const extra = isPlainObject(extraRow?.value) ? Object.entries(extraRow.value) : [];
    const entries: [string, unknown][] = [
      ...extra,
      ['familyProfile', profileRow?.value],
      ['security', securityRow?.value],
      ...arrayCollections.map((key, index): [string, unknown] => [
        key,
        (collections[index] as ItemRow[]).map((row) => row.payload),
      ]),
    ];
    return { data: Object.fromEntries(entries) as unknown as HouseholdSnapshot, revision };
  }

  async save(data: HouseholdSnapshot, expectedRevision: number): Promise<number> {
    const check = validateBackup({ schemaVersion: 1, data });
    if (!check.isValid) throw new Error(check.message);

    const db = await this.open();
    const tx = db.transaction(storeNames, 'readwrite');
    try {
      return await this.writeAll(tx, data, expectedRevision);
    } catch (failure) {
      // A request that throws at once (a value the database cannot copy) does not end the
      // transaction by itself; without the abort the stores emptied so far would be committed.
      try {
        tx.abort();
      } catch {
        // Already finished or aborted by the failed request.
      }
      tx.done.catch(() => undefined);
      throw failure;
    }
  }

  private async writeAll(
    tx: IDBPTransaction<QelvoDatabase, StoreName[], 'readwrite'>,
    data: HouseholdSnapshot,
    expectedRevision: number,
  ): Promise<number> {
    const meta = tx.objectStore('meta');
    const revisionRow = await meta.get('revision');
    const current = (revisionRow?.value === undefined ? 0 : revisionRow.value) as number;
    if (current !== expectedRevision) throw new Error(staleRevisionMessage);

    const writes: Promise<unknown>[] = [];
    // Every request is marked as handled at once: when a later request throws, the abort rejects
    // the earlier ones, which nobody awaits any more.
    const track = (request: Promise<unknown>): void => {
      request.catch(() => undefined);
      writes.push(request);
    };
    for (const key of arrayCollections) {
      const store = tx.objectStore(key);
      track(store.clear());
      (data[key] as ReadonlyArray<{ id: string }>).forEach((item, position) => {
        track(store.add({ id: item.id, position, payload: item }));
      });
    }
    const extraPayload = Object.fromEntries(
      Object.entries(data).filter(([key]) => !knownKeys.has(key)),
    );
    const next = current + 1;
    track(meta.put({ key: 'extraPayload', value: extraPayload }));
    track(meta.put({ key: 'familyProfile', value: data.familyProfile }));
    track(meta.put({ key: 'security', value: data.security }));
    track(meta.put({ key: 'revision', value: next }));
    track(meta.put({ key: 'initialized', value: true }));
    await Promise.all([...writes, tx.done]);
    return next;
  }

  async load(): Promise<RevisionedSnapshot> {
    const first = await this.readSnapshot();
    if (first.data !== null) return first;

    const storage = legacyStorage();
    let profileText: string | null;
    try {
      profileText = storage?.getItem(profileLegacyName) ?? null;
    } catch {
      profileText = null;
    }
    if (storage === null || typeof profileText !== 'string' || profileText === '') return first;

    await this.importLegacy(storage, first.revision);
    return this.readSnapshot();
  }

  private async importLegacy(storage: LegacyStorage, expectedRevision: number): Promise<void> {
    const legacy: [string, unknown][] = [];
    for (const [key, storageName] of legacyStorageKeys) {
      const text = storage.getItem(storageName);
      if (text !== null) legacy.push([key, JSON.parse(text)]);
    }
    const check = validateBackup({ schemaVersion: 1, data: Object.fromEntries(legacy) });
    if (!check.isValid) throw new Error(check.message);

    const merged = { ...defaultSnapshot(), ...check.data } as HouseholdSnapshot;
    const pinCode = merged.security.pinCode;
    if (isPlainPin(pinCode)) {
      // The digits must not outlive the import anywhere: neither in the new store nor in the old
      // value, which stays in place. The old value is rewritten first, so that a failure here
      // leaves nothing stored and the next load tries again.
      const hashed = hashPin(pinCode);
      const legacySecurity = JSON.parse(storage.getItem(securityLegacyName) ?? 'null') as unknown;
      if (isPlainObject(legacySecurity)) {
        storage.setItem(securityLegacyName, JSON.stringify({ ...legacySecurity, pinCode: hashed }));
      }
      merged.security = { ...merged.security, pinCode: hashed };
    }
    await this.save(merged, expectedRevision);
  }
}
