// The one place that holds the household data and the interface's shared state. The committed
// snapshot is frozen and only ever replaced whole; every change is a named operation that runs as
// one job of a serial queue: copy the committed snapshot, apply the operation, save the whole copy
// with the revision it was based on, and commit the copy only once the save has succeeded.
// The whole route of a save, page to store, one line per hop: the README's layout section.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { deepFreeze, freezePlainData } from './deepFreeze';
import { defaultSnapshot } from './defaults';
import {
  domainActionNames,
  domainActions,
  type DomainActionArgs,
  type DomainActionName,
} from './domainActions';
import { errorText } from './errorText';
import {
  arrayCollections,
  type DeepReadonly,
  type HouseholdSnapshot,
  type SnapshotKey,
  type Transaction,
} from './model';
import { defaultTabForView, type ViewId } from './navigation';
import { hashPin, isPlainPin, storedPinState } from './pin';
import { afterDataShown, isAutomated, mark } from './pageTiming';
import { chooseStorageAdapter } from './storageAdapter';
import type { SnapshotStore } from './snapshotStore';
import { isTourSeen } from './tourFlag';

export const loadFailureLeadIn = 'تعذر تحميل البيانات: ';
export const saveFailureLeadIn = 'لم يتم حفظ التغييرات، بقيت البيانات السابقة دون تغيير. ';

/** The fourteen snapshot fields the container publishes, in the order of a new snapshot. */
export const publishedSnapshotKeys: readonly SnapshotKey[] = Object.freeze([
  'familyProfile',
  ...arrayCollections,
  'security',
]);

export type PublishedSnapshot = { readonly [K in SnapshotKey]: DeepReadonly<HouseholdSnapshot[K]> };

export type DomainMembers = {
  readonly [K in DomainActionName]: (...args: DomainActionArgs<K>) => Promise<void>;
};

export interface HouseholdState extends PublishedSnapshot, DomainMembers {
  revision: number;
  isInitialized: boolean;
  initializationError: string | null;
  isSaving: boolean;
  actionError: string | null;
  currentView: ViewId;
  viewTab: string | null;
  isQuickAddOpen: boolean;
  isExchangeModalOpen: boolean;
  isRemindersOpen: boolean;
  isSettingsOpen: boolean;
  isAboutOpen: boolean;
  isOnboardingOpen: boolean;
  isTourOpen: boolean;
  isLocked: boolean;
  /**
   * True while the committed security settings enable a PIN that nothing typed can match (a
   * stored code of the wrong length, another program's hash, a hash above the iteration limit).
   * Such a code counts as no PIN, so the lock never shows; the settings can say so and ask for a
   * new one, and setting or removing the PIN clears it.
   */
  isPinUnreadable: boolean;
  searchQuery: string;
  editingTransaction: Transaction | null;

  /**
   * Loads the household: joins a load that runs or has succeeded, else starts one. Operations
   * and waitForPendingWrites wait for the page's load but never start another after a failure.
   */
  initialize(): Promise<void>;
  waitForPendingWrites(): Promise<void>;
  getBackupData(): DeepReadonly<HouseholdSnapshot>;
  clearActionError(): void;
  /**
   * Shows a view's failure in the alert banner, unless the banner already holds a text (a failed
   * write has put its own there, with its lead-in).
   */
  showActionFailure(error: unknown): void;
  setCurrentView(view: ViewId, tab?: string | null): void;
  setViewTab(tab: string | null): void;
  setIsQuickAddOpen(open: boolean): void;
  setIsExchangeModalOpen(open: boolean): void;
  setIsRemindersOpen(open: boolean): void;
  setIsSettingsOpen(open: boolean): void;
  setIsAboutOpen(open: boolean): void;
  setIsOnboardingOpen(open: boolean): void;
  setIsTourOpen(open: boolean): void;
  setIsLocked(locked: boolean): void;
  setSearchQuery(query: string): void;
  setEditingTransaction(transaction: Transaction | null): void;
}

export type HouseholdStore = StoreApi<HouseholdState>;

// Only a page under remote control (the save benchmark drives the program through WebDriver)
// leaves User Timing marks of each load and write, and finds the container on the page.

type Committed = DeepReadonly<HouseholdSnapshot>;
type Completion = (committed: Committed) => Partial<HouseholdState>;

/**
 * The copy an operation works on: a new snapshot object with new collection arrays, holding the
 * committed records themselves, which stay frozen. Operations replace the records they change
 * and never edit one in place, so what an operation touched is new and the rest is shared; the
 * commit then freezes only the new objects, and no write has to copy the whole household.
 */
