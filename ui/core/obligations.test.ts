import { describe, expect, it } from 'vitest';
import { defaultSnapshot } from './defaults';
import type { AnnualExpense, HouseholdSnapshot, RecurringExpense, Transaction } from './model';
import {
  annualFigures,
  annualPaidAmount,
  hasMixedCurrencyAnnualPayments,
  isCurrentCyclePaid,
  linkedTransactions,
  linkedTransactionsLookup,
  monthlyEstimate,
  monthsUntilTarget,
  nextDueDate,
  obligationDeleteBlocker,
  paymentUndoBlocker,
} from './obligations';
import { testTransaction } from './testing/transactions';

const tx = (fields: Partial<Transaction> & Pick<Transaction, 'id'>): Transaction =>
  testTransaction(fields);

function recurring(fields: Partial<RecurringExpense> = {}): RecurringExpense {
  return {
    id: 'rec-1',
    title: 'الكهرباء',
    categoryId: 'cat-transport-energy',
    expectedAmount: 100,
    currency: 'SYP',
    frequency: 'monthly',
    dueDate: '2026-08-10',
    alertDaysBefore: 3,
    isFixed: true,
    status: 'pending',
    ...fields,
  };
}

function annual(fields: Partial<AnnualExpense> = {}): AnnualExpense {
  return {
    id: 'ann-1',
    title: 'مؤونة الشتاء',
    categoryId: 'cat-home',
    totalAmount: 1000,
    currency: 'SYP',
    targetDate: '2026-12-01',
    ...fields,
  };
}

function snapshotWith(fields: Partial<HouseholdSnapshot>): HouseholdSnapshot {
  return { ...defaultSnapshot(), ...fields };
}

describe('linked transactions and annual payments', () => {
  const snapshot = snapshotWith({
    transactions: [
      tx({ id: 'tx-a', refType: 'annual', refId: 'ann-1', amount: 300 }),
      tx({ id: 'tx-b', refType: 'annual', refId: 'ann-2', amount: 50 }),
      tx({ id: 'tx-c', refType: 'recurring', refId: 'ann-1', amount: 7 }),
      tx({ id: 'tx-d', refType: 'annual', refId: 'ann-1', amount: 5, originalCurrency: 'USD' }),
      tx({ id: 'tx-e', refType: 'annual', refId: 'ann-1', amount: 200, type: 'income' }),
      tx({ id: 'tx-f', refType: 'annual', refId: 'ann-1', amount: 250 }),
    ],
  });

  it('finds the transactions of one kind and id in stored order', () => {
    expect(linkedTransactions(snapshot, 'annual', 'ann-1').map((t) => t.id)).toEqual([
      'tx-a',
      'tx-d',
      'tx-e',
      'tx-f',
    ]);
    expect(linkedTransactions(snapshot, 'debt', 'ann-1')).toEqual([]);
  });

  it.each([
    ['annual', 'ann-1', ['tx-a', 'tx-d', 'tx-e', 'tx-f']],
    ['annual', 'ann-2', ['tx-b']],
    ['recurring', 'ann-1', ['tx-c']],
    ['debt', 'ann-1', []],
    ['annual', 'ann-9', []],
  ] as const)('looks up the %s transactions of %s once grouped: %j', (refType, refId, ids) => {
    const lookup = linkedTransactionsLookup(snapshot);
    expect(lookup(refType, refId).map((t) => t.id)).toEqual(ids);
    expect(lookup(refType, refId)).toEqual(linkedTransactions(snapshot, refType, refId));
  });

  it('sums the linked expenses, in one currency when asked', () => {
    expect(annualPaidAmount(snapshot, 'ann-1')).toBe(555);
    expect(annualPaidAmount(snapshot, 'ann-1', 'SYP')).toBe(550);
    expect(annualPaidAmount(snapshot, 'ann-1', 'TRY')).toBe(0);
    expect(annualPaidAmount(snapshot, 'ann-9', 'SYP')).toBe(0);
  });

  it('notices expenses in another currency', () => {
    expect(hasMixedCurrencyAnnualPayments(snapshot, 'ann-1', 'SYP')).toBe(true);
    expect(hasMixedCurrencyAnnualPayments(snapshot, 'ann-2', 'SYP')).toBe(false);
  });
});

