import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { associationFigures } from './associationFigures';
import {
  addAnnualExpense,
  addAssociation,
  addDebtPayable,
  addReceivable,
  addRecurringExpense,
  addReminder,
  assertEditableFields,
  assertWithinRemaining,
  collectReceivable,
  deleteAnnualExpense,
  deleteRecurringExpense,
  markReminderAsRead,
  payAnnualExpense,
  payAssociationInstallment,
  payDebt,
  payRecurringExpense,
  receiveAssociationPayout,
  recurringEditableFields,
  startNextRecurringCycle,
  undoObligationPayment,
  updateAnnualExpense,
  updateRecurringExpense,
  validateObligation,
  type AnnualFields,
  type RecurringFields,
} from './commitments';
import { defaultSnapshot } from './defaults';
import { buildDemoDataset } from './demoData';
import type {
  Association,
  Currency,
  DebtPayable,
  HouseholdSnapshot,
  Receivable,
  RecurringExpense,
} from './model';
import { roundToCurrency } from './money';
import { buildStatement, formatStatementAmount } from './statements';

const amountMessage = 'يجب أن يكون المبلغ رقمًا صالحًا أكبر من صفر.';
const exceedsMessage = 'مبلغ الدفعة يتجاوز المبلغ المتبقي على الالتزام.';
const belowUnitMessage = 'مبلغ الدفعة أصغر من أصغر وحدة في عملة الالتزام؛ أدخل مبلغًا أكبر.';
const lockedKeysMessage = 'لا يمكن تغيير معرّف الالتزام أو حالته أو بيانات سداده يدويًا.';
const incompleteMessage = 'أكمل اسم الالتزام وتصنيفه وعملته.';
const dueDateMessage = 'اختر تاريخ استحقاق صالحًا.';
const frequencyMessage = 'تكرار الالتزام أو عدد أيام التنبيه غير صالح.';
const recurringMissingMessage = 'الالتزام الدوري غير موجود.';
const paidCycleLockedMessage =
  'بيانات الدورة المسددة مقفلة. يمكن تعديل العنوان والملاحظات، أو إلغاء دفعتها الحالية أولًا لتصحيحها.';
const pastCycleDateMessage =
  'هذا التاريخ مرتبط بدورة سابقة؛ اختر تاريخًا جديدًا دون تغيير سجل السداد.';
const alreadyPaidMessage = 'تم سداد الدورة الحالية بالفعل؛ لا يمكن تكرار الدفع.';
const dueDateBeforePaymentMessage = 'اختر تاريخ استحقاق صالحًا قبل السداد.';
const notPaidYetMessage = 'لا يمكن بدء دورة جديدة قبل سداد الدورة الحالية.';
const nextCycleLinkedMessage = 'الدورة التالية مرتبطة بسداد سابق؛ راجع تواريخ الالتزام.';
const annualMissingMessage = 'الالتزام السنوي غير موجود.';
const annualLockedMessage =
  'بيانات الالتزام المسدد جزئيًا أو كليًا مقفلة. يمكن تعديل العنوان والملاحظات، أو إلغاء دفعاته أولًا لتصحيحه.';
const paymentMissingMessage = 'دفعة الالتزام غير موجودة أو ألغيت سابقًا.';
const previousCycleUndoMessage = 'دفعة دورة سابقة محفوظة؛ الإلغاء متاح للدورة الحالية فقط.';
const historicUndoMessage =
  'دفعة تاريخية بلا تعريف للدورة؛ لا يمكن إلغاؤها دون تخمين أثرها المحاسبي.';
const linkedDeleteMessage =
  'لا يمكن حذف التزام مرتبط بحركات مالية. ألغِ الدفعات المسموح بها من سجل الالتزام أولًا؛ الدورات السابقة محفوظة للحسابات.';
const paidHistoryDeleteMessage =
  'لا يمكن حذف التزام دوري له سداد تاريخي، حتى إن لم تتوفر حركاته القديمة. يبقى السجل محفوظًا دون إنشاء أو عكس مبالغ افتراضية.';
const walletCurrencyMessage = 'عملة المحفظة لا تطابق عملة المبلغ. اختر محفظة بالعملة نفسها.';
const walletMissingMessage = 'المحفظة المحددة غير موجودة. اختر محفظة موجودة للسداد.';
const rateMessage = 'سعر الصرف غير صالح؛ يجب أن يكون رقمًا أكبر من صفر.';
const debtMissingMessage = 'الدين غير موجود.';
const receivableMissingMessage = 'المستحق غير موجود.';
const instalmentAfterPayoutMessage =
  'تم قبض مبلغ هذه الجمعية مسبقًا؛ لا تُسجَّل أقساط جديدة بعد القبض.';
const secondPayoutMessage = 'تم قبض مبلغ هذه الجمعية مسبقًا؛ لا يمكن قبضه مرة ثانية.';

const now = '2026-08-05T09:30:00.000Z';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(now));
});

afterEach(() => {
  vi.useRealTimers();
});

function recurringFields(fields: Partial<RecurringFields> = {}): RecurringFields {
  return {
    title: 'الكهرباء',
    categoryId: 'cat-transport-energy',
    expectedAmount: 100,
    currency: 'SYP',
    frequency: 'monthly',
    dueDate: '2026-08-10',
    alertDaysBefore: 3,
    isFixed: true,
    ...fields,
  };
}

function annualFields(fields: Partial<AnnualFields> = {}): AnnualFields {
  return {
    title: 'مؤونة الشتاء',
    categoryId: 'cat-home',
    totalAmount: 1000,
    currency: 'SYP',
    targetDate: '2026-12-01',
    ...fields,
  };
}

/** The default snapshot with money in every wallet and one bill, record and wallet at hand. */
function withBill(fields: Partial<RecurringExpense> = {}): HouseholdSnapshot {
  const snapshot = defaultSnapshot();
  snapshot.wallets[0].balance = 10000;
  snapshot.wallets[1].balance = 500;
  snapshot.recurringExpenses.push({
    id: 'rec-bill',
    ...recurringFields(),
    status: 'pending',
    ...fields,
  });
  return snapshot;
}

function bill(snapshot: HouseholdSnapshot): RecurringExpense {
  return snapshot.recurringExpenses[0];
}

function balance(snapshot: HouseholdSnapshot, walletId: string): number {
  return snapshot.wallets.find((w) => w.id === walletId)!.balance;
}

