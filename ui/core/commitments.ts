// Operations on the family's commitments: recurring bills, annual expenses, debts, receivables,
// savings associations and reminders. Every money movement is a linked transaction posted through
// the common posting rule; only recurring and annual payments can be undone. Each operation
// changes the working copy it is given or throws an Arabic sentence.
import { associationPayout } from './associationFigures';
import { isValidIsoDate, nowTimestamp } from './dates';
import { makeId } from './ids';
import {
  currencies,
  type AnnualExpense,
  type Association,
  type Currency,
  type DebtPayable,
  type HouseholdSnapshot,
  type Receivable,
  type RecurringExpense,
  type Reminder,
} from './model';
import { rateToSyp, roundToCurrency } from './money';
import {
  annualFigures,
  annualPaidAmount,
  isCurrentCyclePaid,
  linkedTransactions,
  nextDueDate,
  obligationDeleteBlocker,
  paymentUndoBlocker,
} from './obligations';
import {
  assertPositiveAmount,
  postTransaction,
  pushReminder,
  type TransactionDraft,
} from './posting';

export const recurringEditableFields = Object.freeze([
  'title',
  'categoryId',
  'expectedAmount',
  'currency',
  'frequency',
  'dueDate',
  'alertDaysBefore',
  'isFixed',
  'notes',
] as const);
export type RecurringEditableField = (typeof recurringEditableFields)[number];

export const annualEditableFields = Object.freeze([
  'title',
  'categoryId',
  'totalAmount',
  'currency',
  'targetDate',
  'notes',
] as const);
export type AnnualEditableField = (typeof annualEditableFields)[number];

export type RecurringFields = Pick<RecurringExpense, Exclude<RecurringEditableField, 'notes'>> & {
  notes?: string;
};
export type RecurringPatch = Partial<RecurringFields>;
export type AnnualFields = Pick<AnnualExpense, Exclude<AnnualEditableField, 'notes'>> & {
  notes?: string;
};
export type AnnualPatch = Partial<AnnualFields>;

/** What a caller gives for a new debt; the fields the operations keep are set by them. */
export type DebtDraft = Omit<
  DebtPayable,
  'id' | 'rateAtCreation' | 'paidAmount' | 'remainingAmount' | 'status'
> &
  Partial<Pick<DebtPayable, 'id' | 'rateAtCreation' | 'paidAmount' | 'remainingAmount' | 'status'>>;
export type ReceivableDraft = Omit<
  Receivable,
  'id' | 'rateAtCreation' | 'collectedAmount' | 'remainingAmount' | 'status'
> &
  Partial<
    Pick<Receivable, 'id' | 'rateAtCreation' | 'collectedAmount' | 'remainingAmount' | 'status'>
  >;
export type AssociationDraft = Omit<
  Association,
  'id' | 'paidInstallmentsCount' | 'isPayoutReceived'
> &
  Partial<Pick<Association, 'id' | 'paidInstallmentsCount' | 'isPayoutReceived'>>;
export type ReminderDraft = Omit<Reminder, 'id' | 'isRead'> & { id?: string; isRead?: boolean };

const exceedsRemainingMessage = 'مبلغ الدفعة يتجاوز المبلغ المتبقي على الالتزام.';
const belowSmallestUnitMessage = 'مبلغ الدفعة أصغر من أصغر وحدة في عملة الالتزام؛ أدخل مبلغًا أكبر.';
const lockedKeysMessage = 'لا يمكن تغيير معرّف الالتزام أو حالته أو بيانات سداده يدويًا.';
const incompleteObligationMessage = 'أكمل اسم الالتزام وتصنيفه وعملته.';
const invalidDueDateMessage = 'اختر تاريخ استحقاق صالحًا.';
const invalidFrequencyMessage = 'تكرار الالتزام أو عدد أيام التنبيه غير صالح.';

const recurringMissingMessage = 'الالتزام الدوري غير موجود.';
const paidCycleLockedMessage =
  'بيانات الدورة المسددة مقفلة. يمكن تعديل العنوان والملاحظات، أو إلغاء دفعتها الحالية أولًا لتصحيحها.';
const dueDateOfPastCycleMessage =
  'هذا التاريخ مرتبط بدورة سابقة؛ اختر تاريخًا جديدًا دون تغيير سجل السداد.';
