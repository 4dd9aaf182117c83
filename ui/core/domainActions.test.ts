// Every operation through the state container, whose working copy shares the committed records
// (frozen) instead of copying them, saves exactly what the operation makes of a full, unfrozen
// copy of the same data, or refuses with the same message.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  domainActionNames,
  domainActions,
  type DomainActionArgs,
  type DomainActionName,
} from './domainActions';
import { createHouseholdStore } from './householdStore';
import type { HouseholdSnapshot } from './model';
import { memoryStore } from './testing/memoryStore';

const fixtures = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures');
const demo = JSON.parse(
  readFileSync(resolve(fixtures, 'demo-snapshot.json'), 'utf8'),
) as HouseholdSnapshot;
const minimal = JSON.parse(readFileSync(resolve(fixtures, 'snapshot-minimal.json'), 'utf8'));

const expense = {
  type: 'expense',
  amount: 700,
  originalCurrency: 'SYP',
  categoryId: 'cat-home',
  walletId: 'wal-syp',
  date: '2026-09-10T08:00:00.000Z',
} as const;

// One call of each operation on the demonstration data, each meant to succeed.
const calls: { [K in DomainActionName]: DomainActionArgs<K> } = {
  addTransaction: [expense],
  updateTransaction: ['demo-tx-17', { ...expense, amount: 650 }],
  deleteTransaction: ['demo-tx-16'],
  transferBetweenWallets: ['wal-usd', 'wal-syp', 10],
  updateExchangeRate: ['USD', 131],
  updateFamilyProfile: [{ name: 'عائلة سامر' }],
  addFamilyMember: [{ name: 'رامي', relation: 'ابن', isActive: true }],
  updateFamilyMember: ['mem-2', { relation: 'الأم' }],
  deleteFamilyMember: ['mem-4'],
  addWallet: [{ name: 'محفظة ثانية', currency: 'USD', balance: 0, icon: 'Wallet' }],
  updateWallet: ['wal-try', { name: 'الليرة التركية' }],
  deleteWallet: ['wal-try'],
  addCategory: [
    { name: 'هدايا', icon: 'Gift', color: '#ec4899', type: 'expense', subcategories: [] },
  ],
  addRecurringExpense: [
    {
      title: 'فاتورة الماء',
      categoryId: 'cat-home',
      expectedAmount: 500,
      currency: 'SYP',
      frequency: 'monthly',
      dueDate: '2026-09-25',
      alertDaysBefore: 2,
      isFixed: true,
    },
  ],
  updateRecurringExpense: ['demo-rec-mobile', { expectedAmount: 700 }],
  deleteRecurringExpense: ['demo-rec-mobile'],
  payRecurringExpense: ['demo-rec-mobile', 'wal-syp'],
  startNextRecurringCycle: ['demo-rec-generator'],
  addAnnualExpense: [
    {
      title: 'رسوم التسجيل',
      categoryId: 'cat-education',
      totalAmount: 1000,
      currency: 'SYP',
      targetDate: '2026-12-01',
    },
  ],
  updateAnnualExpense: ['demo-annual-winter', { totalAmount: 16000 }],
  deleteAnnualExpense: ['demo-annual-school'],
  payAnnualExpense: ['demo-annual-winter', 1000, 'wal-syp'],
  undoObligationPayment: ['tx-00000000-0000-4000-8000-000000000001'],
  saveBudget: [
    {
      id: 'demo-budget-home',
      type: 'category',
      targetId: 'cat-home',
      monthlyLimit: 7000,
      currency: 'SYP',
      alertThresholdPercent: 80,
    },
  ],
  addDebtPayable: [
    {
      creditorName: 'الجار',
      originalAmount: 300,
      currency: 'SYP',
      startDate: '2026-09-10',
      dueDate: '2026-10-10',
    },
  ],
  payDebt: ['demo-debt-grocery', 500, 'wal-syp'],
  addReceivable: [
    {
      debtorName: 'صديق',
      originalAmount: 20,
      currency: 'USD',
      startDate: '2026-09-10',
      expectedCollectionDate: '2026-10-01',
    },
  ],
  collectReceivable: ['demo-receivable-usd', 10, 'wal-usd'],
  addAssociation: [
    {
      title: 'جمعية العمل',
      payoutTurnAmount: 500,
      currency: 'SYP',
      frequency: 'weekly',
      totalInstallments: 5,
      startDate: '2026-09-10',
      myTurnOrder: 3,
      expectedPayoutDate: '2026-09-24',
    },
  ],
  payAssociationInstallment: ['demo-association', 'wal-syp'],
  receiveAssociationPayout: ['demo-association', 'wal-syp'],
  addReminder: [{ title: 'موعد الطبيب', date: '2026-09-30', type: 'bill', isSystem: false }],
  markReminderAsRead: ['demo-reminder-debt'],
  updateSecurity: [{ hideAmountsOnHome: true }],
  restoreFromBackupData: [minimal],
  loadDemoDataset: [],
  resetAllData: [],
};

// The data an operation starts from, where the demonstration data lacks what it needs: its
// historic payments cannot be undone, so a bill is paid first.
function startingData(name: DomainActionName): HouseholdSnapshot {
  const data = structuredClone(demo);
  if (name === 'undoObligationPayment') {
    domainActions.payRecurringExpense(data, 'demo-rec-mobile', 'wal-syp');
  }
  idCount = 0;
  return data;
}

// Ids and clock the same on both sides of a comparison.
let idCount = 0;
beforeEach(() => {
  idCount = 0;
  vi.spyOn(globalThis.crypto, 'randomUUID').mockImplementation(() => {
    idCount += 1;
    return `00000000-0000-4000-8000-${String(idCount).padStart(12, '0')}`;
  });
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-09-10T09:00:00.000Z'));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

type Outcome = { saved: unknown } | { refused: string };

function direct(name: DomainActionName, args: readonly unknown[]): Outcome {
  const copy = startingData(name);
  try {
    (domainActions[name] as (s: HouseholdSnapshot, ...a: unknown[]) => void)(copy, ...args);
    return { saved: JSON.parse(JSON.stringify(copy)) };
  } catch (error) {
    return { refused: (error as Error).message };
  }
}

async function throughContainer(
  name: DomainActionName,
  args: readonly unknown[],
): Promise<Outcome> {
  const backend = memoryStore({ data: startingData(name), revision: 3 });
  const store = createHouseholdStore(() => backend);
  await store.getState().initialize();
  const member = store.getState()[name] as (...a: unknown[]) => Promise<void>;
  try {
    await member(...args);
    return { saved: backend.stored.data };
  } catch (error) {
    return { refused: (error as Error).message };
  }
}

describe('every operation on the shared working copy', () => {
  it('covers all operations', () => {
    expect(Object.keys(calls)).toEqual([...domainActionNames]);
  });

  for (const name of domainActionNames) {
    it(`${name} saves what it makes of a full copy`, async () => {
      const expected = direct(name, calls[name]);
      expect(expected).toHaveProperty('saved');
      expect(await throughContainer(name, calls[name])).toEqual(expected);
    });
  }
});