describe('annual figures', () => {
  const payment = (id: string, amount: number, originalCurrency: Transaction['originalCurrency']) =>
    tx({ id, refType: 'annual', refId: 'ann-1', amount, originalCurrency });

  it.each([
    {
      name: 'counts only the own currency and leaves what remains',
      total: 1200,
      payments: [payment('tx-a', 300, 'USD'), payment('tx-b', 50, 'TRY')],
      expected: { paid: 300, remaining: 900 },
    },
    {
      name: 'rounds cents that add up in binary, so nothing is left open',
      total: 0.3,
      payments: [payment('tx-a', 0.1, 'USD'), payment('tx-b', 0.2, 'USD')],
      expected: { paid: 0.3, remaining: 0 },
    },
    {
      name: 'never remains below nothing when more was paid',
      total: 100,
      payments: [payment('tx-a', 150, 'USD')],
      expected: { paid: 150, remaining: 0 },
    },
  ])('$name', ({ total, payments, expected }) => {
    const snapshot = snapshotWith({ transactions: payments });
    const record = annual({ totalAmount: total, currency: 'USD' });
    expect(annualFigures(snapshot, record)).toEqual(expected);
  });
});

describe('months until a target', () => {
  const now = new Date(2026, 7, 10, 12);

  it.each([
    ['a date in the current month', '2026-08-31', 1],
    ['the next month', '2026-09-01', 1],
    ['three months ahead', '2026-11-15', 3],
    ['the same month next year', '2027-08-01', 12],
    ['a past date', '2025-01-01', 1],
    ['an invalid date', '2026-02-30', 1],
    ['no date', undefined, 1],
    ['a timestamp, taken in local time', new Date(2026, 11, 31, 23, 30).toISOString(), 4],
  ])('%s', (_label, date, expected) => {
    expect(monthsUntilTarget(date, now)).toBe(expected);
  });

  it('spreads the remaining amount over those months', () => {
    expect(monthlyEstimate(1200, '2027-08-15', now)).toBe(100);
    expect(monthlyEstimate(450, 'x', now)).toBe(450);
  });
});

describe('isCurrentCyclePaid', () => {
  it.each([
    ['a paid status', recurring({ status: 'paid' }), [], true],
    [
      'a linked expense of the current due date',
      recurring(),
      [tx({ id: 'tx-1', refType: 'recurring', refId: 'rec-1', obligationDueDate: '2026-08-10' })],
      true,
    ],
    [
      'a linked expense of an earlier cycle',
      recurring(),
      [tx({ id: 'tx-1', refType: 'recurring', refId: 'rec-1', obligationDueDate: '2026-07-10' })],
      false,
    ],
    [
      'a linked income of the current due date',
      recurring(),
      [
        tx({
          id: 'tx-1',
          type: 'income',
          refType: 'recurring',
          refId: 'rec-1',
          obligationDueDate: '2026-08-10',
        }),
      ],
      false,
    ],
    [
      'an expense of another bill',
      recurring(),
      [tx({ id: 'tx-1', refType: 'recurring', refId: 'rec-2', obligationDueDate: '2026-08-10' })],
      false,
    ],
    [
      'a linked expense without a cycle',
      recurring(),
      [tx({ id: 'tx-1', refType: 'recurring', refId: 'rec-1' })],
      false,
    ],
  ])('%s', (_label, record, transactions, expected) => {
    expect(isCurrentCyclePaid(snapshotWith({ transactions }), record)).toBe(expected);
  });
});

describe('nextDueDate', () => {
  it.each([
    ['2026-01-31', 'monthly', '2026-02-28'],
    ['2028-01-31', 'monthly', '2028-02-29'],
    ['2026-02-28', 'monthly', '2026-03-28'],
    ['2026-12-15', 'monthly', '2027-01-15'],
    ['2026-03-31', 'monthly', '2026-04-30'],
    ['2028-02-29', 'yearly', '2029-02-28'],
    ['2026-08-01', 'yearly', '2027-08-01'],
    ['2026-12-30', 'weekly', '2027-01-06'],
    ['2026-02-25', 'weekly', '2026-03-04'],
    ['2026-03-27', 'weekly', '2026-04-03'],
    ['2026-10-30', 'weekly', '2026-11-06'],
  ])('%s %s gives %s', (dueDate, frequency, expected) => {
    expect(nextDueDate(dueDate, frequency)).toBe(expected);
  });

  it.each([
    ['an invalid due date', '2026-02-30', 'monthly', 'تاريخ الاستحقاق غير صالح.'],
    ['an invalid due date before the frequency', 'soon', 'daily', 'تاريخ الاستحقاق غير صالح.'],
    ['a frequency outside the three', '2026-08-01', 'daily', 'تكرار الالتزام غير صالح.'],
    ['a year past 9999', '9999-12-15', 'monthly', 'تاريخ الدورة التالية خارج النطاق المسموح.'],
    ['a week past 9999', '9999-12-30', 'weekly', 'تاريخ الدورة التالية خارج النطاق المسموح.'],
    [
      'a year past 9999 yearly',
      '9999-01-01',
      'yearly',
      'تاريخ الدورة التالية خارج النطاق المسموح.',
    ],
  ])('throws for %s', (_label, dueDate, frequency, message) => {
    expect(() => nextDueDate(dueDate, frequency)).toThrow(new Error(message));
  });
});