const cycleAlreadyPaidMessage = 'تم سداد الدورة الحالية بالفعل؛ لا يمكن تكرار الدفع.';
const invalidDueDateBeforePaymentMessage = 'اختر تاريخ استحقاق صالحًا قبل السداد.';
const cycleNotPaidMessage = 'لا يمكن بدء دورة جديدة قبل سداد الدورة الحالية.';
const nextCycleLinkedMessage = 'الدورة التالية مرتبطة بسداد سابق؛ راجع تواريخ الالتزام.';

const annualMissingMessage = 'الالتزام السنوي غير موجود.';
const paidAnnualLockedMessage =
  'بيانات الالتزام المسدد جزئيًا أو كليًا مقفلة. يمكن تعديل العنوان والملاحظات، أو إلغاء دفعاته أولًا لتصحيحه.';

const paymentMissingMessage = 'دفعة الالتزام غير موجودة أو ألغيت سابقًا.';

const debtMissingMessage = 'الدين غير موجود.';
const receivableMissingMessage = 'المستحق غير موجود.';

const payoutTakenInstalmentMessage =
  'تم قبض مبلغ هذه الجمعية مسبقًا؛ لا تُسجَّل أقساط جديدة بعد القبض.';
const payoutTakenTwiceMessage = 'تم قبض مبلغ هذه الجمعية مسبقًا؛ لا يمكن قبضه مرة ثانية.';

const associationSubcategory = 'جمعية مالية';

type Fields = Record<string, unknown>;

function isPlainObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function hasValue(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** A copy without the keys that hold no value: an optional field is left out, never null. */
function withoutEmptyFields<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => hasValue(value))) as T;
}

/**
 * Refuses a payment that is not a positive amount or exceeds what remains. The comparison is
 * exact; callers pass a remaining amount already rounded to the currency.
 */
export function assertWithinRemaining(amount: unknown, remaining: unknown): void {
  assertPositiveAmount(amount);
  if (typeof remaining !== 'number' || !Number.isFinite(remaining) || amount > remaining) {
    throw new Error(exceedsRemainingMessage);
  }
}

/**
 * A payment as it is posted and credited: rounded to the currency's decimals, so that the wallet,
 * the posted row and the record settled all move by the same amount. Refused when it is not a
 * positive amount, or when it rounds to nothing. A currency outside the table is left to the
 * posting, which refuses it.
 */
function roundedPayment(amount: unknown, currency: string): number {
  assertPositiveAmount(amount);
  const rounded = roundToCurrency(amount, currency);
  if (Number.isNaN(rounded)) return amount;
  if (rounded <= 0) throw new Error(belowSmallestUnitMessage);
  return rounded;
}

/**
 * A payment towards what remains of a record, as it is posted and credited: rounded to the
 * currency, and refused when it is not positive, exceeds what remains or rounds to nothing. When
 * nothing remains at all, that is the refusal, whatever the amount.
 */
function paymentWithinRemaining(amount: unknown, remaining: number, currency: string): number {
  assertPositiveAmount(amount);
  if (!(remaining > 0)) throw new Error(exceedsRemainingMessage);
  const payment = roundedPayment(amount, currency);
  assertWithinRemaining(payment, remaining);
  return payment;
}

/** Refuses a patch or new record that names any key outside the allowed ones. */
export function assertEditableFields(patch: unknown, allowed: readonly string[]): void {
  if (!isPlainObject(patch)) return;
  if (Object.keys(patch).some((key) => !allowed.includes(key))) {
    throw new Error(lockedKeysMessage);
  }
}

/** The checks of a recurring or annual record, in order; anything malformed is refused by text. */
export function validateObligation(record: unknown): void {
  const fields: Fields = isPlainObject(record) ? record : {};
  assertPositiveAmount(
    Object.hasOwn(fields, 'expectedAmount') ? fields.expectedAmount : fields.totalAmount,
  );
  const { title, categoryId, currency } = fields;
  if (
    typeof title !== 'string' ||
    title.trim() === '' ||
    typeof categoryId !== 'string' ||
    categoryId === '' ||
    !(currencies as readonly unknown[]).includes(currency)
  ) {
    throw new Error(incompleteObligationMessage);
  }
  const date = Object.hasOwn(fields, 'dueDate') ? fields.dueDate : fields.targetDate;
  if (typeof date !== 'string' || !isValidIsoDate(date)) throw new Error(invalidDueDateMessage);
  if (Object.hasOwn(fields, 'frequency')) {
    const { frequency, alertDaysBefore, isFixed } = fields;
    if (
      (frequency !== 'weekly' && frequency !== 'monthly' && frequency !== 'yearly') ||
      typeof alertDaysBefore !== 'number' ||
      !Number.isInteger(alertDaysBefore) ||
      alertDaysBefore < 0 ||
      typeof isFixed !== 'boolean'
    ) {
      throw new Error(invalidFrequencyMessage);
    }
  }
}

