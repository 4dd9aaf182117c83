import { describe, expect, it } from 'vitest';
import {
  defaultCategories,
  defaultExchangeRates,
  defaultSnapshot,
  defaultWallets,
} from './defaults';
import { buildDemoDataset } from './demoData';
import type { HouseholdSnapshot } from './model';
import { hashPin } from './pin';
import {
  loadDemoDataset,
  replaceWithBackupData,
  resetAllData,
  restoreFromBackupData,
} from './replacement';

const invalidBackupMessage =
  'ملف النسخة الاحتياطية غير مكتمل أو غير متوافق؛ لم تتغير البيانات الحالية.';

// Few iterations keep the tests quick; the stored text records its own count.
const pinHash = hashPin('2468', 1000);

type Extra = HouseholdSnapshot & Record<string, unknown>;

/** A household in use: a PIN, hidden amounts, an own category, a member, a rate, an extra key. */
function householdInUse(): Extra {
  const snapshot: Extra = { extraSetting: { kept: true }, ...defaultSnapshot() };
  snapshot.security = {
    ...snapshot.security,
    isPinEnabled: true,
    pinCode: pinHash,
    hideAmountsOnHome: true,
  };
  snapshot.familyProfile = {
    name: 'عائلة أحمد',
    primaryUser: 'أحمد',
    memberCount: 3,
    baseCurrency: 'USD',
    monthStartDay: 25,
    notes: 'ملاحظة',
    isConfigured: true,
  };
  snapshot.familyMembers.push({ id: 'mem-a', name: 'أحمد', relation: 'أب', isActive: true });
  snapshot.categories.push({
    id: 'cat-own',
    name: 'هوايات',
    icon: 'Star',
    color: '#000000',
    type: 'expense',
    subcategories: [],
  });
  snapshot.wallets[0].balance = 750;
  snapshot.exchangeRates[1] = { ...snapshot.exchangeRates[1], rateToSYP: 150, isManual: true };
  snapshot.transactions.push({
    id: 'tx-a',
    type: 'expense',
    amount: 250,
    originalCurrency: 'SYP',
    exchangeRate: 1,
    amountInBase: 250,
    categoryId: 'cat-own',
    walletId: 'wal-syp',
    date: '2026-08-02T10:00:00.000Z',
  });
  snapshot.budgets.push({
    id: 'bud-overall',
    type: 'overall',
    monthlyLimit: 1,
    currency: 'SYP',
    alertThresholdPercent: 80,
  });
  snapshot.reminders.push({
    id: 'rem-a',
    title: 'أ',
    date: '2026-08-02',
    type: 'bill',
    isRead: false,
    isSystem: false,
  });
  return snapshot;
}

/** The data of a backup of another household, without security settings. */
function backupData(): Record<string, unknown> {
  const { security: _security, ...data } = defaultSnapshot();
  data.familyProfile = {
    name: 'عائلة سعيد',
    primaryUser: 'سعيد',
    memberCount: 2,
    baseCurrency: 'SYP',
    monthStartDay: 1,
    isConfigured: false,
  };
  data.wallets[0].balance = 42;
  return { ...data, fromBackup: 1 };
}

