import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from './defaults';
import {
  addCategory,
  addFamilyMember,
  addTransaction,
  addWallet,
  deleteFamilyMember,
  deleteTransaction,
  deleteWallet,
  saveBudget,
  transferBetweenWallets,
  updateExchangeRate,
  updateFamilyMember,
  updateFamilyProfile,
  updateSecurity,
  updateTransaction,
  updateWallet,
  zeroCreditTransferMessage,
} from './ledger';
import type { Budget, HouseholdSnapshot, Transaction } from './model';
import type { TransactionDraft } from './posting';

const linkedMessage =
  'هذه الحركة مرتبطة بسجل مالي. عدّلها أو ألغِ دفعتها من قسمها الأصلي (الالتزامات أو الديون أو الجمعيات)، وليس من سجل العمليات.';
const transferMessage =
  'حركات التحويل بين المحافظ لا تُعدَّل ولا تُحذف من سجل العمليات لأنها غيّرت رصيد محفظتين معًا. أنشئ تحويلًا جديدًا بالمبلغ الصحيح، وصحّح رصيد المحفظة من شاشة المحافظ إن لزم.';
const ordinaryRowMessage =
  'لا يُسجَّل في سجل العمليات إلا دخل أو مصروف عادي؛ التحويلات تتم من شاشة المحافظ، ودفعات الالتزامات والديون والجمعيات من أقسامها.';
const walletCurrencyChangedMessage =
  'عملة المحفظة تغيّرت بعد تسجيل هذه الحركة؛ لا يمكن عكس أثرها على الرصيد بأمان. أعد المحفظة إلى عملة الحركة أو صحّح رصيدها من شاشة المحافظ.';
const amountMessage = 'يجب أن يكون المبلغ رقمًا صالحًا أكبر من صفر.';
const walletMessage = 'المحفظة المحددة غير موجودة. اختر محفظة موجودة للسداد.';
const currencyMessage = 'عملة المحفظة لا تطابق عملة المبلغ. اختر محفظة بالعملة نفسها.';
const rateMessage = 'سعر الصرف غير صالح؛ يجب أن يكون رقمًا أكبر من صفر.';

const now = '2026-08-01T09:30:00.000Z';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(now));
});

afterEach(() => {
  vi.useRealTimers();
});

function expense(fields: Partial<TransactionDraft> = {}): TransactionDraft {
  return {
    type: 'expense',
    amount: 500,
    originalCurrency: 'SYP',
    categoryId: 'cat-home',
    walletId: 'wal-syp',
    date: '2026-07-30T10:00:00.000Z',
    ...fields,
  };
}

function stored(fields: Partial<Transaction> & Pick<Transaction, 'id'>): Transaction {
  return { ...expense(), exchangeRate: 1, amountInBase: 500, ...fields } as Transaction;
}

/** Two SYP wallets, A and B, with an expense of 500 on A between two other rows. */
function ledgerFixture(): HouseholdSnapshot {
  const snapshot = defaultSnapshot();
  snapshot.wallets.push({
    id: 'wal-b',
    name: 'ب',
    currency: 'SYP',
    balance: 1000,
    icon: 'Banknote',
  });
  snapshot.wallets[0].balance = 2000;
  snapshot.transactions = [
    stored({ id: 'tx-first', amount: 1, amountInBase: 1 }),
    stored({ id: 'tx-edit', memberId: 'mem-1', payeeOrSource: 'السوق' }),
    stored({ id: 'tx-last', type: 'income', amount: 2, amountInBase: 2 }),
  ];
  return snapshot;
}

function balances(snapshot: HouseholdSnapshot): Record<string, number> {
  return Object.fromEntries(snapshot.wallets.map((w) => [w.id, w.balance]));
}

