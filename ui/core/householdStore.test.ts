import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from './defaults';
import {
  createHouseholdStore,
  eagerFreezeLimit,
  loadFailureLeadIn,
  saveFailureLeadIn,
  type HouseholdState,
  type HouseholdStore,
} from './householdStore';
import type { HouseholdSnapshot } from './model';
import { isPlainPin, pinMatches } from './pin';
import type { TransactionDraft } from './posting';
import { installLocalStorage } from './testing/localStorage';
import { memoryStore, type MemoryStore } from './testing/memoryStore';

const amountMessage = 'يجب أن يكون المبلغ رقمًا صالحًا أكبر من صفر.';

function configuredSnapshot(): HouseholdSnapshot {
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, name: 'عائلة', isConfigured: true };
  return snapshot;
}

function expense(amount: number): TransactionDraft {
  return {
    type: 'expense',
    amount,
    originalCurrency: 'SYP',
    categoryId: 'cat-home',
    walletId: 'wal-syp',
    date: '2026-08-02T10:00:00.000Z',
  };
}

function setup(initial?: { data: HouseholdSnapshot | null; revision: number }): {
  backend: MemoryStore;
  store: HouseholdStore;
  factoryCalls: () => number;
} {
  const backend = memoryStore(initial);
  let calls = 0;
  const store = createHouseholdStore(() => {
    calls += 1;
    return backend;
  });
  return { backend, store, factoryCalls: () => calls };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('householdStore members', () => {
  it('has exactly the members in their order, with the initial values and the frozen defaults', () => {
    const { store, factoryCalls } = setup();
    const state = store.getState();
    expect(Object.keys(state)).toEqual([
      // The snapshot's parts first, in the order in which a snapshot is built.
      ...Object.keys(defaultSnapshot()),
      'revision',
      'isInitialized',
      'initializationError',
      'isSaving',
      'actionError',
      'currentView',
      'viewTab',
      'isQuickAddOpen',
      'isExchangeModalOpen',
      'isRemindersOpen',
      'isSettingsOpen',
      'isAboutOpen',
      'isOnboardingOpen',
      'isTourOpen',
      'isLocked',
      'isPinUnreadable',
      'searchQuery',
      'editingTransaction',
      'initialize',
      'waitForPendingWrites',
      'getBackupData',
      'clearActionError',
      'showActionFailure',
      'setCurrentView',
      'setViewTab',
      'setIsQuickAddOpen',
      'setIsExchangeModalOpen',
      'setIsRemindersOpen',
      'setIsSettingsOpen',
      'setIsAboutOpen',
      'setIsOnboardingOpen',
      'setIsTourOpen',
      'setIsLocked',
      'setSearchQuery',
      'setEditingTransaction',
      'addTransaction',
      'updateTransaction',
      'deleteTransaction',
      'transferBetweenWallets',
      'updateExchangeRate',
      'updateFamilyProfile',
      'addFamilyMember',
      'updateFamilyMember',
      'deleteFamilyMember',
      'addWallet',
      'updateWallet',
      'deleteWallet',
      'addCategory',
      'addRecurringExpense',
      'updateRecurringExpense',
      'deleteRecurringExpense',
      'payRecurringExpense',
      'startNextRecurringCycle',
      'addAnnualExpense',
      'updateAnnualExpense',
      'deleteAnnualExpense',
      'payAnnualExpense',
      'undoObligationPayment',
      'saveBudget',
      'addDebtPayable',
      'payDebt',
      'addReceivable',
      'collectReceivable',
      'addAssociation',
      'payAssociationInstallment',
      'receiveAssociationPayout',
      'addReminder',
      'markReminderAsRead',
      'updateSecurity',
      'restoreFromBackupData',
      'loadDemoDataset',
      'resetAllData',
    ]);
    const { familyProfile, wallets, security, revision, currentView, viewTab, searchQuery } = state;
    const defaults = defaultSnapshot();
    expect({ familyProfile, wallets, security }).toEqual({
      familyProfile: defaults.familyProfile,
      wallets: defaults.wallets,
      security: defaults.security,
    });
    expect([revision, currentView, viewTab, searchQuery]).toEqual([0, 'dashboard', null, '']);
    expect(Object.isFrozen(state.wallets[0])).toBe(true);
    expect(state.getBackupData()).toEqual(defaults);
    // The store is made when first needed, not when the container is built.
    expect(factoryCalls()).toBe(0);
  });
});

describe('showActionFailure', () => {
  it.each<{ name: string; shown: string | null; error: unknown; after: string | null }>([
    { name: 'an error object shows its message', shown: null, error: new Error('x'), after: 'x' },
    { name: 'a plain text shows as it is', shown: '', error: 'لا رصيد', after: 'لا رصيد' },
    {
      name: 'a text already shown stays',
      shown: saveFailureLeadIn + 'locked',
      error: new Error('later'),
      after: saveFailureLeadIn + 'locked',
    },
  ])('$name', ({ shown, error, after }) => {
    const { store } = setup();
    store.setState({ actionError: shown });
    store.getState().showActionFailure(error);
    expect(store.getState().actionError).toBe(after);
  });
});

describe('initialize', () => {
  it('saves the default snapshot exactly once on a first start, before any queued operation', async () => {
    const { backend, store } = setup();
    const queued = store
      .getState()
      .addWallet({ name: 'جيب', currency: 'SYP', balance: 5, icon: 'Wallet' });
    const firstSave = backend.hold('save');
    const loading = store.getState().initialize();
    await firstSave.reached;
    expect(store.getState().isSaving).toBe(true);
    expect(backend.saves).toHaveLength(1);
    firstSave.release();
    await Promise.all([loading, queued]);

    expect(backend.saves.map((call) => call.expectedRevision)).toEqual([0, 1]);
    expect(backend.saves[0].data).toEqual(defaultSnapshot());
    expect(backend.saves[1].data.wallets.map((w) => w.name).at(-1)).toBe('جيب');
    const state = store.getState();
    expect([state.revision, state.isInitialized, state.isSaving]).toEqual([2, true, false]);
    expect(state.isOnboardingOpen).toBe(true);
  });

  it('loads once however often it is called', async () => {
    const { backend, store, factoryCalls } = setup({ data: configuredSnapshot(), revision: 4 });
    await Promise.all([store.getState().initialize(), store.getState().initialize()]);
    await store.getState().initialize();
    expect([backend.loadCount, factoryCalls(), backend.saves.length]).toEqual([1, 1, 0]);
    expect(store.getState().revision).toBe(4);
  });

  it('shows a failed load after its lead-in, fails queued operations, and loads again only when asked', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 3 });
    backend.failNext('load', 'DATABASE_VALIDATION_FAILED: wallets[0].currency: unknown currency');
    const queued = store.getState().addTransaction(expense(10));
    await expect(store.getState().initialize()).rejects.toBe(
      'DATABASE_VALIDATION_FAILED: wallets[0].currency: unknown currency',
    );
    await expect(queued).rejects.toBe(
      'DATABASE_VALIDATION_FAILED: wallets[0].currency: unknown currency',
    );
    let state = store.getState();
    expect(state.initializationError).toBe(
      loadFailureLeadIn + 'DATABASE_VALIDATION_FAILED: wallets[0].currency: unknown currency',
    );
    expect(state.actionError).toBe(
      saveFailureLeadIn + 'DATABASE_VALIDATION_FAILED: wallets[0].currency: unknown currency',
    );
    expect([state.isInitialized, state.revision, state.isSaving]).toEqual([false, 0, false]);

    // A later operation fails the same way without asking the store again.
    await expect(store.getState().addTransaction(expense(10))).rejects.toBe(
      'DATABASE_VALIDATION_FAILED: wallets[0].currency: unknown currency',
    );
    expect(backend.loadCount).toBe(1);

    await store.getState().initialize();
    await store.getState().addTransaction(expense(10));
    state = store.getState();
    expect(backend.loadCount).toBe(2);
    expect([state.isInitialized, state.initializationError, state.revision]).toEqual([
      true,
      null,
      4,
    ]);
    expect(state.transactions).toHaveLength(1);
  });

  it.each<{ name: string; after: (state: HouseholdState) => Promise<unknown> }>([
    { name: 'an operation', after: (state) => state.addTransaction(expense(10)) },
    { name: 'waiting for writes', after: (state) => state.waitForPendingWrites() },
  ])('asks the store once per failed load, whatever waits on it: $name', async ({ after }) => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 3 });
    backend.failNext('load', 'Database lock is poisoned');
    const held = backend.hold('load');
    const first = store.getState().initialize();
    const during = store.getState().addTransaction(expense(1));
    await held.reached;
    held.release();
    await expect(first).rejects.toBe('Database lock is poisoned');
    await expect(during).rejects.toBe('Database lock is poisoned');
    await expect(after(store.getState())).rejects.toBe('Database lock is poisoned');
    await expect(after(store.getState())).rejects.toBe('Database lock is poisoned');
    expect([backend.loadCount, store.getState().isInitialized]).toEqual([1, false]);
  });

  it('treats a failed first-run save as a failed load and saves the defaults again on retry', async () => {
    const { backend, store } = setup();
    backend.failNext('save', 'disk I/O error');
    await expect(store.getState().initialize()).rejects.toBe('disk I/O error');
    expect(store.getState().initializationError).toBe(loadFailureLeadIn + 'disk I/O error');
    expect(backend.stored).toEqual({ data: null, revision: 0 });

    await store.getState().initialize();
    expect(backend.saves.map((call) => call.expectedRevision)).toEqual([0, 0]);
    expect(store.getState().revision).toBe(1);
  });

  it.each<[string, boolean, string | null, boolean]>([
    ['a configured profile on a new device', true, null, true],
    ['a configured profile on a device that saw the tour', true, '1', false],
    ['a profile not set up yet', false, null, false],
  ])('opens the tour for %s', async (_, isConfigured, flag, tourOpen) => {
    installLocalStorage(flag === null ? {} : { qelvo_tour_seen: flag });
    const snapshot = configuredSnapshot();
    snapshot.familyProfile.isConfigured = isConfigured;
    const { store } = setup({ data: snapshot, revision: 1 });
    await store.getState().initialize();
    expect([store.getState().isTourOpen, store.getState().isOnboardingOpen]).toEqual([
      tourOpen,
      !isConfigured,
    ]);
  });
});

