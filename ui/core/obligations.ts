// Questions the commitment views and operations ask about recurring and annual obligations.
// None of them changes the snapshot.
import { daysInMonth, formatIsoDate, isValidIsoDate, toLocalDate, type DateInput } from './dates';
import type {
  AnnualExpense,
  Currency,
  DeepReadonly,
  HouseholdSnapshot,
  RecurringExpense,
  RefType,
  Transaction,
} from './model';
import { roundToCurrency } from './money';

type SnapshotView<K extends keyof HouseholdSnapshot> = DeepReadonly<Pick<HouseholdSnapshot, K>>;

const dueDateInvalidMessage = 'تاريخ الاستحقاق غير صالح.';
const frequencyInvalidMessage = 'تكرار الالتزام غير صالح.';
const nextCycleOutOfRangeMessage = 'تاريخ الدورة التالية خارج النطاق المسموح.';

const linkedObligationDeleteMessage =
  'لا يمكن حذف التزام مرتبط بحركات مالية. ألغِ الدفعات المسموح بها من سجل الالتزام أولًا؛ الدورات السابقة محفوظة للحسابات.';
const paidHistoryDeleteMessage =
  'لا يمكن حذف التزام دوري له سداد تاريخي، حتى إن لم تتوفر حركاته القديمة. يبقى السجل محفوظًا دون إنشاء أو عكس مبالغ افتراضية.';

const undoNotObligationPaymentMessage = 'هذه الحركة ليست دفعة التزام قابلة للإلغاء من هذا القسم.';
const undoInvalidAmountMessage = 'مبلغ الدفعة غير صالح للعكس الآمن.';
const undoRecurringMissingMessage = 'سجل الالتزام الأصلي غير موجود؛ لا يمكن عكس الدفعة بأمان.';
const undoNoCycleMessage =
  'دفعة تاريخية بلا تعريف للدورة؛ لا يمكن إلغاؤها دون تخمين أثرها المحاسبي.';
const undoPastCycleMessage = 'دفعة دورة سابقة محفوظة؛ الإلغاء متاح للدورة الحالية فقط.';
const undoCycleMismatchMessage = 'بيانات الدورة لا تطابق دفعة منفردة؛ لا يمكن عكسها بأمان.';
const undoAnnualMismatchMessage = 'سجل الالتزام الأصلي أو عملته لا يطابق الدفعة.';
const undoWalletMismatchMessage =
  'المحفظة الأصلية غير موجودة أو عملتها لا تطابق الدفعة؛ لا يمكن رد المبلغ بأمان.';

/** The transactions that belong to one commitment, in stored order. */
export function linkedTransactions(
  snapshot: SnapshotView<'transactions'>,
  refType: RefType,
  refId: string,
): DeepReadonly<Transaction>[] {
  return snapshot.transactions.filter((t) => t.refType === refType && t.refId === refId);
}

/** The transactions of one commitment, in stored order. */
export type LinkedTransactionsOf = (
  refType: RefType,
  refId: string,
) => ReadonlyArray<DeepReadonly<Transaction>>;

const noTransactions: ReadonlyArray<DeepReadonly<Transaction>> = Object.freeze([]);

/**
 * `linkedTransactions` for every commitment at once: the log is walked here, once, for a view
 * that asks about many commitments, each several times.
 */
export function linkedTransactionsLookup(
  snapshot: SnapshotView<'transactions'>,
): LinkedTransactionsOf {
  const groups = new Map<RefType, Map<string, DeepReadonly<Transaction>[]>>();
  for (const transaction of snapshot.transactions) {
    const { refType, refId } = transaction;
    if (refType === undefined || refId === undefined) continue;
    let ofType = groups.get(refType);
    if (!ofType) groups.set(refType, (ofType = new Map()));
    const group = ofType.get(refId);
    if (group) group.push(transaction);
    else ofType.set(refId, [transaction]);
  }
  return (refType, refId) => groups.get(refType)?.get(refId) ?? noTransactions;
}

/** What has been paid towards an annual obligation, in the given currency when one is given. */
export function annualPaidAmount(
  snapshot: SnapshotView<'transactions'>,
  annualId: string,
  currency?: Currency,
): number {
  return linkedTransactions(snapshot, 'annual', annualId)
    .filter((t) => t.type === 'expense')
    .filter((t) => currency === undefined || t.originalCurrency === currency)
    .reduce((sum, t) => sum + t.amount, 0);
}

export interface AnnualFigures {
  /** Paid in the obligation's own currency. */
  paid: number;
  /** What is still to be paid, never below 0. */
  remaining: number;
}

/**
 * What has been paid towards an annual obligation in its own currency and what remains of it,
 * both rounded to the currency as payments are posted. The view, the payment form's limit and
 * the payment's own check use these figures, so they never disagree by a fraction of a cent.
 */
export function annualFigures(
  snapshot: SnapshotView<'transactions'>,
  record: DeepReadonly<Pick<AnnualExpense, 'id' | 'totalAmount' | 'currency'>>,
): AnnualFigures {
  const paid = annualPaidAmount(snapshot, record.id, record.currency);
  return {
    paid: roundToCurrency(paid, record.currency),
    remaining: Math.max(0, roundToCurrency(record.totalAmount - paid, record.currency)),
  };
}