describe('assertWithinRemaining', () => {
  it.each([
    ['zero', 0, 10, amountMessage],
    ['a negative amount', -1, 10, amountMessage],
    ['NaN', Number.NaN, 10, amountMessage],
    ['a numeric text', '5', 10, amountMessage],
    ['one cent over', 10.01, 10, exceedsMessage],
    ['a remaining NaN', 1, Number.NaN, exceedsMessage],
    ['a remaining that is not a number', 1, '10', exceedsMessage],
    ['nothing remaining', 0.01, 0, exceedsMessage],
  ])('refuses %s', (_label, amount, remaining, message) => {
    expect(() => assertWithinRemaining(amount, remaining)).toThrow(new Error(message));
  });

  it('accepts exactly what remains', () => {
    expect(() => assertWithinRemaining(10, 10)).not.toThrow();
  });
});

describe('assertEditableFields', () => {
  it.each([
    ['status', { status: 'paid' }],
    ['id', { id: 'rec-other' }],
    ['lastPaidDate', { lastPaidDate: '2026-08-01' }],
    ['a key present with no value', { title: 'أ', lastPaidDate: undefined }],
  ])('refuses a patch holding %s', (_label, patch) => {
    expect(() => assertEditableFields(patch, recurringEditableFields)).toThrow(
      new Error(lockedKeysMessage),
    );
  });

  it('accepts every editable key', () => {
    expect(() =>
      assertEditableFields(recurringFields({ notes: 'ن' }), recurringEditableFields),
    ).not.toThrow();
  });
});

describe('validateObligation', () => {
  it.each([
    [
      'an amount below zero before a missing title',
      { ...recurringFields({ expectedAmount: -1 }), title: '' },
      amountMessage,
    ],
    [
      'expectedAmount when present, even beside a good totalAmount',
      { ...recurringFields({ expectedAmount: 0 }), totalAmount: 5 },
      amountMessage,
    ],
    [
      'an annual record without totalAmount',
      { ...annualFields(), totalAmount: undefined },
      amountMessage,
    ],
    ['a blank title', recurringFields({ title: '  ' }), incompleteMessage],
    ['a title that is a number', { ...recurringFields(), title: 7 }, incompleteMessage],
    ['a title that is null', { ...recurringFields(), title: null }, incompleteMessage],
    ['an empty category', recurringFields({ categoryId: '' }), incompleteMessage],
    ['an unknown currency', { ...recurringFields(), currency: 'EUR' }, incompleteMessage],
    ['an impossible due date', recurringFields({ dueDate: '2026-02-30' }), dueDateMessage],
    [
      'an annual target date that is not a date',
      annualFields({ targetDate: '01/12/2026' }),
      dueDateMessage,
    ],
    ['a due date that is not a text', { ...recurringFields(), dueDate: 20260810 }, dueDateMessage],
    ['an unknown frequency', { ...recurringFields(), frequency: 'daily' }, frequencyMessage],
    ['alert days with a fraction', recurringFields({ alertDaysBefore: 1.5 }), frequencyMessage],
    ['negative alert days', recurringFields({ alertDaysBefore: -1 }), frequencyMessage],
    [
      'a fixed flag that is not a boolean',
      { ...recurringFields(), isFixed: 'yes' },
      frequencyMessage,
    ],
  ])('refuses %s', (_label, record, message) => {
    expect(() => validateObligation(record)).toThrow(new Error(message));
  });

  it('refuses what is not a record with a message, not a type error', () => {
    for (const record of [null, undefined, 'text', []]) {
      expect(() => validateObligation(record)).toThrow(new Error(amountMessage));
    }
  });

  it('accepts a recurring and an annual record; an annual one needs no frequency fields', () => {
    expect(() => validateObligation(recurringFields())).not.toThrow();
    expect(() => validateObligation(annualFields())).not.toThrow();
  });
});

describe('adding recurring and annual obligations', () => {
  it('appends a recurring bill as pending under a new id, without empty fields', () => {
    const snapshot = withBill();
    addRecurringExpense(snapshot, { ...recurringFields({ title: 'الماء' }), notes: undefined });
    const added = snapshot.recurringExpenses[1];
    expect(added).toStrictEqual({
      ...recurringFields({ title: 'الماء' }),
      id: added.id,
      status: 'pending',
    });
    expect(added.id).toMatch(/^rec-[0-9a-f-]{36}$/);
    expect(Object.hasOwn(added, 'notes')).toBe(false);
  });

  it('appends an annual obligation under a new id', () => {
    const snapshot = defaultSnapshot();
    addAnnualExpense(snapshot, annualFields({ notes: 'ن' }));
    expect(snapshot.annualExpenses[0]).toStrictEqual({
      id: snapshot.annualExpenses[0].id,
      ...annualFields({ notes: 'ن' }),
    });
    expect(snapshot.annualExpenses[0].id).toMatch(/^ann-/);
  });

  it('refuses a new record carrying a status, and an invalid one, adding nothing', () => {
    const snapshot = defaultSnapshot();
    const withStatus = { ...recurringFields(), status: 'paid' } as RecurringFields;
    expect(() => addRecurringExpense(snapshot, withStatus)).toThrow(new Error(lockedKeysMessage));
    expect(() => addAnnualExpense(snapshot, annualFields({ title: '' }))).toThrow(
      new Error(incompleteMessage),
    );
    expect(snapshot.recurringExpenses).toEqual([]);
    expect(snapshot.annualExpenses).toEqual([]);
  });
});

