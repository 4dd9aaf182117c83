import { describe, expect, it } from 'vitest';
import { defaultSnapshot } from './defaults';
import type { HouseholdSnapshot } from './model';
import {
  assertNotLinked,
  assertNotTransfer,
  assertPositiveAmount,
  postTransaction,
  pushReminder,
  resolvePosting,
  type TransactionDraft,
} from './posting';

const amountMessage = 'يجب أن يكون المبلغ رقمًا صالحًا أكبر من صفر.';
const walletMessage = 'المحفظة المحددة غير موجودة. اختر محفظة موجودة للسداد.';
const currencyMessage = 'عملة المحفظة لا تطابق عملة المبلغ. اختر محفظة بالعملة نفسها.';
const rateMessage = 'سعر الصرف غير صالح؛ يجب أن يكون رقمًا أكبر من صفر.';
const rangeMessage = 'المبلغ أو رصيد المحفظة خارج النطاق الحسابي المسموح.';

function draft(fields: Partial<TransactionDraft> = {}): TransactionDraft {
  return {
    type: 'income',
    amount: 100,
    originalCurrency: 'USD',
    categoryId: 'cat-inc-salary',
    walletId: 'wal-usd',
    date: '2026-08-01T09:30:00.000Z',
    ...fields,
  };
}

describe('assertPositiveAmount', () => {
  it.each([0, -1, Number.NaN, Number.POSITIVE_INFINITY, '5', null, undefined])(
    'refuses %j',
    (amount) => {
      expect(() => assertPositiveAmount(amount)).toThrow(new Error(amountMessage));
    },
  );

  it('accepts a finite number above 0', () => {
    expect(() => assertPositiveAmount(0.01)).not.toThrow();
  });
});

describe('resolvePosting', () => {
  // Each case holds the named fault and every later one, so the order is what is tested.
  it.each<[string, Partial<TransactionDraft>, (s: HouseholdSnapshot) => void, string]>([
    ['the amount before the wallet', { amount: 0, walletId: 'wal-none' }, () => {}, amountMessage],
    [
      'the wallet before the rate',
      { walletId: 'wal-none', exchangeRate: 0 },
      () => {},
      walletMessage,
    ],
    [
      'the currency before the rate',
      { originalCurrency: 'TRY', exchangeRate: 0 },
      () => {},
      currencyMessage,
    ],
    [
      'the rate before the range',
      { amount: Number.MAX_VALUE, exchangeRate: Number.NaN },
      (s) => {
        s.wallets[1].balance = -Number.MAX_VALUE;
      },
      rateMessage,
    ],
    [
      'the range of the SYP amount',
      { amount: Number.MAX_VALUE, exchangeRate: 130 },
      () => {},
      rangeMessage,
    ],
    [
      'the range of the balance',
      { amount: Number.MAX_VALUE, originalCurrency: 'SYP', walletId: 'wal-syp' },
      (s) => {
        s.wallets[0].balance = -Number.MAX_VALUE;
      },
      rangeMessage,
    ],
    ['a rate that is not a number', { exchangeRate: Number.NaN }, () => {}, rateMessage],
    ['a negative rate', { exchangeRate: -130 }, () => {}, rateMessage],
    [
      'a currency missing from the table without a rate',
      { originalCurrency: 'TRY', walletId: 'wal-try' },
      (s) => {
        s.exchangeRates = s.exchangeRates.filter((r) => r.code !== 'TRY');
      },
      rateMessage,
    ],
  ])('checks %s', (_label, fields, prepare, message) => {
    const snapshot = defaultSnapshot();
    prepare(snapshot);
    expect(() => resolvePosting(snapshot, draft(fields))).toThrow(new Error(message));
  });

  it.each<[string, Partial<TransactionDraft>, number, number]>([
    ['the table rate when none is given', {}, 130, 13000],
    ['the table rate when null is given', { exchangeRate: null }, 130, 13000],
    ['the given rate', { exchangeRate: 150 }, 150, 15000],
    ['1 for pounds', { originalCurrency: 'SYP', walletId: 'wal-syp' }, 1, 100],
    [
      'the pounds themselves whatever the rate',
      { originalCurrency: 'SYP', walletId: 'wal-syp', exchangeRate: 2 },
      2,
      100,
    ],
    // The SYP value is fixed to the cent, without binary dust.
    [
      '45 lira at 2.8 as 126',
      { amount: 45, originalCurrency: 'TRY', walletId: 'wal-try', exchangeRate: 2.8 },
      2.8,
      126,
    ],
    ['0.07 dollars at 0.3 as 0.02', { amount: 0.07, exchangeRate: 0.3 }, 0.3, 0.02],
    ['dollars at a rate with many decimals', { amount: 3, exchangeRate: 1.23456 }, 1.23456, 3.7],
  ])('takes %s', (_label, fields, exchangeRate, amountInBase) => {
    expect(resolvePosting(defaultSnapshot(), draft(fields))).toEqual({
      exchangeRate,
      amountInBase,
    });
  });

  it('takes the first table entry of the currency', () => {
    const snapshot = defaultSnapshot();
    snapshot.exchangeRates.push({ ...snapshot.exchangeRates[1], id: 'rate-usd-2', rateToSYP: 999 });
    snapshot.exchangeRates[1].rateToSYP = 140;
    expect(resolvePosting(snapshot, draft()).exchangeRate).toBe(140);
  });
});