function workingCopy(snapshot: Committed): HouseholdSnapshot {
  const working: Record<string, unknown> = { ...snapshot };
  for (const [key, value] of Object.entries(working)) {
    if (Array.isArray(value)) working[key] = value.slice();
  }
  return working as unknown as HouseholdSnapshot;
}

/**
 * Freezes what a write made new, which is all deepFreeze would freeze: the snapshot object, the
 * collections the operation changed, and the records in them that are not the committed ones.
 * Those keep their places at the start and the end of each collection, so only the stretch
 * between is looked at record by record (asking the engine whether a frozen object is frozen is
 * slow). A collection that holds just the committed records, in their order, is replaced by the
 * committed array itself: freezing a large array takes the engine a while.
 */
function freezeNewParts(working: HouseholdSnapshot, previous: Committed): Committed {
  const fields = working as unknown as Record<string, unknown>;
  const before = previous as unknown as Record<string, unknown>;
  for (const key of Object.keys(fields)) {
    const value = fields[key];
    const old = before[key];
    if (!Array.isArray(value) || !Array.isArray(old)) {
      deepFreeze(value);
      continue;
    }
    const shared = Math.min(value.length, old.length);
    let prefix = 0;
    while (prefix < shared && value[prefix] === old[prefix]) prefix += 1;
    if (prefix === value.length && prefix === old.length) {
      fields[key] = old;
      continue;
    }
    let suffix = 0;
    while (
      suffix < shared - prefix &&
      value[value.length - 1 - suffix] === old[old.length - 1 - suffix]
    ) {
      suffix += 1;
    }
    for (let i = prefix; i < value.length - suffix; i += 1) deepFreeze(value[i]);
    Object.freeze(value);
  }
  return Object.freeze(working) as Committed;
}

/** Collections up to this size are frozen whole when loaded; see LateFreeze. */
export const eagerFreezeLimit = 2000;
const lateFreezeSlice = 5000;

/**
 * Freezes what a store loaded. Looking into every member of tens of thousands of records takes
 * the engine most of a tenth of a second, and so does freezing an array that long, while
 * freezing the records themselves is quick. So the snapshot, its small parts and every record
 * are frozen at once (no record can be changed in place from the start), and a large
 * collection's array and what its records hold inside (a category's subcategories, any object a
 * record carries) are frozen once the page shows the data, a slice at a time. A write finishes
 * them first, so every commit is frozen through.
 */
class LateFreeze {
  private pending: { items: readonly unknown[]; next: number }[] = [];

  /** Freezes `snapshot`, leaving the insides of large collections' records for later. */
  freeze(snapshot: HouseholdSnapshot): Committed {
    this.pending = [];
    const fields = snapshot as unknown as Record<string, unknown>;
    for (const key of Object.keys(fields)) {
      const value = fields[key];
      if (!Array.isArray(value) || value.length <= eagerFreezeLimit) {
        freezePlainData(value);
        continue;
      }
      for (const record of value) Object.freeze(record);
      this.pending.push({ items: value, next: 0 });
    }
    if (this.pending.length > 0) afterDataShown(() => this.slice());
    return Object.freeze(snapshot) as Committed;
  }

  /** Freezes everything still left, at once. */
  finish(): void {
    this.run(Infinity);
  }

  private slice(): void {
    if (this.run(lateFreezeSlice)) setTimeout(() => this.slice(), 0);
  }

  /** Freezes up to `budget` records' insides, and each array once done; true while some are left. */
  private run(budget: number): boolean {
    while (this.pending.length > 0 && budget > 0) {
      const part = this.pending[0];
      const end = Math.min(part.items.length, part.next + budget);
      for (let i = part.next; i < end; i += 1) freezePlainData(part.items[i]);
      budget -= end - part.next;
      part.next = end;
      if (part.next === part.items.length) {
        Object.freeze(part.items);
        this.pending.shift();
      }
    }
    return this.pending.length > 0;
  }
}

function publishedFields(snapshot: Committed): PublishedSnapshot {
  const fields: Partial<Record<SnapshotKey, unknown>> = {};
  for (const key of publishedSnapshotKeys) fields[key] = snapshot[key];
  return fields as PublishedSnapshot;
}

/** A commit's published state: its fourteen fields and what its stored PIN means. */
function publishedState(snapshot: Committed): PublishedSnapshot & { isPinUnreadable: boolean } {
  return {
    ...publishedFields(snapshot),
    isPinUnreadable: storedPinState(snapshot.security) === 'unreadable',
  };
}

/** The PIN is never saved as its digits: a plain PIN is replaced by its hash before any save. */
function protectPin(snapshot: HouseholdSnapshot): void {
  const security: unknown = snapshot.security;
  if (typeof security !== 'object' || security === null) return;
  const { pinCode } = security as { pinCode?: unknown };
  if (isPlainPin(pinCode)) snapshot.security = { ...snapshot.security, pinCode: hashPin(pinCode) };
}