describe('addTransaction', () => {
  it('posts an income of 100 USD at the table rate and raises the USD wallet', () => {
    const snapshot = defaultSnapshot();
    addTransaction(
      snapshot,
      expense({
        type: 'income',
        amount: 100,
        originalCurrency: 'USD',
        walletId: 'wal-usd',
        categoryId: 'cat-inc-salary',
      }),
    );
    expect(snapshot.transactions[0]).toMatchObject({ exchangeRate: 130, amountInBase: 13000 });
    expect(balances(snapshot)).toEqual({ 'wal-syp': 0, 'wal-usd': 100, 'wal-try': 0 });
  });

  it.each<[string, Partial<TransactionDraft>, string]>([
    ['a transfer row', { type: 'transfer' }, ordinaryRowMessage],
    ['a row with refType', { refType: 'annual', refId: 'ann-1' }, ordinaryRowMessage],
    ['a row with refId alone', { refId: 'ann-1' }, ordinaryRowMessage],
    ['a row with a cycle date', { obligationDueDate: '2026-08-01' }, ordinaryRowMessage],
    [
      'a row with a previous payment date',
      { obligationPreviousLastPaidDate: '2026-07-01' },
      ordinaryRowMessage,
    ],
    ['an amount of 0', { amount: 0 }, amountMessage],
    ['a wallet in another currency', { walletId: 'wal-usd' }, currencyMessage],
    ['TRY with no table rate', { originalCurrency: 'TRY', walletId: 'wal-try' }, rateMessage],
  ])('refuses %s and changes nothing', (_label, fields, message) => {
    const snapshot = defaultSnapshot();
    snapshot.exchangeRates = snapshot.exchangeRates.filter((r) => r.code !== 'TRY');
    const before = structuredClone(snapshot);
    expect(() => addTransaction(snapshot, expense(fields))).toThrow(new Error(message));
    expect(snapshot).toStrictEqual(before);
  });
});

describe('updateTransaction', () => {
  it('moves a 500 expense on A to a 700 expense on B in place, under the same id', () => {
    const snapshot = ledgerFixture();
    updateTransaction(snapshot, 'tx-edit', expense({ amount: 700, walletId: 'wal-b' }));
    expect(balances(snapshot)).toMatchObject({ 'wal-syp': 2500, 'wal-b': 300 });
    expect(snapshot.transactions.map((t) => t.id)).toEqual(['tx-first', 'tx-edit', 'tx-last']);
    expect(snapshot.transactions[1]).toStrictEqual({
      id: 'tx-edit',
      ...expense({ amount: 700, walletId: 'wal-b' }),
      exchangeRate: 1,
      amountInBase: 700,
    });
  });

  it('turns an expense into an income on the same wallet', () => {
    const snapshot = ledgerFixture();
    updateTransaction(snapshot, 'tx-edit', expense({ type: 'income', amount: 300 }));
    expect(balances(snapshot)['wal-syp']).toBe(2800);
  });

  it('drops fields the new transaction lacks', () => {
    const snapshot = ledgerFixture();
    updateTransaction(snapshot, 'tx-edit', expense());
    expect(snapshot.transactions[1]).not.toHaveProperty('memberId');
    expect(snapshot.transactions[1]).not.toHaveProperty('payeeOrSource');
  });

  it('applies only the new effect when the old wallet is gone', () => {
    const snapshot = ledgerFixture();
    snapshot.transactions[1].walletId = 'wal-gone';
    updateTransaction(snapshot, 'tx-edit', expense({ amount: 100, walletId: 'wal-b' }));
    expect(balances(snapshot)).toMatchObject({ 'wal-syp': 2000, 'wal-b': 900 });
  });

  it('changes nothing for an unknown id', () => {
    const snapshot = ledgerFixture();
    updateTransaction(snapshot, 'tx-none', expense({ amount: 0 }));
    expect(snapshot).toStrictEqual(ledgerFixture());
  });

  it.each<[string, Partial<Transaction>, Partial<TransactionDraft>, string]>([
    [
      'a stored linked transfer: the link message wins',
      { type: 'transfer', refType: 'debt' },
      {},
      linkedMessage,
    ],
    [
      'a new linked row before the stored transfer',
      { type: 'transfer' },
      { refType: 'debt' },
      linkedMessage,
    ],
    ['a stored transfer', { type: 'transfer' }, { type: 'transfer' }, transferMessage],
    ['a new transfer row', {}, { type: 'transfer' }, ordinaryRowMessage],
    [
      'a new row carrying a cycle date',
      {},
      { obligationDueDate: '2026-08-01' },
      ordinaryRowMessage,
    ],
    [
      'a new row carrying a link id before the wallet currency',
      { originalCurrency: 'USD' },
      { refId: 'rec-1' },
      ordinaryRowMessage,
    ],
    [
      'a stored row whose wallet changed currency',
      { originalCurrency: 'USD' },
      {},
      walletCurrencyChangedMessage,
    ],
    ['a new row on a missing wallet', {}, { walletId: 'wal-none', amount: 5 }, walletMessage],
    ['a new amount of 0 before its wallet', {}, { walletId: 'wal-none', amount: 0 }, amountMessage],
  ])('refuses %s and changes nothing', (_label, storedFields, newFields, message) => {
    const snapshot = ledgerFixture();
    Object.assign(snapshot.transactions[1], storedFields);
    const before = structuredClone(snapshot);
    expect(() => updateTransaction(snapshot, 'tx-edit', expense(newFields))).toThrow(
      new Error(message),
    );
    expect(snapshot).toStrictEqual(before);
  });
});