export function hasMixedCurrencyAnnualPayments(
  snapshot: SnapshotView<'transactions'>,
  annualId: string,
  currency: Currency,
): boolean {
  return linkedTransactions(snapshot, 'annual', annualId).some(
    (t) => t.type === 'expense' && t.originalCurrency !== currency,
  );
}

/** Whole calendar months from now to the target's month, at least 1. */
export function monthsUntilTarget(date: DateInput, now: Date = new Date()): number {
  const target = toLocalDate(date);
  if (!target) return 1;
  const months =
    (target.getFullYear() - now.getFullYear()) * 12 + (target.getMonth() - now.getMonth());
  return Math.max(1, months);
}

/** What has to be put aside each month to reach the target in time. */
export function monthlyEstimate(
  remaining: number,
  date: DateInput,
  now: Date = new Date(),
): number {
  return remaining / monthsUntilTarget(date, now);
}

export function isCurrentCyclePaid(
  snapshot: SnapshotView<'transactions'>,
  recurring: DeepReadonly<RecurringExpense>,
): boolean {
  if (recurring.status === 'paid') return true;
  return linkedTransactions(snapshot, 'recurring', recurring.id).some(
    (t) =>
      t.type === 'expense' &&
      t.obligationDueDate !== undefined &&
      t.obligationDueDate === recurring.dueDate,
  );
}

/**
 * The due date of the next cycle. A day past the end of the target month becomes its last day,
 * and the original day is not restored later (31 January, 28 February, 28 March).
 */
export function nextDueDate(dueDate: string, frequency: string): string {
  if (!isValidIsoDate(dueDate)) throw new Error(dueDateInvalidMessage);
  const year = Number(dueDate.slice(0, 4));
  const month = Number(dueDate.slice(5, 7));
  const day = Number(dueDate.slice(8, 10));
  let next: Date;
  if (frequency === 'weekly') {
    next = new Date(year, month - 1, day + 7);
  } else if (frequency === 'monthly' || frequency === 'yearly') {
    const targetYear = frequency === 'yearly' ? year + 1 : year + Math.floor(month / 12);
    const targetMonth = frequency === 'yearly' ? month : (month % 12) + 1;
    const targetDay = Math.min(day, daysInMonth(targetYear, targetMonth));
    next = new Date(targetYear, targetMonth - 1, targetDay);
  } else {
    throw new Error(frequencyInvalidMessage);
  }
  const text = formatIsoDate(next);
  if (!isValidIsoDate(text)) throw new Error(nextCycleOutOfRangeMessage);
  return text;
}

/** Why an obligation may not be deleted, or null when it may. */
export function obligationDeleteBlocker(
  snapshot: SnapshotView<'transactions' | 'recurringExpenses'>,
  kind: 'recurring' | 'annual',
  id: string,
): string | null {
  if (linkedTransactions(snapshot, kind, id).length > 0) return linkedObligationDeleteMessage;
  if (kind === 'recurring') {
    const record = snapshot.recurringExpenses.find((r) => r.id === id);
    if (record && (record.status === 'paid' || (record.lastPaidDate ?? '') !== '')) {
      return paidHistoryDeleteMessage;
    }
  }
  return null;
}

/** Why a payment may not be undone, or null when it may. */
export function paymentUndoBlocker(
  snapshot: SnapshotView<'transactions' | 'recurringExpenses' | 'annualExpenses' | 'wallets'>,
  transaction: DeepReadonly<Transaction>,
): string | null {
  const t = transaction;
  if (t.type !== 'expense' || (t.refType !== 'recurring' && t.refType !== 'annual')) {
    return undoNotObligationPaymentMessage;
  }
  if (typeof t.amount !== 'number' || !Number.isFinite(t.amount) || t.amount <= 0) {
    return undoInvalidAmountMessage;
  }
  if (t.refType === 'recurring') {
    const record = snapshot.recurringExpenses.find((r) => r.id === t.refId);
    if (!record) return undoRecurringMissingMessage;
    if (t.obligationDueDate === undefined || !isValidIsoDate(t.obligationDueDate)) {
      return undoNoCycleMessage;
    }
    if (t.obligationDueDate !== record.dueDate) return undoPastCycleMessage;
    const anotherPaymentOfCycle = linkedTransactions(snapshot, 'recurring', record.id).some(
      (other) => other.id !== t.id && other.obligationDueDate === record.dueDate,
    );
    // A bill's payment is its amount rounded to the currency; payments made before that rule
    // carry the amount as it was stored.
    const isBillAmount =
      t.amount === record.expectedAmount ||
      t.amount === roundToCurrency(record.expectedAmount, record.currency);
    if (
      record.status !== 'paid' ||
      record.currency !== t.originalCurrency ||
      !isBillAmount ||
      anotherPaymentOfCycle
    ) {
      return undoCycleMismatchMessage;
    }
  } else {
    const record = snapshot.annualExpenses.find((a) => a.id === t.refId);
    if (!record || record.currency !== t.originalCurrency) return undoAnnualMismatchMessage;
  }
  const wallet = snapshot.wallets.find((w) => w.id === t.walletId);
  if (
    !wallet ||
    wallet.currency !== t.originalCurrency ||
    !Number.isFinite(wallet.balance + t.amount)
  ) {
    return undoWalletMismatchMessage;
  }
  return null;
}