describe('recurring lifecycle', () => {
  it('pays the current cycle with one linked expense and marks the bill paid', () => {
    const snapshot = withBill({ notes: 'شهري' });
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    const payment = snapshot.transactions[0];
    expect(payment).toStrictEqual({
      id: payment.id,
      type: 'expense',
      amount: 100,
      originalCurrency: 'SYP',
      categoryId: 'cat-transport-energy',
      walletId: 'wal-syp',
      date: now,
      notes: 'سداد فاتورة دورية: الكهرباء',
      isPaid: true,
      refType: 'recurring',
      refId: 'rec-bill',
      obligationDueDate: '2026-08-10',
      exchangeRate: 1,
      amountInBase: 100,
    });
    expect(balance(snapshot, 'wal-syp')).toBe(9900);
    expect(bill(snapshot)).toMatchObject({ status: 'paid', lastPaidDate: now, notes: 'شهري' });
  });

  it('fixes a USD payment at the table rate and keeps the earlier payment date on it', () => {
    const snapshot = withBill({ currency: 'USD', expectedAmount: 120, lastPaidDate: '2026-07-10' });
    snapshot.exchangeRates[1].rateToSYP = 140;
    payRecurringExpense(snapshot, 'rec-bill', 'wal-usd');
    expect(snapshot.transactions[0]).toMatchObject({
      amount: 120,
      exchangeRate: 140,
      amountInBase: 16800,
      obligationPreviousLastPaidDate: '2026-07-10',
    });
    expect(balance(snapshot, 'wal-usd')).toBe(380);
  });

  it.each([
    ['a second payment in the same cycle', {}, true, 'wal-syp', alreadyPaidMessage],
    [
      'a payment from a wallet in another currency',
      { currency: 'USD' },
      false,
      'wal-syp',
      walletCurrencyMessage,
    ],
    ['a payment from a missing wallet', {}, false, 'wal-gone', walletMissingMessage],
    [
      'a payment in a currency without a table rate',
      { currency: 'TRY' },
      false,
      'wal-try',
      rateMessage,
    ],
    [
      'a payment of a bill whose due date is not a date',
      { dueDate: '2026-08-32' },
      false,
      'wal-syp',
      dueDateBeforePaymentMessage,
    ],
  ] as const)(
    'refuses %s and leaves the bill as it was',
    (_label, fields, paidFirst, walletId, message) => {
      const snapshot = withBill(fields);
      snapshot.exchangeRates = snapshot.exchangeRates.filter((r) => r.code !== 'TRY');
      if (paidFirst) payRecurringExpense(snapshot, 'rec-bill', walletId);
      const before = structuredClone(snapshot);
      expect(() => payRecurringExpense(snapshot, 'rec-bill', walletId)).toThrow(new Error(message));
      expect(snapshot).toStrictEqual(before);
    },
  );

  it('refuses to pay a bill that does not exist', () => {
    expect(() => payRecurringExpense(withBill(), 'rec-gone', 'wal-syp')).toThrow(
      new Error(recurringMissingMessage),
    );
  });

  it('refuses a payment when a linked expense already carries the current due date', () => {
    const snapshot = withBill();
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    snapshot.recurringExpenses[0] = { ...bill(snapshot), status: 'pending' };
    expect(() => payRecurringExpense(snapshot, 'rec-bill', 'wal-syp')).toThrow(
      new Error(alreadyPaidMessage),
    );
  });

  it('pays, undoes and pays again', () => {
    const snapshot = withBill();
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    undoObligationPayment(snapshot, snapshot.transactions[0].id);
    expect(snapshot.transactions).toEqual([]);
    expect(balance(snapshot, 'wal-syp')).toBe(10000);
    expect(bill(snapshot)).toStrictEqual({
      id: 'rec-bill',
      ...recurringFields(),
      status: 'pending',
    });
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    expect(bill(snapshot).status).toBe('paid');
    expect(balance(snapshot, 'wal-syp')).toBe(9900);
  });

  it('gives the bill back its earlier payment date on undo', () => {
    const snapshot = withBill({ lastPaidDate: '2026-07-10T08:00:00.000Z' });
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    undoObligationPayment(snapshot, snapshot.transactions[0].id);
    expect(bill(snapshot)).toMatchObject({
      status: 'pending',
      lastPaidDate: '2026-07-10T08:00:00.000Z',
    });
  });

  it('starts the next cycle only after the payment, and then refuses to undo the old one', () => {
    const snapshot = withBill();
    expect(() => startNextRecurringCycle(snapshot, 'rec-bill')).toThrow(
      new Error(notPaidYetMessage),
    );
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    startNextRecurringCycle(snapshot, 'rec-bill');
    expect(bill(snapshot)).toMatchObject({
      status: 'pending',
      dueDate: '2026-09-10',
      lastPaidDate: now,
    });
    expect(() => undoObligationPayment(snapshot, snapshot.transactions[0].id)).toThrow(
      new Error(previousCycleUndoMessage),
    );
    expect(bill(snapshot)).toMatchObject({ status: 'pending', dueDate: '2026-09-10' });
    expect(snapshot.transactions).toHaveLength(1);
  });

  it('refuses a next cycle whose date an earlier payment already carries', () => {
    const snapshot = withBill();
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    snapshot.recurringExpenses[0] = { ...bill(snapshot), dueDate: '2026-07-10' };
    expect(() => startNextRecurringCycle(snapshot, 'rec-bill')).toThrow(
      new Error(nextCycleLinkedMessage),
    );
  });

  it('passes on the next-date refusal of a bill with a bad frequency', () => {
    const snapshot = withBill({ status: 'paid' });
    (snapshot.recurringExpenses[0] as { frequency: string }).frequency = 'daily';
    expect(() => startNextRecurringCycle(snapshot, 'rec-bill')).toThrow(
      new Error('تكرار الالتزام غير صالح.'),
    );
  });
});

describe('updateRecurringExpense', () => {
  it.each([
    ['amount', { expectedAmount: 200 }],
    ['currency', { currency: 'USD' }],
    ['category', { categoryId: 'cat-home' }],
    ['due date', { dueDate: '2026-08-20' }],
    ['frequency', { frequency: 'weekly' }],
    ['fixed flag', { isFixed: false }],
  ] as const)('locks the %s of a paid cycle', (_label, patch) => {
    const snapshot = withBill();
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    const before = structuredClone(bill(snapshot));
    expect(() => updateRecurringExpense(snapshot, 'rec-bill', patch)).toThrow(
      new Error(paidCycleLockedMessage),
    );
    expect(bill(snapshot)).toStrictEqual(before);
  });

  it.each([
    ['title', { title: 'كهرباء البيت' }],
    ['notes', { notes: 'تدفع في أول الشهر' }],
    ['notice days', { alertDaysBefore: 7 }],
    ['locked fields given unchanged', { expectedAmount: 100, currency: 'SYP', title: 'ك' }],
  ] as const)('accepts a change of the %s of a paid cycle', (_label, patch) => {
    const snapshot = withBill();
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    updateRecurringExpense(snapshot, 'rec-bill', patch);
    expect(bill(snapshot)).toMatchObject({ ...patch, status: 'paid', lastPaidDate: now });
  });

  it('refuses a due date moved onto the date of a paid earlier cycle', () => {
    const snapshot = withBill();
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    startNextRecurringCycle(snapshot, 'rec-bill');
    expect(() => updateRecurringExpense(snapshot, 'rec-bill', { dueDate: '2026-08-10' })).toThrow(
      new Error(pastCycleDateMessage),
    );
    updateRecurringExpense(snapshot, 'rec-bill', { dueDate: '2026-09-15', expectedAmount: 150 });
    expect(bill(snapshot)).toMatchObject({ dueDate: '2026-09-15', expectedAmount: 150 });
  });

  it('keeps the record where it is, and writes no null or undefined field', () => {
    const snapshot = withBill();
    snapshot.recurringExpenses.push({ ...bill(snapshot), id: 'rec-second' });
    updateRecurringExpense(snapshot, 'rec-bill', {
      title: 'جديد',
      notes: undefined,
      categoryId: null as unknown as string,
    });
    const updated = bill(snapshot);
    expect(updated).toStrictEqual({
      id: 'rec-bill',
      ...recurringFields({ title: 'جديد' }),
      status: 'pending',
    });
    expect(Object.hasOwn(updated, 'notes')).toBe(false);
    expect(snapshot.recurringExpenses[1].id).toBe('rec-second');
  });

  it.each([
    ['a missing record', 'rec-gone', { title: 'أ' }, recurringMissingMessage],
    ['a patch holding the status', 'rec-bill', { status: 'paid' }, lockedKeysMessage],
    ['a patch holding the id', 'rec-bill', { id: 'rec-x' }, lockedKeysMessage],
    ['a patch holding the payment date', 'rec-bill', { lastPaidDate: now }, lockedKeysMessage],
    ['a merge that fails the checks', 'rec-bill', { title: ' ' }, incompleteMessage],
  ])('refuses %s', (_label, id, patch, message) => {
    const snapshot = withBill();
    expect(() => updateRecurringExpense(snapshot, id, patch as object)).toThrow(new Error(message));
    expect(bill(snapshot)).toStrictEqual(withBill().recurringExpenses[0]);
  });
});