describe('deleteTransaction', () => {
  it.each([
    ['an expense gives its amount back', {}, 2500],
    ['an income takes its amount away', { type: 'income' as const }, 1500],
  ])('%s and the row goes', (_label, fields, balance) => {
    const snapshot = ledgerFixture();
    Object.assign(snapshot.transactions[1], fields);
    deleteTransaction(snapshot, 'tx-edit');
    expect(balances(snapshot)['wal-syp']).toBe(balance);
    expect(snapshot.transactions.map((t) => t.id)).toEqual(['tx-first', 'tx-last']);
  });

  it('removes a row whose wallet is gone without touching any balance', () => {
    const snapshot = ledgerFixture();
    snapshot.transactions[1].walletId = 'wal-gone';
    deleteTransaction(snapshot, 'tx-edit');
    expect(balances(snapshot)).toMatchObject({ 'wal-syp': 2000, 'wal-b': 1000 });
    expect(snapshot.transactions).toHaveLength(2);
  });

  it.each<[string, Partial<Transaction>, string]>([
    [
      'a linked row, even a linked transfer',
      { refType: 'recurring', type: 'transfer' },
      linkedMessage,
    ],
    ['a transfer', { type: 'transfer' }, transferMessage],
    [
      'a row whose wallet changed currency',
      { originalCurrency: 'TRY' },
      walletCurrencyChangedMessage,
    ],
  ])('refuses %s and changes nothing', (_label, fields, message) => {
    const snapshot = ledgerFixture();
    Object.assign(snapshot.transactions[1], fields);
    const before = structuredClone(snapshot);
    expect(() => deleteTransaction(snapshot, 'tx-edit')).toThrow(new Error(message));
    expect(snapshot).toStrictEqual(before);
  });

  it('changes nothing for an unknown id', () => {
    const snapshot = ledgerFixture();
    deleteTransaction(snapshot, 'tx-none');
    expect(snapshot).toStrictEqual(ledgerFixture());
  });
});