describe('write queue', () => {
  it('keeps data and revision when an operation refuses, and runs the next one on the data as it was', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 7 });
    await store.getState().initialize();
    const nextSave = backend.hold('save');
    const refused = store.getState().addTransaction(expense(0));
    const next = store.getState().addTransaction(expense(25));
    await expect(refused).rejects.toThrow(amountMessage);
    await nextSave.reached;
    expect(store.getState().actionError).toBe(saveFailureLeadIn + amountMessage);
    expect(store.getState().revision).toBe(7);
    nextSave.release();
    await next;

    const state = store.getState();
    expect(backend.saves).toHaveLength(1);
    expect([state.revision, state.actionError, state.isSaving]).toEqual([8, null, false]);
    expect(state.transactions.map((t) => t.amount)).toEqual([25]);
    expect(state.wallets.find((w) => w.id === 'wal-syp')?.balance).toBe(-25);
  });

  it('saves an operation that changes nothing and clears an old error', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 2 });
    await store.getState().initialize();
    store.setState({ actionError: 'نص قديم' });
    await store.getState().deleteTransaction('tx-none');
    expect([store.getState().revision, store.getState().actionError]).toEqual([3, null]);
    expect(backend.stored.data).toEqual(configuredSnapshot());
  });

  it("gives the second of two operations the first one's committed result", async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    const first = store.getState().addTransaction(expense(10));
    const second = store.getState().addTransaction(expense(20));
    await Promise.all([first, second]);
    expect(backend.saves.map((call) => call.expectedRevision)).toEqual([1, 2]);
    expect(store.getState().transactions.map((t) => t.amount)).toEqual([20, 10]);
  });

  it('is saving from the call until the queue is empty', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    const held = backend.hold('save');
    const first = store.getState().addTransaction(expense(10));
    const second = store.getState().addTransaction(expense(20));
    expect(store.getState().isSaving).toBe(true);
    await held.reached;
    held.release();
    await first;
    expect(store.getState().isSaving).toBe(true);
    await second;
    expect(store.getState().isSaving).toBe(false);
  });

  it('works on copies of the arguments taken at the call', async () => {
    const { store } = setup({ data: configuredSnapshot(), revision: 1 });
    const draft = expense(10);
    const saving = store.getState().addTransaction(draft);
    draft.amount = 999;
    await saving;
    expect(store.getState().transactions[0].amount).toBe(10);
  });

  it('fails in the queue for an argument that cannot be copied, changing nothing', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    const patch = { name: 'x', onChange: () => undefined };
    const failing = store.getState().updateFamilyProfile(patch);
    await expect(failing).rejects.toMatchObject({ name: 'DataCloneError' });
    const state = store.getState();
    expect(state.actionError).toMatch(new RegExp(`^${saveFailureLeadIn}.*could not be cloned`));
    expect([state.revision, state.familyProfile.name, backend.saves.length]).toEqual([
      1,
      'عائلة',
      0,
    ]);
  });

  it('keeps its revision after a conflict, so later writes fail the same way', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    backend.stored = { ...backend.stored, revision: 5 };
    const conflict = 'REVISION_CONFLICT: expected 1, current 5; reload before saving';
    await expect(store.getState().addTransaction(expense(10))).rejects.toBe(conflict);
    await expect(store.getState().addTransaction(expense(10))).rejects.toBe(conflict);
    expect(store.getState().actionError).toBe(saveFailureLeadIn + conflict);
    expect([store.getState().revision, store.getState().transactions.length]).toEqual([1, 0]);
  });

  it('drops navigation asked for while saving, and allows it afterwards', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    const held = backend.hold('save');
    const saving = store.getState().addTransaction(expense(10));
    await held.reached;
    store.getState().setCurrentView('wallets');
    expect(store.getState().currentView).toBe('dashboard');
    store.getState().setViewTab('payable');
    expect(store.getState().viewTab).toBe('payable');
    held.release();
    await saving;
    store.getState().setCurrentView('wallets');
    expect([store.getState().currentView, store.getState().viewTab]).toEqual(['wallets', null]);
    store.getState().setCurrentView('debts');
    expect(store.getState().viewTab).toBe('payable');
    store.getState().setCurrentView('debts', 'receivable');
    expect(store.getState().viewTab).toBe('receivable');
  });
});