describe('postTransaction', () => {
  it('puts an income at the front with its rate and SYP amount and raises the wallet', () => {
    const snapshot = defaultSnapshot();
    postTransaction(snapshot, draft({ amount: 5, notes: 'أولى' }));
    const walletBefore = snapshot.wallets[1];
    const stored = postTransaction(snapshot, draft({ payeeOrSource: 'عمل' }));
    expect(snapshot.transactions).toHaveLength(2);
    expect(snapshot.transactions[0]).toBe(stored);
    expect(stored).toStrictEqual({
      id: stored.id,
      type: 'income',
      amount: 100,
      originalCurrency: 'USD',
      categoryId: 'cat-inc-salary',
      walletId: 'wal-usd',
      date: '2026-08-01T09:30:00.000Z',
      payeeOrSource: 'عمل',
      exchangeRate: 130,
      amountInBase: 13000,
    });
    expect(stored.id).toMatch(/^tx-/);
    expect(snapshot.wallets[1].balance).toBe(105);
    expect(snapshot.wallets[1]).not.toBe(walletBefore);
  });

  it.each([
    ['an expense lowers the balance, below zero if need be', 'expense', -100],
    ['a transfer leaves it alone', 'transfer', 0],
  ] as const)('%s', (_label, type, balance) => {
    const snapshot = defaultSnapshot();
    postTransaction(snapshot, draft({ type }));
    expect(snapshot.wallets[1].balance).toBe(balance);
  });

  it("replaces a caller's own id and SYP amount", () => {
    const snapshot = defaultSnapshot();
    const stored = postTransaction(snapshot, draft({ id: 'tx-mine', amountInBase: 1 }));
    expect(stored.id).not.toBe('tx-mine');
    expect(stored.amountInBase).toBe(13000);
  });

  it('changes nothing when a check fails', () => {
    const snapshot = defaultSnapshot();
    expect(() => postTransaction(snapshot, draft({ walletId: 'wal-syp' }))).toThrow(
      new Error(currencyMessage),
    );
    expect(snapshot).toStrictEqual(defaultSnapshot());
  });
});

describe('shared refusals', () => {
  it('refuses a linked transaction and a transfer', () => {
    expect(() => assertNotLinked({ refType: 'annual' })).toThrow(
      new Error(
        'هذه الحركة مرتبطة بسجل مالي. عدّلها أو ألغِ دفعتها من قسمها الأصلي (الالتزامات أو الديون أو الجمعيات)، وليس من سجل العمليات.',
      ),
    );
    expect(() => assertNotLinked({})).not.toThrow();
    expect(() => assertNotTransfer({ type: 'transfer' })).toThrow(
      new Error(
        'حركات التحويل بين المحافظ لا تُعدَّل ولا تُحذف من سجل العمليات لأنها غيّرت رصيد محفظتين معًا. أنشئ تحويلًا جديدًا بالمبلغ الصحيح، وصحّح رصيد المحفظة من شاشة المحافظ إن لزم.',
      ),
    );
    expect(() => assertNotTransfer({ type: 'expense' })).not.toThrow();
  });
});

describe('pushReminder', () => {
  it('puts the reminder at the front, unread, under a new id', () => {
    const snapshot = defaultSnapshot();
    pushReminder(snapshot, { title: 'أ', date: '2026-08-01', type: 'bill', isSystem: false });
    pushReminder(snapshot, {
      id: 'rem-mine',
      title: 'ب',
      date: '2026-08-02',
      type: 'debt',
      isSystem: true,
      isRead: true,
      linkedId: 'debt-1',
    });
    expect(snapshot.reminders.map((r) => r.title)).toEqual(['ب', 'أ']);
    expect(snapshot.reminders[0]).toMatchObject({
      isRead: false,
      linkedId: 'debt-1',
      type: 'debt',
    });
    expect(snapshot.reminders[0].id).toMatch(/^rem-[0-9a-f-]{36}$/);
  });
});