describe('transferBetweenWallets', () => {
  it('moves 100 USD to a TRY wallet, crediting 4642.86, with one row on the source', () => {
    const snapshot = defaultSnapshot();
    transferBetweenWallets(snapshot, 'wal-usd', 'wal-try', 100, 130);
    expect(balances(snapshot)).toEqual({ 'wal-syp': 0, 'wal-usd': -100, 'wal-try': 4642.86 });
    expect(snapshot.transactions).toHaveLength(1);
    expect(snapshot.transactions[0]).toStrictEqual({
      id: snapshot.transactions[0].id,
      type: 'transfer',
      amount: 100,
      originalCurrency: 'USD',
      categoryId: 'cat-other',
      walletId: 'wal-usd',
      date: now,
      notes: 'تحويل بين المحافظ: من محفظة الطوارئ ($ دولار) إلى محفظة الليرة التركية (₺)',
      exchangeRate: 130,
      amountInBase: 13000,
    });
  });

  it('rounds the credit to whole pounds and takes the note given', () => {
    const snapshot = defaultSnapshot();
    transferBetweenWallets(snapshot, 'wal-try', 'wal-syp', 1, 2.8, 'مصروف الأسبوع');
    expect(balances(snapshot)).toMatchObject({ 'wal-try': -1, 'wal-syp': 3 });
    expect(snapshot.transactions[0].notes).toBe(
      'مصروف الأسبوع: من محفظة الليرة التركية (₺) إلى صندوق البيت (ليرة سورية)',
    );
  });

  it('converts at the table rates and posts at the table rate when no rate is given', () => {
    const snapshot = defaultSnapshot();
    snapshot.exchangeRates[1].rateToSYP = 150;
    transferBetweenWallets(snapshot, 'wal-usd', 'wal-syp', 10);
    expect(balances(snapshot)).toMatchObject({ 'wal-usd': -10, 'wal-syp': 1500 });
    expect(snapshot.transactions[0]).toMatchObject({ exchangeRate: 150, amountInBase: 1500 });
  });

  it.each<[string, string, string, number, number | undefined, string]>([
    [
      'a missing source',
      'wal-none',
      'wal-syp',
      10,
      undefined,
      'محفظة المصدر أو الوجهة غير موجودة. اختر محفظتين موجودتين للتحويل.',
    ],
    [
      'a missing target',
      'wal-syp',
      'wal-none',
      10,
      undefined,
      'محفظة المصدر أو الوجهة غير موجودة. اختر محفظتين موجودتين للتحويل.',
    ],
    [
      'the same wallet, before the amount',
      'wal-syp',
      'wal-syp',
      0,
      undefined,
      'محفظة المصدر والوجهة واحدة. اختر محفظتين مختلفتين للتحويل.',
    ],
    ['an amount of 0', 'wal-syp', 'wal-usd', 0, undefined, amountMessage],
    ['a rate of 0', 'wal-usd', 'wal-syp', 10, 0, rateMessage],
  ])('refuses %s', (_label, source, target, amount, rate, message) => {
    const snapshot = defaultSnapshot();
    expect(() => transferBetweenWallets(snapshot, source, target, amount, rate)).toThrow(
      new Error(message),
    );
  });
});

describe('a transfer that credits nothing', () => {
  it.each<[string, string, string, number, (s: HouseholdSnapshot) => void]>([
    [
      '0.6 SYP to dollars at 13,000',
      'wal-syp',
      'wal-usd',
      0.6,
      (s) => (s.exchangeRates[1].rateToSYP = 13000),
    ],
    ['0.1 lira to pounds at 2.8', 'wal-try', 'wal-syp', 0.1, () => undefined],
    [
      'dollars to lira at a table rate of 0',
      'wal-usd',
      'wal-try',
      10,
      (s) => (s.exchangeRates[2].rateToSYP = 0),
    ],
  ])('refuses %s and changes nothing', (_label, source, target, amount, prepare) => {
    const snapshot = defaultSnapshot();
    prepare(snapshot);
    const before = structuredClone(snapshot);
    expect(() => transferBetweenWallets(snapshot, source, target, amount, 1)).toThrow(
      new Error(zeroCreditTransferMessage),
    );
    expect(snapshot).toStrictEqual(before);
  });

  it('lets through the smallest amount that still credits a unit', () => {
    const snapshot = defaultSnapshot();
    transferBetweenWallets(snapshot, 'wal-try', 'wal-syp', 0.18, 2.8);
    expect(balances(snapshot)).toMatchObject({ 'wal-try': -0.18, 'wal-syp': 1 });
  });
});