describe('deleteRecurringExpense', () => {
  it('refuses a bill with a payment date but no payment row, and a bill with a payment', () => {
    const snapshot = withBill({ lastPaidDate: '2026-07-10' });
    expect(() => deleteRecurringExpense(snapshot, 'rec-bill')).toThrow(
      new Error(paidHistoryDeleteMessage),
    );
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    expect(() => deleteRecurringExpense(snapshot, 'rec-bill')).toThrow(
      new Error(linkedDeleteMessage),
    );
  });

  it('deletes a bill once its only payment is undone', () => {
    const snapshot = withBill();
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    undoObligationPayment(snapshot, snapshot.transactions[0].id);
    deleteRecurringExpense(snapshot, 'rec-bill');
    expect(snapshot.recurringExpenses).toEqual([]);
  });

  it('refuses a bill that does not exist', () => {
    expect(() => deleteRecurringExpense(withBill(), 'rec-gone')).toThrow(
      new Error(recurringMissingMessage),
    );
  });
});

describe('annual obligations', () => {
  /** An annual obligation of 1000 SYP with 600 paid. */
  function withAnnual(): HouseholdSnapshot {
    const snapshot = defaultSnapshot();
    snapshot.wallets[0].balance = 5000;
    snapshot.annualExpenses.push({ id: 'ann-winter', ...annualFields() });
    payAnnualExpense(snapshot, 'ann-winter', 600, 'wal-syp');
    return snapshot;
  }

  it('posts a payment as a linked expense and leaves the record alone', () => {
    const snapshot = withAnnual();
    const payment = snapshot.transactions[0];
    expect(payment).toStrictEqual({
      id: payment.id,
      type: 'expense',
      amount: 600,
      originalCurrency: 'SYP',
      categoryId: 'cat-home',
      walletId: 'wal-syp',
      date: now,
      notes: 'سداد التزام سنوي: مؤونة الشتاء',
      isPaid: true,
      refType: 'annual',
      refId: 'ann-winter',
      exchangeRate: 1,
      amountInBase: 600,
    });
    expect(snapshot.annualExpenses[0]).toStrictEqual({ id: 'ann-winter', ...annualFields() });
    expect(balance(snapshot, 'wal-syp')).toBe(4400);
  });

  it('accepts what remains and nothing beyond it', () => {
    const snapshot = withAnnual();
    expect(() => payAnnualExpense(snapshot, 'ann-winter', 401, 'wal-syp')).toThrow(
      new Error(exceedsMessage),
    );
    payAnnualExpense(snapshot, 'ann-winter', 400, 'wal-syp');
    expect(() => payAnnualExpense(snapshot, 'ann-winter', 0.01, 'wal-syp')).toThrow(
      new Error(exceedsMessage),
    );
    expect(() => payAnnualExpense(snapshot, 'ann-winter', 0, 'wal-syp')).toThrow(
      new Error(amountMessage),
    );
    expect(snapshot.transactions).toHaveLength(2);
  });

  it('locks amount, currency, category and target date once anything is paid; not the title', () => {
    const snapshot = withAnnual();
    for (const patch of [
      { totalAmount: 2000 },
      { currency: 'USD' as const },
      { categoryId: 'cat-education' },
      { targetDate: '2027-01-01' },
    ]) {
      expect(() => updateAnnualExpense(snapshot, 'ann-winter', patch)).toThrow(
        new Error(annualLockedMessage),
      );
    }
    updateAnnualExpense(snapshot, 'ann-winter', { title: 'مازوت الشتاء', notes: 'ن' });
    expect(snapshot.annualExpenses[0]).toMatchObject({ title: 'مازوت الشتاء', notes: 'ن' });
  });

  it('unlocks and allows deleting once every payment is undone', () => {
    const snapshot = withAnnual();
    payAnnualExpense(snapshot, 'ann-winter', 100, 'wal-syp');
    undoObligationPayment(snapshot, snapshot.transactions[0].id);
    expect(() => deleteAnnualExpense(snapshot, 'ann-winter')).toThrow(
      new Error(linkedDeleteMessage),
    );
    undoObligationPayment(snapshot, snapshot.transactions[0].id);
    expect(balance(snapshot, 'wal-syp')).toBe(5000);
    updateAnnualExpense(snapshot, 'ann-winter', { targetDate: '2027-01-01' });
    deleteAnnualExpense(snapshot, 'ann-winter');
    expect(snapshot.annualExpenses).toEqual([]);
  });

  it.each([
    ['a payment', (s: HouseholdSnapshot) => payAnnualExpense(s, 'ann-gone', 1, 'wal-syp')],
    ['an update', (s: HouseholdSnapshot) => updateAnnualExpense(s, 'ann-gone', { title: 'أ' })],
    ['a deletion', (s: HouseholdSnapshot) => deleteAnnualExpense(s, 'ann-gone')],
  ])('refuses %s of an annual obligation that does not exist', (_label, act) => {
    expect(() => act(withAnnual())).toThrow(new Error(annualMissingMessage));
  });
});