/**
 * The editable fields after a patch: the patch's value where it has one, else the record's.
 * Fields neither holds are left out.
 */
function mergeEditable<T extends object>(
  record: T,
  patch: object,
  fields: readonly string[],
): Partial<T> {
  const source = record as Fields;
  const changes = patch as Fields;
  const merged: Fields = {};
  for (const field of fields) {
    const value = hasValue(changes[field]) ? changes[field] : source[field];
    if (hasValue(value)) merged[field] = value;
  }
  return merged as Partial<T>;
}

function changesAny(record: object, merged: object, fields: readonly string[]): boolean {
  const before = record as Fields;
  const after = merged as Fields;
  return fields.some((field) => after[field] !== before[field]);
}

/** A commitment's note with the caller's own words, when it gave any, in parentheses. */
function withCallerNote(lead: string, name: string, note: string): string {
  return typeof note === 'string' && note !== '' ? `${lead}${name} (${note})` : `${lead}${name} `;
}

function indexOrThrow<T extends { id: string }>(list: T[], id: string, message: string): number {
  const index = list.findIndex((record) => record.id === id);
  if (index < 0) throw new Error(message);
  return index;
}

// Recurring obligations

export function addRecurringExpense(snapshot: HouseholdSnapshot, record: RecurringFields): void {
  assertEditableFields(record, recurringEditableFields);
  validateObligation(record);
  const fields = withoutEmptyFields(record);
  snapshot.recurringExpenses.push({ id: makeId('rec'), ...fields, status: 'pending' });
}

export function updateRecurringExpense(
  snapshot: HouseholdSnapshot,
  id: string,
  patch: RecurringPatch,
): void {
  const index = indexOrThrow(snapshot.recurringExpenses, id, recurringMissingMessage);
  const record = snapshot.recurringExpenses[index];
  assertEditableFields(patch, recurringEditableFields);
  const merged = mergeEditable(record, patch, recurringEditableFields);
  const cycleFields = [
    'expectedAmount',
    'currency',
    'categoryId',
    'dueDate',
    'frequency',
    'isFixed',
  ];
  if (isCurrentCyclePaid(snapshot, record) && changesAny(record, merged, cycleFields)) {
    throw new Error(paidCycleLockedMessage);
  }
  if (
    merged.dueDate !== undefined &&
    merged.dueDate !== record.dueDate &&
    linkedTransactions(snapshot, 'recurring', record.id).some(
      (t) => t.obligationDueDate === merged.dueDate,
    )
  ) {
    throw new Error(dueDateOfPastCycleMessage);
  }
  validateObligation(merged);
  snapshot.recurringExpenses[index] = { ...record, ...merged };
}

export function deleteRecurringExpense(snapshot: HouseholdSnapshot, id: string): void {
  const index = indexOrThrow(snapshot.recurringExpenses, id, recurringMissingMessage);
  const blocker = obligationDeleteBlocker(snapshot, 'recurring', id);
  if (blocker !== null) throw new Error(blocker);
  snapshot.recurringExpenses.splice(index, 1);
}