describe('updateExchangeRate', () => {
  it('sets the rate, keeps stored transactions and puts a reminder at the front', () => {
    const snapshot = ledgerFixture();
    snapshot.reminders.push({
      id: 'rem-old',
      title: 'قديم',
      date: now,
      type: 'bill',
      isRead: true,
      isSystem: false,
    });
    const transactionsBefore = structuredClone(snapshot.transactions);
    updateExchangeRate(snapshot, 'USD', 150);
    expect(snapshot.exchangeRates[1]).toStrictEqual({
      id: 'rate-usd',
      code: 'USD',
      rateToSYP: 150,
      buyRate: 150,
      sellRate: 150,
      updatedAt: now,
      source: 'إدخال يدوي',
      isManual: true,
    });
    expect(snapshot.exchangeRates[0].rateToSYP).toBe(1);
    expect(snapshot.transactions).toStrictEqual(transactionsBefore);
    expect(snapshot.reminders).toHaveLength(2);
    expect(snapshot.reminders[0]).toStrictEqual({
      id: snapshot.reminders[0].id,
      title: 'تم تحديث سعر صرف USD إلى 150 ل.س',
      date: now,
      type: 'exchange',
      isRead: false,
      isSystem: true,
    });
    expect(snapshot.reminders[0].id).toMatch(/^rem-/);
  });

  it('takes separate buy and sell rates and a source, and writes the rate in its shortest form', () => {
    const snapshot = defaultSnapshot();
    updateExchangeRate(snapshot, 'TRY', 2.8, 2.75, 2.85, 'إدخال يدوي من المستخدم');
    expect(snapshot.exchangeRates[2]).toMatchObject({
      rateToSYP: 2.8,
      buyRate: 2.75,
      sellRate: 2.85,
      source: 'إدخال يدوي من المستخدم',
    });
    expect(snapshot.reminders[0].title).toBe('تم تحديث سعر صرف TRY إلى 2.8 ل.س');
  });

  it.each([
    [0, undefined, undefined],
    [130, Number.NaN, undefined],
    [130, undefined, -1],
    [Number.POSITIVE_INFINITY, 130, 130],
  ])('refuses rate %s, buy %s, sell %s and changes nothing', (rate, buy, sell) => {
    const snapshot = defaultSnapshot();
    expect(() => updateExchangeRate(snapshot, 'USD', rate, buy, sell)).toThrow(
      new Error('يجب أن تكون أسعار الصرف أرقامًا صالحة أكبر من صفر.'),
    );
    expect(snapshot).toStrictEqual(defaultSnapshot());
  });
});