describe('obligationDeleteBlocker', () => {
  const linked =
    'لا يمكن حذف التزام مرتبط بحركات مالية. ألغِ الدفعات المسموح بها من سجل الالتزام أولًا؛ الدورات السابقة محفوظة للحسابات.';
  const history =
    'لا يمكن حذف التزام دوري له سداد تاريخي، حتى إن لم تتوفر حركاته القديمة. يبقى السجل محفوظًا دون إنشاء أو عكس مبالغ افتراضية.';

  it.each([
    [
      'a recurring bill with a linked income',
      'recurring',
      'rec-1',
      snapshotWith({
        recurringExpenses: [recurring({ status: 'paid' })],
        transactions: [tx({ id: 'tx-1', type: 'income', refType: 'recurring', refId: 'rec-1' })],
      }),
      linked,
    ],
    [
      'an annual expense with one payment',
      'annual',
      'ann-1',
      snapshotWith({
        annualExpenses: [annual()],
        transactions: [tx({ id: 'tx-1', refType: 'annual', refId: 'ann-1' })],
      }),
      linked,
    ],
    [
      'a recurring bill with a last payment and no transaction',
      'recurring',
      'rec-1',
      snapshotWith({ recurringExpenses: [recurring({ lastPaidDate: '2026-07-10' })] }),
      history,
    ],
    [
      'a paid recurring bill without transactions',
      'recurring',
      'rec-1',
      snapshotWith({ recurringExpenses: [recurring({ status: 'paid' })] }),
      history,
    ],
    [
      'a pending bill with an empty last payment',
      'recurring',
      'rec-1',
      snapshotWith({ recurringExpenses: [recurring({ lastPaidDate: '' })] }),
      null,
    ],
    [
      'an unpaid annual expense',
      'annual',
      'ann-1',
      snapshotWith({ annualExpenses: [annual()] }),
      null,
    ],
    [
      'a record payments of the other kind point at',
      'annual',
      'rec-1',
      snapshotWith({ transactions: [tx({ id: 'tx-1', refType: 'recurring', refId: 'rec-1' })] }),
      null,
    ],
  ] as const)('%s', (_label, kind, id, snapshot, expected) => {
    expect(obligationDeleteBlocker(snapshot, kind, id)).toBe(expected);
  });
});