describe('data replacements', () => {
  it('show the dashboard after the demonstration data, whatever view and tab were shown', async () => {
    const { store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    store.getState().setCurrentView('debts', 'payable');
    store.getState().setEditingTransaction({
      id: 'tx-1',
      type: 'expense',
      amount: 5,
      originalCurrency: 'SYP',
      exchangeRate: 1,
      amountInBase: 5,
      categoryId: 'cat-home',
      walletId: 'wal-syp',
      date: '2026-08-02T10:00:00.000Z',
    });
    store.getState().setIsOnboardingOpen(true);
    await store.getState().loadDemoDataset();
    const state = store.getState();
    expect([state.currentView, state.viewTab, state.editingTransaction]).toEqual([
      'dashboard',
      null,
      null,
    ]);
    expect([state.isOnboardingOpen, state.transactions.length, state.revision]).toEqual([
      false,
      17,
      2,
    ]);
  });

  it('open first-run setup after a restore whose profile is not set up, without locking', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    store.getState().setCurrentView('wallets');
    const backup = defaultSnapshot();
    backup.security = { ...backup.security, isPinEnabled: true, pinCode: '2468' };
    await store.getState().restoreFromBackupData(backup);
    const state = store.getState();
    expect([state.isOnboardingOpen, state.isLocked, state.currentView]).toEqual([
      true,
      false,
      'wallets',
    ]);
    expect(pinMatches('2468', backend.stored.data!.security.pinCode)).toBe(true);
    expect(isPlainPin(backend.stored.data!.security.pinCode)).toBe(false);
  });

  it('open first-run setup after a reset', async () => {
    const { store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    await store.getState().resetAllData();
    expect([
      store.getState().isOnboardingOpen,
      store.getState().familyProfile.isConfigured,
    ]).toEqual([true, false]);
  });

  it('leave the dialogs alone when the replacement is refused', async () => {
    const { store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    await expect(store.getState().restoreFromBackupData({ wallets: [] })).rejects.toThrow(
      'ملف النسخة الاحتياطية غير مكتمل أو غير متوافق؛ لم تتغير البيانات الحالية.',
    );
    expect([store.getState().isOnboardingOpen, store.getState().revision]).toEqual([false, 1]);
  });
});

describe('committed snapshot', () => {
  it('is frozen: changing a published record throws and changes nothing', async () => {
    const { store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().addTransaction(expense(10));
    const state = store.getState();
    const wallet = state.wallets[0] as { balance: number };
    expect(() => {
      wallet.balance = 1;
    }).toThrow(TypeError);
    expect(() => (state.transactions as unknown[]).push({})).toThrow(TypeError);
    expect(Object.isFrozen(state.getBackupData())).toBe(true);
    expect(state.wallets[0].balance).toBe(-10);
  });

  it('is frozen right after a load, down to the objects inside records and further keys', async () => {
    const data = {
      note: { from: { version: 1 } },
      ...configuredSnapshot(),
    } as unknown as HouseholdSnapshot;
    data.budgets = [{ id: 'bud-1', tags: ['a', 'b'], nested: { limit: { amount: 5 } } }] as never;
    // As a store loads it: plain parsed data, nothing frozen yet.
    const { store } = setup({ data: JSON.parse(JSON.stringify(data)), revision: 3 });
    await store.getState().initialize();
    const backup = store.getState().getBackupData() as unknown as Record<string, unknown>;
    const objects: unknown[] = [];
    const collect = (value: unknown) => {
      if (typeof value !== 'object' || value === null) return;
      objects.push(value);
      Object.values(value).forEach(collect);
    };
    collect(backup);
    expect(objects.length).toBeGreaterThan(40);
    expect(objects.filter((object) => !Object.isFrozen(object))).toEqual([]);
    const budget = store.getState().budgets[0] as unknown as {
      nested: { limit: { amount: number } };
    };
    expect(() => {
      budget.nested.limit.amount = 6;
    }).toThrow(TypeError);
    expect(budget.nested.limit.amount).toBe(5);
  });

  it('freezes the records of a large collection at once, its array and their insides after the next paint, or before a write', async () => {
    const large = (): HouseholdSnapshot => {
      const data = configuredSnapshot();
      data.transactions = Array.from({ length: eagerFreezeLimit + 1 }, (_, i) => ({
        ...(expense(1) as object),
        id: `tx-${i}`,
        amountInBase: 1,
        exchangeRate: 1,
        tags: { list: ['a'] },
      })) as never;
      return JSON.parse(JSON.stringify(data)) as HouseholdSnapshot;
    };
    vi.useFakeTimers();
    try {
      const { store } = setup({ data: large(), revision: 1 });
      await store.getState().initialize();
      const first = store.getState().transactions as unknown as { tags: { list: string[] } }[];
      expect(Object.isFrozen(store.getState().getBackupData())).toBe(true);
      expect(first.every((record) => Object.isFrozen(record))).toBe(true);
      expect(Object.isFrozen(first)).toBe(false);
      expect(Object.isFrozen(first.at(-1)!.tags)).toBe(false);
      await vi.runAllTimersAsync();
      expect(Object.isFrozen(first)).toBe(true);
      expect(first.every((r) => Object.isFrozen(r.tags) && Object.isFrozen(r.tags.list))).toBe(
        true,
      );

      // A write before the insides were frozen finishes them first.
      const { store: other } = setup({ data: large(), revision: 1 });
      await other.getState().initialize();
      const loaded = other.getState().transactions as unknown as { tags: object }[];
      await other.getState().addTransaction(expense(10));
      expect(Object.isFrozen(loaded)).toBe(true);
      expect(loaded.every((record) => Object.isFrozen(record.tags))).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('publishes new objects for what an operation changed and keeps the rest', async () => {
    const { store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    const first = store.getState();
    await store.getState().deleteTransaction('tx-none');
    const second = store.getState();
    expect(second.revision).toBe(first.revision + 1);
    expect(second.wallets).toBe(first.wallets);
    expect(second.transactions).toBe(first.transactions);

    await store.getState().addTransaction(expense(10));
    const third = store.getState();
    // The posted wallet and the new transaction are new, and frozen like everything else.
    expect(third.wallets).not.toBe(second.wallets);
    expect(third.transactions).not.toBe(second.transactions);
    expect(Object.isFrozen(third.wallets)).toBe(true);
    expect(Object.isFrozen(third.transactions)).toBe(true);
    expect(third.categories).toBe(second.categories);
    expect(third.wallets[0]).not.toBe(second.wallets[0]);
    expect(Object.isFrozen(third.wallets[0])).toBe(true);
    expect(Object.isFrozen(third.transactions[0])).toBe(true);
    expect(third.wallets.slice(1)).toEqual(second.wallets.slice(1));
    third.wallets.slice(1).forEach((wallet, i) => expect(wallet).toBe(second.wallets[i + 1]));
    expect(third.familyProfile).toBe(second.familyProfile);

    // A record replaced between others: it alone is new, and frozen.
    await store.getState().updateWallet(third.wallets[1].id, { name: 'محفظة السفر' });
    const fourth = store.getState();
    expect(fourth.wallets[1]).not.toBe(third.wallets[1]);
    expect(Object.isFrozen(fourth.wallets[1])).toBe(true);
    expect([fourth.wallets[0], fourth.wallets[2]]).toEqual([third.wallets[0], third.wallets[2]]);
    expect(fourth.wallets[0]).toBe(third.wallets[0]);
    expect(fourth.wallets[2]).toBe(third.wallets[2]);
  });

  it('carries an extra top-level key through backups and saves without making it a member', async () => {
    const data = { initialize: { note: 'من نسخة أقدم' }, ...configuredSnapshot() };
    const { backend, store } = setup({ data, revision: 1 });
    await store.getState().initialize();
    expect(Object.keys(store.getState().getBackupData())[0]).toBe('initialize');
    expect(store.getState().getBackupData()).toEqual(data);
    expect(typeof store.getState().initialize).toBe('function');
    expect(Object.keys(store.getState())).not.toContain('note');

    await store.getState().addTransaction(expense(10));
    expect(backend.saves[0].data).toMatchObject({ initialize: { note: 'من نسخة أقدم' } });
    expect(store.getState().getBackupData()).toMatchObject({
      initialize: { note: 'من نسخة أقدم' },
    });
    await expect(store.getState().initialize()).resolves.toBeUndefined();
  });
});

describe('PIN', () => {
  function withPin(isPinEnabled: boolean, pinCode: string): HouseholdSnapshot {
    const snapshot = configuredSnapshot();
    snapshot.security = { ...snapshot.security, isPinEnabled, pinCode };
    return snapshot;
  }

  it('locks on stored plain digits, matches them, and replaces them by a hash in one save at once', async () => {
    const { backend, store } = setup({ data: withPin(true, '1234'), revision: 6 });
    const held = backend.hold('save');
    await store.getState().initialize();
    const loaded = store.getState();
    expect([loaded.isLocked, loaded.security.pinCode, loaded.isSaving]).toEqual([
      true,
      '1234',
      true,
    ]);
    expect(pinMatches('1234', loaded.security.pinCode)).toBe(true);

    await held.reached;
    held.release();
    await store.getState().waitForPendingWrites();
    const stored = backend.stored.data!.security.pinCode;
    expect(backend.saves).toHaveLength(1);
    expect(backend.stored.revision).toBe(7);
    expect(isPlainPin(stored)).toBe(false);
    expect(stored).toMatch(/^pbkdf2-sha256\$/);
    expect(pinMatches('1234', stored)).toBe(true);
    expect(pinMatches('4321', stored)).toBe(false);
    expect(store.getState().security.pinCode).toBe(stored);
    expect([store.getState().revision, store.getState().isLocked]).toEqual([7, true]);
  });

  it('commits a hash for a PIN set through updateSecurity', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().updateSecurity({ isPinEnabled: true, pinCode: '908172' });
    const committed = store.getState().security.pinCode;
    expect(committed).not.toBe('908172');
    expect(isPlainPin(committed)).toBe(false);
    expect(pinMatches('908172', committed)).toBe(true);
    expect(backend.stored.data!.security.pinCode).toBe(committed);
    // Setting a PIN never locks by itself.
    expect(store.getState().isLocked).toBe(false);
  });

  it('tells of an unreadable stored code until a new PIN is set, and keeps it stored meanwhile', async () => {
    const code = 'pbkdf2-sha256$1000001$00$00';
    const { backend, store } = setup({ data: withPin(true, code), revision: 1 });
    await store.getState().initialize();
    expect([store.getState().isLocked, store.getState().isPinUnreadable]).toEqual([false, true]);
    await store.getState().updateSecurity({ hideAmountsOnHome: true });
    expect(backend.stored.data!.security.pinCode).toBe(code);
    expect(store.getState().isPinUnreadable).toBe(true);
    await store.getState().updateSecurity({ isPinEnabled: true, pinCode: '5731' });
    expect(pinMatches('5731', store.getState().security.pinCode)).toBe(true);
    expect([store.getState().isLocked, store.getState().isPinUnreadable]).toEqual([false, false]);
  });

  it.each<[string, boolean, string, boolean]>([
    ['an empty PIN with the flag on', true, '', false],
    ['a hash with the flag off', false, 'pbkdf2-sha256$1$00$00', false],
  ])('does not lock for %s', async (_, enabled, pinCode, locked) => {
    const { backend, store } = setup({ data: withPin(enabled, pinCode), revision: 1 });
    await store.getState().initialize();
    await store.getState().waitForPendingWrites();
    expect([store.getState().isLocked, store.getState().isPinUnreadable]).toEqual([locked, false]);
    expect(backend.saves).toHaveLength(0);
  });
});

describe('waitForPendingWrites', () => {
  it('is not blocked by an operation refused before the call', async () => {
    const { store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store
      .getState()
      .addTransaction(expense(0))
      .catch(() => undefined);
    await expect(store.getState().waitForPendingWrites()).resolves.toBeUndefined();
  });

  it('rejects with the bare error of a job still queued when called', async () => {
    const { store } = setup({ data: configuredSnapshot(), revision: 1 });
    const refused = store.getState().addTransaction(expense(0));
    refused.catch(() => undefined);
    const waiting = store.getState().waitForPendingWrites();
    const error: unknown = await waiting.catch((failure: unknown) => failure);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(amountMessage);
  });

  it('waits for jobs queued while it waits', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    const held = backend.hold('save');
    void store.getState().addTransaction(expense(1));
    let done = false;
    const waiting = store
      .getState()
      .waitForPendingWrites()
      .then(() => (done = true));
    await held.reached;
    const later = store.getState().addTransaction(expense(2));
    held.release();
    await later;
    await waiting;
    expect(done).toBe(true);
    expect(store.getState().revision).toBe(3);
  });

  it('rejects for a job queued while it waits that fails', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    await store.getState().initialize();
    const held = backend.hold('save');
    void store.getState().addTransaction(expense(1));
    const waiting = store.getState().waitForPendingWrites();
    await held.reached;
    store
      .getState()
      .addTransaction(expense(-3))
      .catch(() => undefined);
    held.release();
    await expect(waiting).rejects.toThrow(amountMessage);
    expect(store.getState().revision).toBe(2);
  });

  it('rejects with the load failure until the load is tried again', async () => {
    const { backend, store } = setup({ data: configuredSnapshot(), revision: 1 });
    backend.failNext('load', 'Database lock is poisoned');
    await expect(store.getState().waitForPendingWrites()).rejects.toBe('Database lock is poisoned');
    await expect(store.getState().waitForPendingWrites()).rejects.toBe('Database lock is poisoned');
    await store.getState().initialize();
    await expect(store.getState().waitForPendingWrites()).resolves.toBeUndefined();
    expect([backend.loadCount, store.getState().isInitialized]).toEqual([2, true]);
  });
});