describe('family profile and members', () => {
  it('copies the patch onto the profile', () => {
    const snapshot = defaultSnapshot();
    updateFamilyProfile(snapshot, { name: 'عائلة', isConfigured: true, monthStartDay: 25 });
    expect(snapshot.familyProfile).toStrictEqual({
      ...defaultSnapshot().familyProfile,
      name: 'عائلة',
      isConfigured: true,
      monthStartDay: 25,
    });
  });

  it('appends a member under a new id and merges a patch in place', () => {
    const snapshot = defaultSnapshot();
    addFamilyMember(snapshot, { id: 'mem-mine', name: 'أ', relation: 'أب', isActive: true });
    addFamilyMember(snapshot, { name: 'ب', relation: 'أم', isActive: true });
    expect(snapshot.familyMembers.map((m) => m.name)).toEqual(['أ', 'ب']);
    expect(snapshot.familyMembers[0].id).toMatch(/^mem-[0-9a-f]{8}-/);
    const id = snapshot.familyMembers[0].id;
    updateFamilyMember(snapshot, id, { isActive: false, notes: 'مسافر' });
    updateFamilyMember(snapshot, 'mem-none', { name: 'لا أحد' });
    expect(snapshot.familyMembers[0]).toStrictEqual({
      id,
      name: 'أ',
      relation: 'أب',
      isActive: false,
      notes: 'مسافر',
    });
    expect(snapshot.familyMembers).toHaveLength(2);
  });

  it('deletes a member with its member budgets only, keeping its transactions', () => {
    const snapshot = ledgerFixture();
    snapshot.familyMembers = [
      { id: 'mem-1', name: 'أ', relation: 'أب', isActive: true },
      { id: 'mem-2', name: 'ب', relation: 'أم', isActive: true },
    ];
    const budget = (id: string, type: Budget['type'], targetId?: string): Budget => ({
      id,
      type,
      ...(targetId ? { targetId } : {}),
      monthlyLimit: 100,
      currency: 'SYP',
      alertThresholdPercent: 80,
    });
    snapshot.budgets = [
      budget('bud-overall', 'overall'),
      budget('bud-m1', 'member', 'mem-1'),
      budget('bud-c', 'category', 'mem-1'),
      budget('bud-m2', 'member', 'mem-2'),
      budget('bud-m1b', 'member', 'mem-1'),
    ];
    deleteFamilyMember(snapshot, 'mem-1');
    expect(snapshot.familyMembers.map((m) => m.id)).toEqual(['mem-2']);
    expect(snapshot.budgets.map((b) => b.id)).toEqual(['bud-overall', 'bud-c', 'bud-m2']);
    expect(snapshot.transactions[1].memberId).toBe('mem-1');
  });
});

describe('wallets and categories', () => {
  it('appends a wallet with its opening balance and no transaction', () => {
    const snapshot = defaultSnapshot();
    addWallet(snapshot, { name: 'جيب', currency: 'USD', balance: 40, icon: 'DollarSign' });
    expect(snapshot.wallets).toHaveLength(4);
    expect(snapshot.wallets[3]).toMatchObject({ name: 'جيب', balance: 40 });
    expect(snapshot.wallets[3].id).toMatch(/^wal-[0-9a-f]{8}-/);
    expect(snapshot.transactions).toEqual([]);
  });

  it('merges a patch in place and leaves transactions alone', () => {
    const snapshot = ledgerFixture();
    const transactionsBefore = structuredClone(snapshot.transactions);
    updateWallet(snapshot, 'wal-syp', { currency: 'USD', icon: 'DollarSign' });
    updateWallet(snapshot, 'wal-none', { balance: 1 });
    expect(snapshot.wallets[0]).toStrictEqual({
      ...defaultSnapshot().wallets[0],
      balance: 2000,
      currency: 'USD',
      icon: 'DollarSign',
    });
    expect(snapshot.transactions).toStrictEqual(transactionsBefore);
  });

  it('deletes only the wallet', () => {
    const snapshot = ledgerFixture();
    deleteWallet(snapshot, 'wal-syp');
    expect(snapshot.wallets.map((w) => w.id)).toEqual(['wal-usd', 'wal-try', 'wal-b']);
    expect(snapshot.transactions).toHaveLength(3);
  });

  it('appends a category under a new id', () => {
    const snapshot = defaultSnapshot();
    addCategory(snapshot, {
      id: 'cat-home',
      name: 'هدايا',
      icon: 'Gift',
      color: '#000000',
      type: 'expense',
      subcategories: [],
    });
    expect(snapshot.categories).toHaveLength(12);
    expect(snapshot.categories[11].id).toMatch(/^cat-[0-9a-f]{8}-/);
    expect(snapshot.categories.filter((c) => c.id === 'cat-home')).toHaveLength(1);
  });
});