describe('restoreFromBackupData', () => {
  it('replaces every part the backup holds, whole, and keeps the rest', () => {
    const snapshot = householdInUse();
    const before = structuredClone(snapshot);
    const data = backupData();
    restoreFromBackupData(snapshot, data);
    const { fromBackup: _marker, ...restored } = data;
    expect(snapshot).toStrictEqual({
      ...before,
      ...restored,
      fromBackup: 1,
      security: before.security,
      extraSetting: { kept: true },
    });
    expect(Object.hasOwn(snapshot.familyProfile, 'notes')).toBe(false);
    expect(Object.keys(snapshot).slice(0, 2)).toEqual(['extraSetting', 'familyProfile']);
  });

  it('replaces the security settings when the backup holds them', () => {
    const snapshot = householdInUse();
    const security = { ...defaultSnapshot().security, isPinEnabled: true, pinCode: '1234' };
    restoreFromBackupData(snapshot, { ...backupData(), security });
    expect(snapshot.security).toStrictEqual(security);
  });

  it.each<[string, (snapshot: HouseholdSnapshot, code: string) => void]>([
    [
      'a backup holding it',
      (snapshot, code) =>
        restoreFromBackupData(snapshot, {
          ...backupData(),
          security: { ...snapshot.security, isPinEnabled: true, pinCode: code },
        }),
    ],
    [
      'a backup without security over a household holding it',
      (snapshot, code) => {
        snapshot.security = { ...snapshot.security, pinCode: code };
        restoreFromBackupData(snapshot, backupData());
      },
    ],
    [
      'the demonstration data over a household holding it',
      (snapshot, code) => {
        snapshot.security = { ...snapshot.security, pinCode: code };
        loadDemoDataset(snapshot);
      },
    ],
  ])('stores a code that nothing can match as no PIN: %s', (_, replace) => {
    const snapshot = householdInUse();
    replace(snapshot, '$2b$10$N9qo8uLOickgx2ZMRZoMyeIjZAgcfl7p92ldGxad68LJZdL17lhWy');
    expect(snapshot.security).toStrictEqual({
      ...householdInUse().security,
      isPinEnabled: false,
      pinCode: '',
    });
  });

  it('keeps nothing shared with the data it was given', () => {
    const snapshot = householdInUse();
    const data = backupData();
    restoreFromBackupData(snapshot, data);
    (data.wallets as HouseholdSnapshot['wallets'])[0].balance = -1;
    expect(snapshot.wallets[0].balance).toBe(42);
  });

  it('takes a part given only under its versioned storage name', () => {
    const snapshot = householdInUse();
    const { wallets, security: _s, ...rest } = defaultSnapshot();
    wallets[0].balance = 9;
    restoreFromBackupData(snapshot, { ...rest, qelvo_wallets_v1: wallets });
    expect(snapshot.wallets).toStrictEqual(wallets);
    expect(Object.hasOwn(snapshot, 'qelvo_wallets_v1')).toBe(false);
  });

  it.each([
    ['no wallets', { ...backupData(), wallets: [] }],
    ['a profile without a name', { ...backupData(), familyProfile: { primaryUser: 'س' } }],
    [
      'a transaction without a finite amount',
      {
        ...backupData(),
        transactions: [
          {
            id: 'tx-1',
            type: 'expense',
            originalCurrency: 'SYP',
            amount: null,
            amountInBase: 1,
            exchangeRate: 1,
          },
        ],
      },
    ],
    [
      'security settings without a PIN text',
      { ...backupData(), security: { isPinEnabled: false } },
    ],
    ['a part that conflicts with its storage name', { ...backupData(), qelvo_wallets_v1: [] }],
    ['a list instead of an object', [backupData()]],
    ['nothing', null],
  ])('refuses data with %s and changes nothing', (_label, data) => {
    const snapshot = householdInUse();
    const before = structuredClone(snapshot);
    expect(() => replaceWithBackupData(snapshot, data)).toThrow(new Error(invalidBackupMessage));
    expect(snapshot).toStrictEqual(before);
  });
});

describe('loadDemoDataset', () => {
  const now = new Date(2026, 8, 10, 9);

  it('replaces the household by the demonstration data, categories and profile included', () => {
    const snapshot = householdInUse();
    loadDemoDataset(snapshot, now);
    const { security: _s, extraSetting: _e, ...rest } = snapshot;
    expect(rest).toStrictEqual(buildDemoDataset(now));
    expect(snapshot.categories).toEqual(defaultCategories);
    expect(snapshot.transactions).toHaveLength(17);
    expect(snapshot.wallets.map((w) => w.balance)).toEqual([20300, 105, 900]);
  });

  it('keeps the PIN, the hidden amounts and any extra key', () => {
    const snapshot = householdInUse();
    const before = structuredClone(snapshot);
    loadDemoDataset(snapshot, now);
    expect(snapshot.security).toStrictEqual(before.security);
    expect(snapshot.extraSetting).toStrictEqual({ kept: true });
  });
});

describe('resetAllData', () => {
  it('empties the work data and restores the default wallets and rates', () => {
    const snapshot = householdInUse();
    const before = structuredClone(snapshot);
    resetAllData(snapshot);
    expect(snapshot).toStrictEqual({
      ...before,
      familyProfile: {
        name: '',
        primaryUser: '',
        memberCount: 1,
        baseCurrency: 'USD',
        monthStartDay: 25,
        notes: '',
        isConfigured: false,
      },
      familyMembers: [],
      wallets: defaultWallets,
      exchangeRates: defaultExchangeRates,
      transactions: [],
      recurringExpenses: [],
      annualExpenses: [],
      budgets: [],
      debtsPayable: [],
      receivables: [],
      associations: [],
      reminders: [],
    });
    expect(snapshot.categories.map((c) => c.id)).toContain('cat-own');
    expect(snapshot.security.pinCode).toBe(pinHash);
    expect(Object.isFrozen(snapshot.wallets[0])).toBe(false);
  });
});
