// A snapshot store in memory for tests of the state container and the views. It keeps what it
// stores as a JSON copy with the host's revision rule and conflict text, records every call, and
// lets a test fail the next call or hold it until the test releases it.
import type { HouseholdSnapshot } from '../model';
import type { RevisionedSnapshot, SnapshotStore } from '../snapshotStore';

export interface SaveCall {
  data: HouseholdSnapshot;
  expectedRevision: number;
}

export interface HeldCall {
  /** Settles once the held call has been made. */
  readonly reached: Promise<void>;
  release(): void;
}

type Kind = 'load' | 'save';

export interface MemoryStore extends SnapshotStore {
  /** The number of load calls made. */
  readonly loadCount: number;
  /** Every save call, with a copy of its data, in order. */
  readonly saves: SaveCall[];
  /** What the store holds now (a copy, as a host would read it back). */
  stored: RevisionedSnapshot;
  /** The next call of that kind rejects with the error, before it changes anything. */
  failNext(kind: Kind, error: unknown): void;
  /** The next call of that kind waits until released. */
  hold(kind: Kind): HeldCall;
}

function jsonCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

export function memoryStore(
  initial: RevisionedSnapshot = { data: null, revision: 0 },
): MemoryStore {
  const failures = new Map<Kind, unknown>();
  const holds = new Map<Kind, { reached: () => void; released: Promise<void> }>();

  async function enter(kind: Kind): Promise<void> {
    const held = holds.get(kind);
    if (held) {
      holds.delete(kind);
      held.reached();
      await held.released;
    }
    if (failures.has(kind)) {
      const error = failures.get(kind);
      failures.delete(kind);
      throw error;
    }
  }

  const store: MemoryStore = {
    loadCount: 0,
    saves: [],
    stored: jsonCopy(initial),
    failNext(kind, error) {
      failures.set(kind, error);
    },
    hold(kind) {
      let reached!: () => void;
      let release!: () => void;
      const reachedPromise = new Promise<void>((resolve) => (reached = resolve));
      const released = new Promise<void>((resolve) => (release = resolve));
      holds.set(kind, { reached, released });
      return { reached: reachedPromise, release };
    },
    async load() {
      (store as { loadCount: number }).loadCount += 1;
      await enter('load');
      return jsonCopy(store.stored);
    },
    async save(data, expectedRevision) {
      store.saves.push({ data: jsonCopy(data), expectedRevision });
      await enter('save');
      const current = store.stored.revision;
      if (expectedRevision !== current) {
        throw `REVISION_CONFLICT: expected ${expectedRevision}, current ${current}; reload before saving`;
      }
      store.stored = { data: jsonCopy(data), revision: current + 1 };
      return current + 1;
    },
  };
  return store;
}