export function payRecurringExpense(
  snapshot: HouseholdSnapshot,
  id: string,
  walletId: string,
): void {
  const index = indexOrThrow(snapshot.recurringExpenses, id, recurringMissingMessage);
  const record = snapshot.recurringExpenses[index];
  if (isCurrentCyclePaid(snapshot, record)) throw new Error(cycleAlreadyPaidMessage);
  if (typeof record.dueDate !== 'string' || !isValidIsoDate(record.dueDate)) {
    throw new Error(invalidDueDateBeforePaymentMessage);
  }
  const payment: TransactionDraft = {
    type: 'expense',
    amount: roundedPayment(record.expectedAmount, record.currency),
    originalCurrency: record.currency,
    exchangeRate: rateToSyp(snapshot.exchangeRates, record.currency, 'record'),
    categoryId: record.categoryId,
    walletId,
    date: nowTimestamp(),
    notes: `سداد فاتورة دورية: ${record.title}`,
    isPaid: true,
    refType: 'recurring',
    refId: record.id,
    obligationDueDate: record.dueDate,
  };
  // Kept on the payment so that undoing it can give the bill back its earlier payment date.
  if (typeof record.lastPaidDate === 'string' && record.lastPaidDate !== '') {
    payment.obligationPreviousLastPaidDate = record.lastPaidDate;
  }
  const stored = postTransaction(snapshot, payment);
  snapshot.recurringExpenses[index] = { ...record, status: 'paid', lastPaidDate: stored.date };
}

/** Moves a paid bill to its next cycle; time passing never does this by itself. */
export function startNextRecurringCycle(snapshot: HouseholdSnapshot, id: string): void {
  const index = indexOrThrow(snapshot.recurringExpenses, id, recurringMissingMessage);
  const record = snapshot.recurringExpenses[index];
  if (record.status !== 'paid') throw new Error(cycleNotPaidMessage);
  const next = nextDueDate(record.dueDate, record.frequency);
  if (
    linkedTransactions(snapshot, 'recurring', record.id).some((t) => t.obligationDueDate === next)
  ) {
    throw new Error(nextCycleLinkedMessage);
  }
  snapshot.recurringExpenses[index] = { ...record, dueDate: next, status: 'pending' };
}

// Annual obligations: the paid amount is never stored, it is the sum of the linked payments.

export function addAnnualExpense(snapshot: HouseholdSnapshot, record: AnnualFields): void {
  assertEditableFields(record, annualEditableFields);
  validateObligation(record);
  snapshot.annualExpenses.push({ id: makeId('ann'), ...withoutEmptyFields(record) });
}

export function updateAnnualExpense(
  snapshot: HouseholdSnapshot,
  id: string,
  patch: AnnualPatch,
): void {
  const index = indexOrThrow(snapshot.annualExpenses, id, annualMissingMessage);
  const record = snapshot.annualExpenses[index];
  assertEditableFields(patch, annualEditableFields);
  const merged = mergeEditable(record, patch, annualEditableFields);
  const paid = annualPaidAmount(snapshot, record.id, record.currency);
  const lockedFields = ['totalAmount', 'currency', 'categoryId', 'targetDate'];
  if (paid > 0 && changesAny(record, merged, lockedFields)) {
    throw new Error(paidAnnualLockedMessage);
  }
  validateObligation(merged);
  snapshot.annualExpenses[index] = { ...record, ...merged };
}

export function deleteAnnualExpense(snapshot: HouseholdSnapshot, id: string): void {
  const index = indexOrThrow(snapshot.annualExpenses, id, annualMissingMessage);
  const blocker = obligationDeleteBlocker(snapshot, 'annual', id);
  if (blocker !== null) throw new Error(blocker);
  snapshot.annualExpenses.splice(index, 1);
}

export function payAnnualExpense(
  snapshot: HouseholdSnapshot,
  id: string,
  amount: number,
  walletId: string,
): void {
  const record =
    snapshot.annualExpenses[indexOrThrow(snapshot.annualExpenses, id, annualMissingMessage)];
  const { remaining } = annualFigures(snapshot, record);
  const payment = paymentWithinRemaining(amount, remaining, record.currency);
  postTransaction(snapshot, {
    type: 'expense',
    amount: payment,
    originalCurrency: record.currency,
    exchangeRate: rateToSyp(snapshot.exchangeRates, record.currency, 'record'),
    categoryId: record.categoryId,
    walletId,
    date: nowTimestamp(),
    notes: `سداد التزام سنوي: ${record.title}`,
    isPaid: true,
    refType: 'annual',
    refId: record.id,
  });
}

/**
 * Takes back a recurring or annual payment: the wallet gets the amount back and the row goes. A
 * recurring bill returns to its unpaid cycle with its earlier payment date, if it had one.
 */
