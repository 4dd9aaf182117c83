// What the obligation dialog works with: which obligation a request names, the fields it opens
// with, what is still due, whether a payment may be sent, and the record an edit sends.
import type { AnnualFields, RecurringFields } from '../core/commitments';
import { formatIsoDate } from '../core/dates';
import type {
  AnnualExpense,
  Currency,
  DeepReadonly,
  HouseholdSnapshot,
  RecurringExpense,
  RecurringFrequency,
  Transaction,
  Wallet,
} from '../core/model';
import { roundToCurrency } from '../core/money';
import { annualFigures, isCurrentCyclePaid } from '../core/obligations';
import { walletsOfCurrency } from '../core/walletChoice';
import { useShallow } from 'zustand/react/shallow';
import { useHouseholdStore } from '../shell/hooks';

export type ObligationKind = 'recurring' | 'annual';
export type ObligationAction = 'edit' | 'pay' | 'next' | 'undo' | 'delete';

/** What opens the dialog: an action on an obligation of a kind (no id when adding one). */
export interface ObligationRequest {
  action: ObligationAction;
  kind: ObligationKind;
  id?: string;
  /** The payment an undo takes back. */
  transactionId?: string;
}

export type Household = DeepReadonly<
  Pick<
    HouseholdSnapshot,
    'transactions' | 'recurringExpenses' | 'annualExpenses' | 'wallets' | 'categories'
  >
>;

/** The collections the obligations view and its dialog read; other changes do not redraw them. */
export function useHousehold(): Household {
  return useHouseholdStore(
    useShallow((state) => ({
      transactions: state.transactions,
      recurringExpenses: state.recurringExpenses,
      annualExpenses: state.annualExpenses,
      wallets: state.wallets,
      categories: state.categories,
    })),
  );
}

export type Obligation =
  | { kind: 'recurring'; record: DeepReadonly<RecurringExpense> }
  | { kind: 'annual'; record: DeepReadonly<AnnualExpense> };

export interface ObligationFields {
  title: string;
  /** As typed. */
  amount: string;
  currency: Currency;
  categoryId: string;
  /** YYYY-MM-DD; empty while the picker is incomplete. */
  date: string;
  frequency: RecurringFrequency;
  /** As typed. */
  alertDaysBefore: string;
  isFixed: boolean;
  notes: string;
  walletId: string;
}

export const frequencyLabels: Readonly<Record<RecurringFrequency, string>> = Object.freeze({
  weekly: 'أسبوعي',
  monthly: 'شهري',
  yearly: 'سنوي',
});

export function findObligation(
  data: Household,
  kind: ObligationKind,
  id: string | undefined,
): Obligation | null {
  if (id === undefined) return null;
  if (kind === 'recurring') {
    const record = data.recurringExpenses.find((r) => r.id === id);
    return record ? { kind, record } : null;
  }
  const record = data.annualExpenses.find((a) => a.id === id);
  return record ? { kind, record } : null;
}

/** A number as typed; NaN for an empty text, so that an empty field is never read as 0. */
export function typedNumber(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text);
}

/** A bill's payment as the operation posts it: its amount rounded to the currency. */
export function cycleAmount(record: DeepReadonly<RecurringExpense>): number {
  return roundToCurrency(record.expectedAmount, record.currency);
}

/** What is still to be paid: a bill's cycle amount until it is paid, an annual remaining. */
export function amountStillDue(data: Household, obligation: Obligation): number {
  if (obligation.kind === 'recurring') {
    return isCurrentCyclePaid(data, obligation.record) ? 0 : cycleAmount(obligation.record);
  }
  return annualFigures(data, obligation.record).remaining;
}

/**
 * The edit form is locked once money moved: a bill whose current cycle is paid, an annual
 * obligation with anything paid.
 */
export function isLocked(data: Household, obligation: Obligation | null): boolean {
  if (obligation === null) return false;
  if (obligation.kind === 'recurring') return isCurrentCyclePaid(data, obligation.record);
  return annualFigures(data, obligation.record).paid > 0;
}

/** The fields of a new opening: the obligation's own values, or the defaults when adding. */
export function openingFields(data: Household, request: ObligationRequest): ObligationFields {
  const obligation = findObligation(data, request.kind, request.id);
  const firstExpenseCategory = data.categories.find((c) => c.type === 'expense');
  const currency = obligation?.record.currency ?? 'SYP';
  let amount = '';
  let date = formatIsoDate();
  if (obligation?.kind === 'recurring') {
    amount = String(obligation.record.expectedAmount);
    date = obligation.record.dueDate;
  } else if (obligation?.kind === 'annual') {
    const total = obligation.record.totalAmount;
    amount = String(request.action === 'pay' ? amountStillDue(data, obligation) : total);
    date = obligation.record.targetDate;
  }
  const recurring = obligation?.kind === 'recurring' ? obligation.record : null;
  return {
    title: obligation?.record.title ?? '',
    amount,
    currency,
    categoryId: obligation?.record.categoryId ?? firstExpenseCategory?.id ?? '',
    date,
    frequency: recurring?.frequency ?? 'monthly',
    alertDaysBefore: String(recurring?.alertDaysBefore ?? 3),
    isFixed: recurring?.isFixed ?? true,
    notes: obligation?.record.notes ?? '',
    walletId: walletsOfCurrency(data.wallets, currency)[0]?.id ?? '',
  };
}

/** What an edit sends for a recurring obligation; the operation checks every value again. */
export function recurringRecord(fields: ObligationFields): RecurringFields {
  return {
    title: fields.title.trim(),
    categoryId: fields.categoryId,
    currency: fields.currency,
    notes: fields.notes,
    expectedAmount: typedNumber(fields.amount),
    dueDate: fields.date,
    frequency: fields.frequency,
    alertDaysBefore: typedNumber(fields.alertDaysBefore),
    isFixed: fields.isFixed,
  };
}

/** What an edit sends for an annual obligation. */
export function annualRecord(fields: ObligationFields): AnnualFields {
  return {
    title: fields.title.trim(),
    categoryId: fields.categoryId,
    currency: fields.currency,
    notes: fields.notes,
    totalAmount: typedNumber(fields.amount),
    targetDate: fields.date,
  };
}

export interface PaymentCheck {
  amount: number;
  wallet: DeepReadonly<Wallet> | null;
  stillDue: number;
  valid: boolean;
}

/**
 * A payment may be sent with a listed wallet and an amount above 0 and not above what is still
 * due; a bill is always paid whole.
 */
export function checkPayment(
  data: Household,
  obligation: Obligation,
  fields: ObligationFields,
): PaymentCheck {
  const stillDue = amountStillDue(data, obligation);
  const amount =
    obligation.kind === 'recurring' ? cycleAmount(obligation.record) : typedNumber(fields.amount);
  const currency = obligation.record.currency;
  const wallet =
    walletsOfCurrency(data.wallets, currency).find((w) => w.id === fields.walletId) ?? null;
  const valid = wallet !== null && Number.isFinite(amount) && amount > 0 && amount <= stillDue;
  return { amount, wallet, stillDue, valid };
}

/** The payment an undo names, when it is still there. */
export function findPayment(
  data: Household,
  transactionId: string | undefined,
): DeepReadonly<Transaction> | null {
  return data.transactions.find((t) => t.id === transactionId) ?? null;
}