describe('undoObligationPayment', () => {
  it('refuses a payment that is gone, a debt payment and a payment of the demonstration data', () => {
    const snapshot = {
      ...buildDemoDataset(new Date(2026, 8, 10, 9)),
      security: defaultSnapshot().security,
    };
    expect(() => undoObligationPayment(snapshot, 'tx-gone')).toThrow(
      new Error(paymentMissingMessage),
    );
    expect(() => undoObligationPayment(snapshot, 'demo-tx-12')).toThrow(
      new Error('هذه الحركة ليست دفعة التزام قابلة للإلغاء من هذا القسم.'),
    );
    expect(() => undoObligationPayment(snapshot, 'demo-tx-05')).toThrow(
      new Error(historicUndoMessage),
    );
    for (const id of ['demo-rec-generator', 'demo-rec-internet', 'demo-rec-rent']) {
      expect(() => deleteRecurringExpense(snapshot, id)).toThrow(new Error(linkedDeleteMessage));
    }
  });
});

describe('debts and receivables', () => {
  function debt(fields: Partial<DebtPayable> = {}): DebtPayable {
    return {
      id: 'debt-grocery',
      creditorName: 'البقالة',
      originalAmount: 6500,
      currency: 'SYP',
      rateAtCreation: 1,
      paidAmount: 0,
      remainingAmount: 6500,
      startDate: '2026-08-01',
      dueDate: '2026-09-01',
      status: 'active',
      ...fields,
    };
  }

  function receivable(fields: Partial<Receivable> = {}): Receivable {
    return {
      id: 'rec-client',
      debtorName: 'العميل',
      originalAmount: 100,
      currency: 'USD',
      rateAtCreation: 130,
      collectedAmount: 0,
      remainingAmount: 100,
      startDate: '2026-08-01',
      expectedCollectionDate: '2026-09-01',
      status: 'pending',
      ...fields,
    };
  }

  function withDebts(): HouseholdSnapshot {
    const snapshot = defaultSnapshot();
    snapshot.debtsPayable.push(debt());
    snapshot.receivables.push(receivable());
    return snapshot;
  }

  it('adds a debt at the table rate, active, with nothing paid', () => {
    const snapshot = defaultSnapshot();
    snapshot.exchangeRates[1].rateToSYP = 140;
    const {
      id: _id,
      rateAtCreation: _rate,
      paidAmount: _paid,
      remainingAmount: _rest,
      status: _status,
      ...draft
    } = debt({ currency: 'USD', originalAmount: 100 });
    addDebtPayable(snapshot, { ...draft, rateAtCreation: 1, creditorPhone: undefined });
    const added = snapshot.debtsPayable[0];
    expect(added).toStrictEqual({
      ...debt({ currency: 'USD', originalAmount: 100, remainingAmount: 100 }),
      id: added.id,
      rateAtCreation: 140,
    });
    expect(added.id).toMatch(/^debt-/);
    expect(Object.hasOwn(added, 'creditorPhone')).toBe(false);
  });

  it('adds a receivable pending, at rate 1 when the table has no rate for it', () => {
    const snapshot = defaultSnapshot();
    snapshot.exchangeRates = snapshot.exchangeRates.filter((r) => r.code !== 'USD');
    const {
      id: _id,
      rateAtCreation: _rate,
      collectedAmount: _got,
      remainingAmount: _rest,
      status: _status,
      ...draft
    } = receivable();
    addReceivable(snapshot, draft);
    expect(snapshot.receivables[0]).toStrictEqual({
      ...receivable({ rateAtCreation: 1 }),
      id: snapshot.receivables[0].id,
    });
    expect(snapshot.receivables[0].id).toMatch(/^rec-/);
  });

  it('refuses a debt or receivable without a positive amount', () => {
    const snapshot = defaultSnapshot();
    expect(() => addDebtPayable(snapshot, { ...debt(), originalAmount: 0 })).toThrow(
      new Error(amountMessage),
    );
    expect(() => addReceivable(snapshot, { ...receivable(), originalAmount: Number.NaN })).toThrow(
      new Error(amountMessage),
    );
  });

  it('pays a debt of 6500 with 2000 paid down to nothing, then refuses a cent more', () => {
    const snapshot = withDebts();
    payDebt(snapshot, 'debt-grocery', 2000, 'wal-syp');
    expect(snapshot.debtsPayable[0]).toMatchObject({
      paidAmount: 2000,
      remainingAmount: 4500,
      status: 'partial',
    });
    payDebt(snapshot, 'debt-grocery', 4500, 'wal-syp', 'تسديد جزئي/كامل لدين');
    expect(snapshot.debtsPayable[0]).toMatchObject({
      paidAmount: 6500,
      remainingAmount: 0,
      status: 'paid',
    });
    expect(() => payDebt(snapshot, 'debt-grocery', 0.01, 'wal-syp')).toThrow(
      new Error(exceedsMessage),
    );
    expect(balance(snapshot, 'wal-syp')).toBe(-6500);
    const [last, first] = snapshot.transactions;
    expect(last).toStrictEqual({
      id: last.id,
      type: 'expense',
      amount: 4500,
      originalCurrency: 'SYP',
      categoryId: 'cat-other',
      walletId: 'wal-syp',
      date: now,
      notes: 'دفعة تسديد دين لـ البقالة (تسديد جزئي/كامل لدين)',
      isPaid: true,
      refType: 'debt',
      refId: 'debt-grocery',
      exchangeRate: 1,
      amountInBase: 4500,
    });
    expect(first.notes).toBe('دفعة تسديد دين لـ البقالة ');
  });

  it('collects a receivable as a linked income until it is collected', () => {
    const snapshot = withDebts();
    collectReceivable(snapshot, 'rec-client', 25, 'wal-usd', 'تحصيل جزء من المستحق');
    expect(snapshot.receivables[0]).toMatchObject({
      collectedAmount: 25,
      remainingAmount: 75,
      status: 'partial',
    });
    const income = snapshot.transactions[0];
    expect(income).toStrictEqual({
      id: income.id,
      type: 'income',
      amount: 25,
      originalCurrency: 'USD',
      categoryId: 'cat-inc-freelance',
      walletId: 'wal-usd',
      date: now,
      notes: 'تحصيل مبلغ مستحق من العميل (تحصيل جزء من المستحق)',
      refType: 'receivable',
      refId: 'rec-client',
      exchangeRate: 130,
      amountInBase: 3250,
    });
    collectReceivable(snapshot, 'rec-client', 75, 'wal-usd');
    expect(snapshot.receivables[0]).toMatchObject({
      collectedAmount: 100,
      remainingAmount: 0,
      status: 'collected',
    });
    expect(snapshot.transactions[0].notes).toBe('تحصيل مبلغ مستحق من العميل ');
    expect(balance(snapshot, 'wal-usd')).toBe(100);
  });

  it('lets a stored overdue or cancelled debt be paid', () => {
    const snapshot = withDebts();
    snapshot.debtsPayable[0] = debt({ status: 'overdue' });
    payDebt(snapshot, 'debt-grocery', 500, 'wal-syp');
    expect(snapshot.debtsPayable[0].status).toBe('partial');
    snapshot.receivables[0] = receivable({ status: 'cancelled' });
    collectReceivable(snapshot, 'rec-client', 100, 'wal-usd');
    expect(snapshot.receivables[0].status).toBe('collected');
  });

  it.each([
    [
      'a missing debt',
      (s: HouseholdSnapshot) => payDebt(s, 'debt-gone', 1, 'wal-syp'),
      debtMissingMessage,
    ],
    [
      'a missing receivable',
      (s: HouseholdSnapshot) => collectReceivable(s, 'rec-gone', 1, 'wal-usd'),
      receivableMissingMessage,
    ],
    [
      'more than the debt',
      (s: HouseholdSnapshot) => payDebt(s, 'debt-grocery', 6500.5, 'wal-syp'),
      exceedsMessage,
    ],
    [
      'a debt paid from a dollar wallet',
      (s: HouseholdSnapshot) => payDebt(s, 'debt-grocery', 1, 'wal-usd'),
      walletCurrencyMessage,
    ],
    [
      'a collection into a pound wallet',
      (s: HouseholdSnapshot) => collectReceivable(s, 'rec-client', 1, 'wal-syp'),
      walletCurrencyMessage,
    ],
  ])('refuses %s and changes no record', (_label, act, message) => {
    const snapshot = withDebts();
    expect(() => act(snapshot)).toThrow(new Error(message));
    expect(snapshot.debtsPayable).toStrictEqual([debt()]);
    expect(snapshot.receivables).toStrictEqual([receivable()]);
    expect(snapshot.transactions).toEqual([]);
  });
});