export function undoObligationPayment(snapshot: HouseholdSnapshot, transactionId: string): void {
  const index = indexOrThrow(snapshot.transactions, transactionId, paymentMissingMessage);
  const payment = snapshot.transactions[index];
  const blocker = paymentUndoBlocker(snapshot, payment);
  if (blocker !== null) throw new Error(blocker);
  const walletIndex = snapshot.wallets.findIndex((w) => w.id === payment.walletId);
  const wallet = snapshot.wallets[walletIndex];
  snapshot.wallets[walletIndex] = { ...wallet, balance: wallet.balance + payment.amount };
  snapshot.transactions.splice(index, 1);
  if (payment.refType !== 'recurring') return;
  const recordIndex = snapshot.recurringExpenses.findIndex((r) => r.id === payment.refId);
  const { lastPaidDate: _dropped, ...record } = snapshot.recurringExpenses[recordIndex];
  snapshot.recurringExpenses[recordIndex] =
    payment.obligationPreviousLastPaidDate !== undefined
      ? { ...record, status: 'pending', lastPaidDate: payment.obligationPreviousLastPaidDate }
      : { ...record, status: 'pending' };
}

// Debts and receivables. Amounts settled so far and what remains are kept rounded to the
// currency, so that cents adding up in binary never leave a sliver open or refuse the last cent.

/**
 * What remains of a debt or receivable as its payments are checked against: the stored amount
 * rounded to the currency. The debts view shows and limits its payment forms by the same figure.
 */
export function remainingToSettle(
  record: Readonly<Pick<DebtPayable, 'remainingAmount' | 'currency'>>,
): number {
  return roundToCurrency(record.remainingAmount, record.currency);
}

interface Settlement {
  /** The payment as posted: what the record is credited with. */
  payment: number;
  settled: number;
  remaining: number;
}

/** `remaining` is what `remainingToSettle` gives for the record. */
function settle(
  original: number,
  settledBefore: number,
  remaining: number,
  amount: number,
  currency: Currency,
): Settlement {
  const payment = paymentWithinRemaining(amount, remaining, currency);
  const settled = roundToCurrency(settledBefore + payment, currency);
  return {
    payment,
    settled,
    remaining: Math.max(0, roundToCurrency(original - settled, currency)),
  };
}

export function addDebtPayable(snapshot: HouseholdSnapshot, debt: DebtDraft): void {
  assertPositiveAmount(debt.originalAmount);
  const { id: _ignoredId, ...fields } = withoutEmptyFields(debt);
  snapshot.debtsPayable.push({
    id: makeId('debt'),
    ...fields,
    rateAtCreation: rateToSyp(snapshot.exchangeRates, debt.currency, 'proposal'),
    paidAmount: 0,
    remainingAmount: debt.originalAmount,
    status: 'active',
  });
}

export function payDebt(
  snapshot: HouseholdSnapshot,
  id: string,
  amount: number,
  walletId: string,
  note: string = '',
): void {
  const index = indexOrThrow(snapshot.debtsPayable, id, debtMissingMessage);
  const debt = snapshot.debtsPayable[index];
  const { payment, settled, remaining } = settle(
    debt.originalAmount,
    debt.paidAmount,
    remainingToSettle(debt),
    amount,
    debt.currency,
  );
  postTransaction(snapshot, {
    type: 'expense',
    amount: payment,
    originalCurrency: debt.currency,
    exchangeRate: rateToSyp(snapshot.exchangeRates, debt.currency, 'record'),
    categoryId: 'cat-other',
    walletId,
    date: nowTimestamp(),
    notes: withCallerNote('دفعة تسديد دين لـ ', debt.creditorName, note),
    isPaid: true,
    refType: 'debt',
    refId: debt.id,
  });
  snapshot.debtsPayable[index] = {
    ...debt,
    paidAmount: settled,
    remainingAmount: remaining,
    status: remaining === 0 ? 'paid' : 'partial',
  };
}

export function addReceivable(snapshot: HouseholdSnapshot, receivable: ReceivableDraft): void {
  assertPositiveAmount(receivable.originalAmount);
  const { id: _ignoredId, ...fields } = withoutEmptyFields(receivable);
  snapshot.receivables.push({
    id: makeId('rec'),
    ...fields,
    rateAtCreation: rateToSyp(snapshot.exchangeRates, receivable.currency, 'proposal'),
    collectedAmount: 0,
    remainingAmount: receivable.originalAmount,
    status: 'pending',
  });
}