describe('paymentUndoBlocker', () => {
  // A payment of the current cycle that may be undone; each case breaks one thing.
  function recurringCase() {
    const payment = tx({
      id: 'tx-pay',
      refType: 'recurring',
      refId: 'rec-1',
      obligationDueDate: '2026-08-10',
      isPaid: true,
    });
    const snapshot = snapshotWith({
      recurringExpenses: [recurring({ status: 'paid', lastPaidDate: '2026-08-09T10:00:00.000Z' })],
      transactions: [payment],
    });
    return { snapshot, payment };
  }

  it('lets the one payment of the current cycle be undone', () => {
    const { snapshot, payment } = recurringCase();
    expect(paymentUndoBlocker(snapshot, payment)).toBeNull();
  });

  it('lets an annual payment in the record currency be undone', () => {
    const payment = tx({ id: 'tx-pay', refType: 'annual', refId: 'ann-1', amount: 250 });
    const snapshot = snapshotWith({ annualExpenses: [annual()], transactions: [payment] });
    expect(paymentUndoBlocker(snapshot, payment)).toBeNull();
  });

  type Case = { snapshot: HouseholdSnapshot; payment: Transaction };
  const cases: [string, (c: Case) => void, string][] = [
    [
      'an income',
      (c) => {
        c.payment.type = 'income';
      },
      'هذه الحركة ليست دفعة التزام قابلة للإلغاء من هذا القسم.',
    ],
    [
      'a debt payment',
      (c) => {
        c.payment.refType = 'debt';
      },
      'هذه الحركة ليست دفعة التزام قابلة للإلغاء من هذا القسم.',
    ],
    [
      'an unlinked expense, even with a broken amount',
      (c) => {
        delete c.payment.refType;
        c.payment.amount = -1;
      },
      'هذه الحركة ليست دفعة التزام قابلة للإلغاء من هذا القسم.',
    ],
    [
      'an amount of 0, even with the record gone',
      (c) => {
        c.payment.amount = 0;
        c.snapshot.recurringExpenses = [];
      },
      'مبلغ الدفعة غير صالح للعكس الآمن.',
    ],
    [
      'an infinite amount',
      (c) => {
        c.payment.amount = Number.POSITIVE_INFINITY;
      },
      'مبلغ الدفعة غير صالح للعكس الآمن.',
    ],
    [
      'a missing record, even without a cycle',
      (c) => {
        c.snapshot.recurringExpenses = [];
        delete c.payment.obligationDueDate;
      },
      'سجل الالتزام الأصلي غير موجود؛ لا يمكن عكس الدفعة بأمان.',
    ],
    [
      'a payment without a cycle',
      (c) => {
        delete c.payment.obligationDueDate;
      },
      'دفعة تاريخية بلا تعريف للدورة؛ لا يمكن إلغاؤها دون تخمين أثرها المحاسبي.',
    ],
    [
      'a payment with an invalid cycle date',
      (c) => {
        c.payment.obligationDueDate = '2026-02-30';
      },
      'دفعة تاريخية بلا تعريف للدورة؛ لا يمكن إلغاؤها دون تخمين أثرها المحاسبي.',
    ],
    [
      'a payment of an earlier cycle',
      (c) => {
        c.snapshot.recurringExpenses[0].dueDate = '2026-09-10';
      },
      'دفعة دورة سابقة محفوظة؛ الإلغاء متاح للدورة الحالية فقط.',
    ],
    [
      'a record that is pending',
      (c) => {
        c.snapshot.recurringExpenses[0].status = 'pending';
      },
      'بيانات الدورة لا تطابق دفعة منفردة؛ لا يمكن عكسها بأمان.',
    ],
    [
      'a record in another currency',
      (c) => {
        c.snapshot.recurringExpenses[0].currency = 'USD';
      },
      'بيانات الدورة لا تطابق دفعة منفردة؛ لا يمكن عكسها بأمان.',
    ],
    [
      'a record with another amount',
      (c) => {
        c.snapshot.recurringExpenses[0].expectedAmount = 120;
      },
      'بيانات الدورة لا تطابق دفعة منفردة؛ لا يمكن عكسها بأمان.',
    ],
    [
      'a second payment of the same cycle',
      (c) => {
        c.snapshot.transactions.push(
          tx({
            id: 'tx-other',
            type: 'income',
            refType: 'recurring',
            refId: 'rec-1',
            obligationDueDate: '2026-08-10',
          }),
        );
      },
      'بيانات الدورة لا تطابق دفعة منفردة؛ لا يمكن عكسها بأمان.',
    ],
    [
      'a missing wallet',
      (c) => {
        c.snapshot.wallets = c.snapshot.wallets.slice(1);
      },
      'المحفظة الأصلية غير موجودة أو عملتها لا تطابق الدفعة؛ لا يمكن رد المبلغ بأمان.',
    ],
    [
      'a wallet now in another currency',
      (c) => {
        c.snapshot.wallets[0].currency = 'USD';
      },
      'المحفظة الأصلية غير موجودة أو عملتها لا تطابق الدفعة؛ لا يمكن رد المبلغ بأمان.',
    ],
    [
      'a wallet balance that would overflow',
      (c) => {
        c.snapshot.wallets[0].balance = Number.MAX_VALUE;
        c.payment.amount = Number.MAX_VALUE;
        c.snapshot.recurringExpenses[0].expectedAmount = Number.MAX_VALUE;
      },
      'المحفظة الأصلية غير موجودة أو عملتها لا تطابق الدفعة؛ لا يمكن رد المبلغ بأمان.',
    ],
  ];

  it.each(cases)('refuses %s', (_label, breakIt, message) => {
    const c = recurringCase();
    breakIt(c);
    expect(paymentUndoBlocker(c.snapshot, c.payment)).toBe(message);
  });

  it.each([
    ['a missing annual record', [] as AnnualExpense[]],
    ['an annual record in another currency', [annual({ currency: 'TRY' })]],
  ])('refuses %s', (_label, annualExpenses) => {
    const payment = tx({ id: 'tx-pay', refType: 'annual', refId: 'ann-1' });
    const snapshot = snapshotWith({ annualExpenses, transactions: [payment] });
    expect(paymentUndoBlocker(snapshot, payment)).toBe(
      'سجل الالتزام الأصلي أو عملته لا يطابق الدفعة.',
    );
  });
});