describe('cents are settled exactly', () => {
  function usdDebt(original: number): HouseholdSnapshot {
    const snapshot = defaultSnapshot();
    snapshot.debtsPayable.push({
      id: 'debt-usd',
      creditorName: 'الصيانة',
      originalAmount: original,
      currency: 'USD',
      rateAtCreation: 130,
      paidAmount: 0,
      remainingAmount: original,
      startDate: '2026-08-01',
      dueDate: '2026-09-01',
      status: 'active',
    });
    snapshot.receivables.push({
      id: 'rec-usd',
      debtorName: 'العميل',
      originalAmount: original,
      currency: 'USD',
      rateAtCreation: 130,
      collectedAmount: 0,
      remainingAmount: original,
      startDate: '2026-08-01',
      expectedCollectionDate: '2026-09-01',
      status: 'pending',
    });
    return snapshot;
  }

  it('a debt of 10.30 paid as 0.10 then 10.20 ends paid with nothing remaining', () => {
    const snapshot = usdDebt(10.3);
    payDebt(snapshot, 'debt-usd', 0.1, 'wal-usd');
    expect(snapshot.debtsPayable[0]).toMatchObject({ paidAmount: 0.1, remainingAmount: 10.2 });
    payDebt(snapshot, 'debt-usd', 10.2, 'wal-usd');
    expect(snapshot.debtsPayable[0]).toMatchObject({
      paidAmount: 10.3,
      remainingAmount: 0,
      status: 'paid',
    });
  });

  it('a receivable of 10.30 collected as 0.10 then 10.20 ends collected', () => {
    const snapshot = usdDebt(10.3);
    collectReceivable(snapshot, 'rec-usd', 0.1, 'wal-usd');
    collectReceivable(snapshot, 'rec-usd', 10.2, 'wal-usd');
    expect(snapshot.receivables[0]).toMatchObject({
      collectedAmount: 10.3,
      remainingAmount: 0,
      status: 'collected',
    });
  });

  it('a debt of 1.20 with 0.10 paid accepts 1.10, and still refuses 1.11', () => {
    const snapshot = usdDebt(1.2);
    // What an unrounded earlier payment may have stored: 1.2 - 0.1 in binary.
    snapshot.debtsPayable[0] = {
      ...snapshot.debtsPayable[0],
      paidAmount: 0.1,
      remainingAmount: 1.2 - 0.1,
    };
    expect(() => payDebt(snapshot, 'debt-usd', 1.11, 'wal-usd')).toThrow(new Error(exceedsMessage));
    payDebt(snapshot, 'debt-usd', 1.1, 'wal-usd');
    expect(snapshot.debtsPayable[0]).toMatchObject({
      paidAmount: 1.2,
      remainingAmount: 0,
      status: 'paid',
    });
  });

  it('an annual 100.30 with 50.10 paid accepts 50.20, and still refuses 50.21', () => {
    const snapshot = defaultSnapshot();
    snapshot.annualExpenses.push({
      id: 'ann-usd',
      ...annualFields({ totalAmount: 100.3, currency: 'USD' }),
    });
    payAnnualExpense(snapshot, 'ann-usd', 50.1, 'wal-usd');
    expect(() => payAnnualExpense(snapshot, 'ann-usd', 50.21, 'wal-usd')).toThrow(
      new Error(exceedsMessage),
    );
    payAnnualExpense(snapshot, 'ann-usd', 50.2, 'wal-usd');
    expect(() => payAnnualExpense(snapshot, 'ann-usd', 0.01, 'wal-usd')).toThrow(
      new Error(exceedsMessage),
    );
  });
});