describe('saveBudget', () => {
  function budgetsFixture(): HouseholdSnapshot {
    const snapshot = defaultSnapshot();
    snapshot.budgets = [
      {
        id: 'bud-home',
        type: 'category',
        targetId: 'cat-home',
        monthlyLimit: 6000,
        currency: 'SYP',
        alertThresholdPercent: 80,
      },
      {
        id: 'demo-budget-all',
        type: 'overall',
        monthlyLimit: 50000,
        currency: 'SYP',
        alertThresholdPercent: 80,
      },
    ];
    return snapshot;
  }

  it('replaces an overall budget kept under another id, keeping that id and place', () => {
    const snapshot = budgetsFixture();
    saveBudget(snapshot, {
      id: 'bud-overall',
      type: 'overall',
      monthlyLimit: 70000,
      currency: 'USD',
      alertThresholdPercent: 80,
    });
    expect(snapshot.budgets).toHaveLength(2);
    expect(snapshot.budgets[1]).toStrictEqual({
      id: 'demo-budget-all',
      type: 'overall',
      monthlyLimit: 70000,
      currency: 'USD',
      alertThresholdPercent: 80,
    });
  });

  it.each([
    ['the first one’s id', 'bud-first'],
    ['the second one’s id', 'bud-second'],
    ['a new id', 'bud-overall'],
  ])('saves into the first of two overall budgets when given %s', (_label, id) => {
    const snapshot = budgetsFixture();
    const first = { ...snapshot.budgets[1], id: 'bud-first' };
    const second = { ...snapshot.budgets[1], id: 'bud-second', monthlyLimit: 9 };
    snapshot.budgets = [snapshot.budgets[0], first, second];
    saveBudget(snapshot, {
      id,
      type: 'overall',
      monthlyLimit: 70000,
      currency: 'USD',
      alertThresholdPercent: 80,
    });
    expect(snapshot.budgets.map((b) => [b.id, b.monthlyLimit, b.currency])).toEqual([
      ['bud-home', 6000, 'SYP'],
      ['bud-first', 70000, 'USD'],
      ['bud-second', 9, 'SYP'],
    ]);
  });

  it('replaces a budget with the same id as a whole', () => {
    const snapshot = budgetsFixture();
    saveBudget(snapshot, {
      id: 'bud-home',
      type: 'category',
      monthlyLimit: 9000,
      currency: 'SYP',
      alertThresholdPercent: 90,
    });
    expect(snapshot.budgets[0]).toStrictEqual({
      id: 'bud-home',
      type: 'category',
      monthlyLimit: 9000,
      currency: 'SYP',
      alertThresholdPercent: 90,
    });
  });

  it('appends a new budget, the first overall one under its own id', () => {
    const snapshot = defaultSnapshot();
    saveBudget(snapshot, {
      id: 'bud-overall',
      type: 'overall',
      monthlyLimit: 1,
      currency: 'SYP',
      alertThresholdPercent: 80,
    });
    saveBudget(snapshot, {
      id: 'bud-overall',
      type: 'overall',
      monthlyLimit: 2,
      currency: 'SYP',
      alertThresholdPercent: 80,
    });
    saveBudget(snapshot, {
      id: 'bud-m',
      type: 'member',
      targetId: 'mem-1',
      monthlyLimit: 3,
      currency: 'SYP',
      alertThresholdPercent: 80,
    });
    expect(snapshot.budgets.map((b) => [b.id, b.monthlyLimit])).toEqual([
      ['bud-overall', 2],
      ['bud-m', 3],
    ]);
  });
});

describe('updateSecurity', () => {
  it('copies the patch onto the security settings', () => {
    const snapshot = defaultSnapshot();
    updateSecurity(snapshot, { hideAmountsOnHome: true });
    expect(snapshot.security).toStrictEqual({
      ...defaultSnapshot().security,
      hideAmountsOnHome: true,
    });
  });
});