export function collectReceivable(
  snapshot: HouseholdSnapshot,
  id: string,
  amount: number,
  walletId: string,
  note: string = '',
): void {
  const index = indexOrThrow(snapshot.receivables, id, receivableMissingMessage);
  const receivable = snapshot.receivables[index];
  const { payment, settled, remaining } = settle(
    receivable.originalAmount,
    receivable.collectedAmount,
    remainingToSettle(receivable),
    amount,
    receivable.currency,
  );
  postTransaction(snapshot, {
    type: 'income',
    amount: payment,
    originalCurrency: receivable.currency,
    exchangeRate: rateToSyp(snapshot.exchangeRates, receivable.currency, 'record'),
    categoryId: 'cat-inc-freelance',
    walletId,
    date: nowTimestamp(),
    notes: withCallerNote('تحصيل مبلغ مستحق من ', receivable.debtorName, note),
    refType: 'receivable',
    refId: receivable.id,
  });
  snapshot.receivables[index] = {
    ...receivable,
    collectedAmount: settled,
    remainingAmount: remaining,
    status: remaining === 0 ? 'collected' : 'partial',
  };
}

// Savings associations: instalments and the payout are final.

export function addAssociation(snapshot: HouseholdSnapshot, association: AssociationDraft): void {
  const { id: _ignoredId, ...fields } = withoutEmptyFields(association);
  snapshot.associations.push({
    id: makeId('assoc'),
    ...fields,
    paidInstallmentsCount: 0,
    isPayoutReceived: false,
  });
}

export function payAssociationInstallment(
  snapshot: HouseholdSnapshot,
  id: string,
  walletId: string,
): void {
  const index = snapshot.associations.findIndex((a) => a.id === id);
  if (index < 0) return;
  const association = snapshot.associations[index];
  if (association.isPayoutReceived) throw new Error(payoutTakenInstalmentMessage);
  const total = association.totalInstallments;
  if (association.paidInstallmentsCount >= total) {
    throw new Error(`اكتمل عدد أقساط الجمعية (${String(total)} دفعات). لا يمكن تسجيل دفعة إضافية.`);
  }
  const number = association.paidInstallmentsCount + 1;
  postTransaction(snapshot, {
    type: 'expense',
    amount: roundedPayment(association.payoutTurnAmount, association.currency),
    originalCurrency: association.currency,
    exchangeRate: rateToSyp(snapshot.exchangeRates, association.currency, 'record'),
    categoryId: 'cat-other',
    subcategory: associationSubcategory,
    walletId,
    date: nowTimestamp(),
    notes: `دفعة جمعية: ${association.title} (الدفعة رقم ${String(number)} من ${String(total)})`,
    refType: 'association',
    refId: association.id,
  });
  snapshot.associations[index] = { ...association, paidInstallmentsCount: number };
}

/**
 * The payout is every instalment, whatever number of them has been paid so far: the instalment
 * times their number, rounded once, as the associations view and the statement show it.
 */
export function receiveAssociationPayout(
  snapshot: HouseholdSnapshot,
  id: string,
  walletId: string,
): void {
  const index = snapshot.associations.findIndex((a) => a.id === id);
  if (index < 0) return;
  const association = snapshot.associations[index];
  if (association.isPayoutReceived) throw new Error(payoutTakenTwiceMessage);
  const { currency, totalInstallments: total } = association;
  postTransaction(snapshot, {
    type: 'income',
    amount: roundedPayment(associationPayout(association), currency),
    originalCurrency: association.currency,
    exchangeRate: rateToSyp(snapshot.exchangeRates, association.currency, 'record'),
    categoryId: 'cat-inc-salary',
    subcategory: associationSubcategory,
    walletId,
    date: nowTimestamp(),
    notes: `قبض مبلغ الجمعية: ${association.title} (${String(association.payoutTurnAmount)} × ${String(total)} دفعات)`,
    refType: 'association',
    refId: association.id,
  });
  snapshot.associations[index] = { ...association, isPayoutReceived: true };
}

// Reminders

export function addReminder(snapshot: HouseholdSnapshot, reminder: ReminderDraft): void {
  pushReminder(snapshot, withoutEmptyFields(reminder));
}

export function markReminderAsRead(snapshot: HouseholdSnapshot, id: string): void {
  const index = snapshot.reminders.findIndex((r) => r.id === id);
  if (index < 0) return;
  snapshot.reminders[index] = { ...snapshot.reminders[index], isRead: true };
}