describe('payments are rounded to their currency', () => {
  /** A typed payment and what it credits once rounded; null when it is refused as too small. */
  type Step = [typed: number, credited: number | null];

  it.each<[string, 'debt' | 'receivable', Currency, number, Step[]]>([
    [
      'an SYP debt',
      'debt',
      'SYP',
      6500,
      [
        [2000, 2000],
        [0.4, null],
        [1.6, 2],
        [4497.6, 4498],
      ],
    ],
    [
      'an SYP receivable',
      'receivable',
      'SYP',
      6500,
      [
        [2000, 2000],
        [0.49, null],
        [4499.6, 4500],
      ],
    ],
    [
      'a USD debt',
      'debt',
      'USD',
      100,
      [
        [0.004, null],
        [0.005, 0.01],
        [33.333, 33.33],
        [10.996, 11],
        [55.664, 55.66],
      ],
    ],
    [
      'a USD receivable',
      'receivable',
      'USD',
      100,
      [
        [25, 25],
        [0.001, null],
        [74.996, 75],
      ],
    ],
  ])(
    '%s: wallet, posted row and record move by the same amount, to the last payment',
    (_label, kind, currency, original, steps) => {
      const snapshot = defaultSnapshot();
      const walletId = currency === 'SYP' ? 'wal-syp' : 'wal-usd';
      const draft = { currency, originalAmount: original, startDate: '2026-08-01' };
      if (kind === 'debt') {
        addDebtPayable(snapshot, { ...draft, creditorName: 'البقالة', dueDate: '2026-09-01' });
      } else {
        addReceivable(snapshot, {
          ...draft,
          debtorName: 'العميل',
          expectedCollectionDate: '2026-09-01',
        });
      }
      const record = () =>
        kind === 'debt'
          ? { ...snapshot.debtsPayable[0], settled: snapshot.debtsPayable[0].paidAmount }
          : { ...snapshot.receivables[0], settled: snapshot.receivables[0].collectedAmount };
      const pay = (amount: number) =>
        kind === 'debt'
          ? payDebt(snapshot, record().id, amount, walletId)
          : collectReceivable(snapshot, record().id, amount, walletId);
      // An income raises the wallet, a debt payment lowers it.
      const sign = kind === 'debt' ? -1 : 1;

      for (const [typed, credited] of steps) {
        const before = { record: record(), balance: balance(snapshot, walletId) };
        const rows = snapshot.transactions.length;
        if (credited === null) {
          expect(() => pay(typed)).toThrow(new Error(belowUnitMessage));
          expect([record(), balance(snapshot, walletId), snapshot.transactions.length]).toEqual([
            before.record,
            before.balance,
            rows,
          ]);
          continue;
        }
        pay(typed);
        const posted = snapshot.transactions[0];
        const linked = snapshot.transactions.filter((t) => t.refId === record().id);
        const after = record();
        expect({
          posted: posted.amount,
          wallet: roundToCurrency(sign * (balance(snapshot, walletId) - before.balance), currency),
          record: roundToCurrency(after.settled - before.record.settled, currency),
          linkedSum: roundToCurrency(
            linked.reduce((sum, t) => sum + t.amount, 0),
            currency,
          ),
        }).toEqual({
          posted: credited,
          wallet: credited,
          record: credited,
          linkedSum: after.settled,
        });
        expect(after.remainingAmount).toBe(roundToCurrency(original - after.settled, currency));
      }
      expect([record().settled, record().remainingAmount, record().status]).toEqual([
        original,
        0,
        kind === 'debt' ? 'paid' : 'collected',
      ]);
    },
  );

  it('refuses a payment where nothing remains as exceeding it, however small', () => {
    const snapshot = defaultSnapshot();
    snapshot.annualExpenses.push({ id: 'ann-winter', ...annualFields() });
    expect(() => payAnnualExpense(snapshot, 'ann-winter', 0.4, 'wal-syp')).toThrow(
      new Error(belowUnitMessage),
    );
    payAnnualExpense(snapshot, 'ann-winter', 399.6, 'wal-syp');
    payAnnualExpense(snapshot, 'ann-winter', 600.4, 'wal-syp');
    expect(snapshot.transactions.map((t) => t.amount)).toEqual([600, 400]);
    expect(balance(snapshot, 'wal-syp')).toBe(-1000);
    expect(() => payAnnualExpense(snapshot, 'ann-winter', 0.4, 'wal-syp')).toThrow(
      new Error(exceedsMessage),
    );
  });

  it('posts a bill at its rounded amount, undoes it, and refuses one that rounds to nothing', () => {
    const snapshot = withBill({ expectedAmount: 100.4 });
    payRecurringExpense(snapshot, 'rec-bill', 'wal-syp');
    expect([snapshot.transactions[0].amount, balance(snapshot, 'wal-syp')]).toEqual([100, 9900]);
    undoObligationPayment(snapshot, snapshot.transactions[0].id);
    expect([snapshot.transactions, balance(snapshot, 'wal-syp'), bill(snapshot).status]).toEqual([
      [],
      10000,
      'pending',
    ]);

    const tiny = withBill({ expectedAmount: 0.3 });
    expect(() => payRecurringExpense(tiny, 'rec-bill', 'wal-syp')).toThrow(
      new Error(belowUnitMessage),
    );
    expect([tiny.transactions, bill(tiny).status]).toEqual([[], 'pending']);
  });

  it.each<[string, number, Currency, number, number, string]>([
    ['cents adding up in binary', 0.1, 'USD', 3, 0.3, '0.1 × 3'],
    ['an instalment finer than the currency', 1000.4, 'SYP', 10, 10004, '1000.4 × 10'],
    ['a half pound ten times', 2500.5, 'SYP', 10, 25005, '2500.5 × 10'],
    ['a product that rounds up from a half cent', 12.345, 'USD', 3, 37.04, '12.345 × 3'],
    ['a product that rounds from a quarter pound', 2500.25, 'SYP', 3, 7501, '2500.25 × 3'],
  ])(
    'posts as payout the instalment times their number, rounded once, as shown and written: %s',
    (_label, instalment, currency, total, payout, shown) => {
      const walletId = currency === 'SYP' ? 'wal-syp' : 'wal-usd';
      const snapshot = defaultSnapshot();
      snapshot.associations.push({
        id: 'assoc-family',
        title: 'جمعية العائلة',
        payoutTurnAmount: instalment,
        currency,
        frequency: 'monthly',
        totalInstallments: total,
        startDate: '2026-08-01',
        myTurnOrder: 1,
        expectedPayoutDate: '2026-10-01',
        paidInstallmentsCount: 0,
        isPayoutReceived: false,
      });
      for (let i = 0; i < total; i += 1) {
        payAssociationInstallment(snapshot, 'assoc-family', walletId);
      }
      const paid = snapshot.transactions.map((t) => t.amount);
      const balanceBefore = snapshot.wallets.find((w) => w.id === walletId)!.balance;
      const shownOnCard = associationFigures(snapshot.associations[0]).payout;
      const [statementRow] = buildStatement(snapshot, 'associations').rows;
      receiveAssociationPayout(snapshot, 'assoc-family', walletId);
      expect(paid).toEqual(Array(total).fill(roundToCurrency(instalment, currency)));
      expect([snapshot.transactions[0].amount, snapshot.transactions[0].notes]).toEqual([
        payout,
        `قبض مبلغ الجمعية: جمعية العائلة (${shown} دفعات)`,
      ]);
      expect(snapshot.wallets.find((w) => w.id === walletId)!.balance - balanceBefore).toBeCloseTo(
        payout,
        9,
      );
      expect(shownOnCard).toBe(payout);
      expect(statementRow[4]).toBe(formatStatementAmount(payout, currency));
    },
  );
});