function hasPlainPin(snapshot: HouseholdSnapshot): boolean {
  const security: unknown = snapshot.security;
  return (
    typeof security === 'object' &&
    security !== null &&
    isPlainPin((security as { pinCode?: unknown }).pinCode)
  );
}

// After a replacement the new profile decides about first-run setup, and the edit dialog would
// hold a transaction of the old data.
const afterReplacement: Completion = (committed) => ({
  isOnboardingOpen: !committed.familyProfile.isConfigured,
  editingTransaction: null,
});

const completions: Partial<Record<DomainActionName, Completion>> = {
  restoreFromBackupData: afterReplacement,
  loadDemoDataset: (committed) => ({
    ...afterReplacement(committed),
    currentView: 'dashboard',
    viewTab: defaultTabForView('dashboard'),
  }),
  resetAllData: afterReplacement,
};

export function createHouseholdStore(
  storeFactory: () => SnapshotStore = chooseStorageAdapter,
): HouseholdStore {
  let committed: Committed = deepFreeze(defaultSnapshot());
  let snapshotStore: SnapshotStore | null = null;
  // The latest load attempt, kept when it fails.
  let initialization: Promise<void> | null = null;
  let initializationFailed = false;
  let queueTail: Promise<void> = Promise.resolve();
  let pendingJobs = 0;
  // Jobs settle in the order they were queued, so a job's number tells whether it settled before
  // a given moment.
  let queuedJobs = 0;
  let settledJobs = 0;
  let lastFailure: { error: unknown; job: number } | null = null;

  const store = createStore<HouseholdState>()((set, get) => {
    const storeInUse = (): SnapshotStore => {
      snapshotStore ??= storeFactory();
      return snapshotStore;
    };

    // What a store loads is plain data (parsed or cloned), and so is a fresh default snapshot.
    const lateFreeze = new LateFreeze();
    const commit = (snapshot: HouseholdSnapshot): Committed => {
      committed = lateFreeze.freeze(snapshot);
      return committed;
    };

    const load = async (): Promise<void> => {
      try {
        const loaded = await storeInUse().load();
        let revision = loaded.revision;
        const isFirstStart = loaded.data === null;
        // What a store loads is the container's own (a fresh copy), so it is frozen as it is.
        const working = isFirstStart ? defaultSnapshot() : loaded.data!;
        const foundPlainPin = hasPlainPin(working);
        if (isFirstStart) {
          set({ isSaving: true });
          protectPin(working);
          revision = await storeInUse().save(working, revision);
        }
        const snapshot = commit(working);
        const { familyProfile, security } = snapshot;
        set({
          ...publishedState(snapshot),
          revision,
          isInitialized: true,
          initializationError: null,
          // A code that nothing can match would lock the family out for good.
          isLocked: storedPinState(security) === 'pin',
          isOnboardingOpen: !familyProfile.isConfigured,
          isTourOpen: familyProfile.isConfigured && !isTourSeen(),
        });
        mark('loaded');
        // Older data may still hold the PIN's digits; they are replaced by the hash at once
        // rather than at whatever change comes next.
        if (foundPlainPin) enqueue(() => undefined).catch(() => undefined);
      } catch (error) {
        set({ initializationError: loadFailureLeadIn + errorText(error) });
        throw error;
      } finally {
        set({ isSaving: pendingJobs > 0 });
      }
    };

    // Each load attempt asks the host's store again, and a failing one can cost the host real
    // work (a legacy file archived again), so a failed attempt is not repeated on its own: only
    // a call of initialize (the error screen's retry) starts another.
    const initialize = (): Promise<void> => {
      if (initialization !== null && !initializationFailed) return initialization;
      if (get().isInitialized) return Promise.resolve();
      set({ initializationError: null });
      initializationFailed = false;
      const attempt: Promise<void> = load().catch((error: unknown) => {
        if (initialization === attempt) initializationFailed = true;
        throw error;
      });
      initialization = attempt;
      return attempt;
    };

    /** The page's load as it stands: a failed one fails the caller too, without loading again. */
    const loaded = (): Promise<void> => initialization ?? initialize();

    const runJob = async (
      job: number,
      apply: (working: HouseholdSnapshot) => void,
      completion: Completion | undefined,
    ): Promise<void> => {
      try {
        await loaded();
        mark('write-start');
        lateFreeze.finish();
        const base = committed;
        const working = workingCopy(base);
        apply(working);
        protectPin(working);
        mark('write-applied');
        // The store has its copy of the data (or its text) once save returns; the copy is
        // frozen while the store works, since freezing changes nothing of its content. A failed
        // save drops it, frozen or not.
        const saved = storeInUse().save(working, get().revision);
        const snapshot = freezeNewParts(working, base);
        const revision = await saved;
        mark('write-saved');
        committed = snapshot;
        set({ ...publishedState(snapshot), revision, actionError: null });
        lastFailure = null;
        if (completion) set(completion(snapshot));
        mark('write-committed');
      } catch (error) {
        lastFailure = { error, job };
        set({ actionError: saveFailureLeadIn + errorText(error) });
        throw error;
      } finally {
        pendingJobs -= 1;
        settledJobs += 1;
        set({ isSaving: pendingJobs > 0 });
      }
    };

    function enqueue(
      apply: (working: HouseholdSnapshot) => void,
      completion?: Completion,
    ): Promise<void> {
      const job = queuedJobs;
      queuedJobs += 1;
      pendingJobs += 1;
      set({ isSaving: true });
      const run = queueTail.then(() => runJob(job, apply, completion));
      queueTail = run.catch(() => undefined);
      return run;
    }

    const operationMember = (name: DomainActionName) => {
      const operation = domainActions[name] as (
        snapshot: HouseholdSnapshot,
        ...args: unknown[]
      ) => void;
      return (...args: unknown[]): Promise<void> => {
        // The caller may change its objects after the call; the job works on its own copy. A
        // value that cannot be copied fails the job in the queue like any other refusal.
        let copied: unknown[] = [];
        let copyFailure: { error: unknown } | null = null;
        try {
          copied = structuredClone(args);
        } catch (error) {
          copyFailure = { error };
        }
        return enqueue((working) => {
          if (copyFailure) throw copyFailure.error;
          operation(working, ...copied);
        }, completions[name]);
      };
    };

    const waitForPendingWrites = async (): Promise<void> => {
      // Failures of jobs that had settled before this call (an operation refused earlier) do not
      // count: only a job still queued or running, or queued while waiting, can make this fail.
      const firstUnsettled = settledJobs;
      await loaded();
      for (;;) {
        const tail = queueTail;
        await tail;
        if (tail === queueTail) break;
      }
      if (lastFailure !== null && lastFailure.job >= firstUnsettled) throw lastFailure.error;
    };

    const operations = Object.fromEntries(
      domainActionNames.map((name) => [name, operationMember(name)]),
    ) as unknown as DomainMembers;

    return {
      ...publishedFields(committed),
      revision: 0,
      isInitialized: false,
      initializationError: null,
      isSaving: false,
      actionError: null,
      currentView: 'dashboard',
      viewTab: null,
      isQuickAddOpen: false,
      isExchangeModalOpen: false,
      isRemindersOpen: false,
      isSettingsOpen: false,
      isAboutOpen: false,
      isOnboardingOpen: false,
      isTourOpen: false,
      isLocked: false,
      isPinUnreadable: false,
      searchQuery: '',
      editingTransaction: null,

      initialize,
      waitForPendingWrites,
      getBackupData: () => committed,
      clearActionError: () => set({ actionError: null }),
      showActionFailure: (error) => {
        const { actionError } = get();
        if (actionError === null || actionError === '') set({ actionError: errorText(error) });
      },
      setCurrentView: (view, tab = defaultTabForView(view)) => {
        // Moving away while a save runs would leave a view whose action is still in flight.
        if (get().isSaving) return;
        set({ currentView: view, viewTab: tab });
      },
      setViewTab: (viewTab) => set({ viewTab }),
      setIsQuickAddOpen: (isQuickAddOpen) => set({ isQuickAddOpen }),
      setIsExchangeModalOpen: (isExchangeModalOpen) => set({ isExchangeModalOpen }),
      setIsRemindersOpen: (isRemindersOpen) => set({ isRemindersOpen }),
      setIsSettingsOpen: (isSettingsOpen) => set({ isSettingsOpen }),
      setIsAboutOpen: (isAboutOpen) => set({ isAboutOpen }),
      setIsOnboardingOpen: (isOnboardingOpen) => set({ isOnboardingOpen }),
      setIsTourOpen: (isTourOpen) => set({ isTourOpen }),
      setIsLocked: (isLocked) => set({ isLocked }),
      setSearchQuery: (searchQuery) => set({ searchQuery }),
      setEditingTransaction: (editingTransaction) => set({ editingTransaction }),

      ...operations,
    };
  });
  return store;
}

/** The container of the page. Its snapshot store is made when it is first needed. */
export const householdStore: HouseholdStore = createHouseholdStore();

if (isAutomated) (globalThis as Record<string, unknown>).__QELVO_HOUSEHOLD__ = householdStore;