describe('savings associations', () => {
  function association(fields: Partial<Association> = {}): Association {
    return {
      id: 'assoc-family',
      title: 'جمعية العائلة',
      payoutTurnAmount: 1000,
      currency: 'SYP',
      frequency: 'monthly',
      totalInstallments: 10,
      startDate: '2026-08-01',
      myTurnOrder: 3,
      expectedPayoutDate: '2026-10-01',
      paidInstallmentsCount: 0,
      isPayoutReceived: false,
      ...fields,
    };
  }

  function withAssociation(fields: Partial<Association> = {}): HouseholdSnapshot {
    const snapshot = defaultSnapshot();
    snapshot.associations.push(association(fields));
    return snapshot;
  }

  it('adds an association with nothing paid and no payout, unchecked', () => {
    const snapshot = defaultSnapshot();
    const { id: _id, paidInstallmentsCount: _n, isPayoutReceived: _p, ...draft } = association();
    addAssociation(snapshot, { ...draft, paidInstallmentsCount: 4, notes: undefined });
    expect(snapshot.associations[0]).toStrictEqual({
      ...association(),
      id: snapshot.associations[0].id,
    });
    expect(snapshot.associations[0].id).toMatch(/^assoc-/);
  });

  it('pays ten instalments, numbered, and refuses the eleventh', () => {
    const snapshot = withAssociation();
    for (let i = 0; i < 10; i += 1) payAssociationInstallment(snapshot, 'assoc-family', 'wal-syp');
    expect(snapshot.associations[0].paidInstallmentsCount).toBe(10);
    expect(balance(snapshot, 'wal-syp')).toBe(-10000);
    const tenth = snapshot.transactions[0];
    expect(tenth).toStrictEqual({
      id: tenth.id,
      type: 'expense',
      amount: 1000,
      originalCurrency: 'SYP',
      categoryId: 'cat-other',
      subcategory: 'جمعية مالية',
      walletId: 'wal-syp',
      date: now,
      notes: 'دفعة جمعية: جمعية العائلة (الدفعة رقم 10 من 10)',
      refType: 'association',
      refId: 'assoc-family',
      exchangeRate: 1,
      amountInBase: 1000,
    });
    expect(snapshot.transactions[9].notes).toBe('دفعة جمعية: جمعية العائلة (الدفعة رقم 1 من 10)');
    expect(() => payAssociationInstallment(snapshot, 'assoc-family', 'wal-syp')).toThrow(
      new Error('اكتمل عدد أقساط الجمعية (10 دفعات). لا يمكن تسجيل دفعة إضافية.'),
    );
    expect(snapshot.transactions).toHaveLength(10);
  });

  it('pays out every instalment once, after any number paid, and takes no instalment after', () => {
    const snapshot = withAssociation({
      payoutTurnAmount: 2.5,
      currency: 'USD',
      paidInstallmentsCount: 3,
    });
    receiveAssociationPayout(snapshot, 'assoc-family', 'wal-usd');
    const payout = snapshot.transactions[0];
    expect(payout).toStrictEqual({
      id: payout.id,
      type: 'income',
      amount: 25,
      originalCurrency: 'USD',
      categoryId: 'cat-inc-salary',
      subcategory: 'جمعية مالية',
      walletId: 'wal-usd',
      date: now,
      notes: 'قبض مبلغ الجمعية: جمعية العائلة (2.5 × 10 دفعات)',
      refType: 'association',
      refId: 'assoc-family',
      exchangeRate: 130,
      amountInBase: 3250,
    });
    expect(snapshot.associations[0]).toMatchObject({
      isPayoutReceived: true,
      paidInstallmentsCount: 3,
    });
    expect(() => receiveAssociationPayout(snapshot, 'assoc-family', 'wal-usd')).toThrow(
      new Error(secondPayoutMessage),
    );
    expect(() => payAssociationInstallment(snapshot, 'assoc-family', 'wal-usd')).toThrow(
      new Error(instalmentAfterPayoutMessage),
    );
    expect(snapshot.transactions).toHaveLength(1);
  });

  it('changes nothing for an association id that matches nothing', () => {
    const snapshot = withAssociation();
    payAssociationInstallment(snapshot, 'assoc-gone', 'wal-syp');
    receiveAssociationPayout(snapshot, 'assoc-gone', 'wal-syp');
    expect(snapshot).toStrictEqual(withAssociation());
  });

  it('refuses an instalment from a wallet in another currency and counts nothing', () => {
    const snapshot = withAssociation();
    expect(() => payAssociationInstallment(snapshot, 'assoc-family', 'wal-usd')).toThrow(
      new Error(walletCurrencyMessage),
    );
    expect(snapshot.associations[0].paidInstallmentsCount).toBe(0);
  });
});

describe('reminders', () => {
  it('adds a reminder at the front, unread, without empty fields', () => {
    const snapshot = defaultSnapshot();
    addReminder(snapshot, { title: 'أ', date: '2026-08-06', type: 'bill', isSystem: false });
    addReminder(snapshot, {
      title: 'ب',
      date: '2026-08-07',
      type: 'debt',
      isSystem: true,
      isRead: true,
      linkedId: undefined,
    });
    expect(snapshot.reminders.map((r) => r.title)).toEqual(['ب', 'أ']);
    expect(snapshot.reminders[0]).toStrictEqual({
      id: snapshot.reminders[0].id,
      title: 'ب',
      date: '2026-08-07',
      type: 'debt',
      isSystem: true,
      isRead: false,
    });
  });

  it('marks one reminder read in its place; an unknown id changes nothing', () => {
    const snapshot = defaultSnapshot();
    addReminder(snapshot, { title: 'أ', date: '2026-08-06', type: 'bill', isSystem: false });
    addReminder(snapshot, { title: 'ب', date: '2026-08-07', type: 'bill', isSystem: false });
    const before = structuredClone(snapshot);
    markReminderAsRead(snapshot, 'rem-gone');
    expect(snapshot).toStrictEqual(before);
    markReminderAsRead(snapshot, snapshot.reminders[1].id);
    expect(snapshot.reminders.map((r) => [r.title, r.isRead])).toEqual([
      ['ب', false],
      ['أ', true],
    ]);
  });
});
