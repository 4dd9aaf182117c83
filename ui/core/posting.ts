// The posting rule every money movement goes through, and the checks the operations share.
// Operations change the working copy they are given and throw an Arabic sentence to refuse;
// the state container drops the copy on a throw, so a half-done change never survives.
import { makeId } from './ids';
import type { HouseholdSnapshot, Reminder, Transaction } from './model';
import { rateToSyp, roundToCents, toBaseAmount } from './money';

/**
 * A transaction as callers hand it in. Its id, rate and SYP amount are always replaced by the
 * posting's own; a rate given by the caller is used when present and not null.
 */
export type TransactionDraft = Omit<Transaction, 'id' | 'exchangeRate' | 'amountInBase'> & {
  id?: string;
  exchangeRate?: number | null;
  amountInBase?: number;
};

export interface ResolvedPosting {
  exchangeRate: number;
  amountInBase: number;
}

const invalidAmountMessage = 'يجب أن يكون المبلغ رقمًا صالحًا أكبر من صفر.';
const missingWalletMessage = 'المحفظة المحددة غير موجودة. اختر محفظة موجودة للسداد.';
const walletCurrencyMessage = 'عملة المحفظة لا تطابق عملة المبلغ. اختر محفظة بالعملة نفسها.';
const invalidRateMessage = 'سعر الصرف غير صالح؛ يجب أن يكون رقمًا أكبر من صفر.';
const outOfRangeMessage = 'المبلغ أو رصيد المحفظة خارج النطاق الحسابي المسموح.';
const linkedMessage =
  'هذه الحركة مرتبطة بسجل مالي. عدّلها أو ألغِ دفعتها من قسمها الأصلي (الالتزامات أو الديون أو الجمعيات)، وليس من سجل العمليات.';
const transferMessage =
  'حركات التحويل بين المحافظ لا تُعدَّل ولا تُحذف من سجل العمليات لأنها غيّرت رصيد محفظتين معًا. أنشئ تحويلًا جديدًا بالمبلغ الصحيح، وصحّح رصيد المحفظة من شاشة المحافظ إن لزم.';

function isPresent(value: unknown): boolean {
  return value !== undefined && value !== null;
}

export function assertPositiveAmount(amount: unknown): asserts amount is number {
  if (typeof amount !== 'number' || !Number.isFinite(amount) || amount <= 0) {
    throw new Error(invalidAmountMessage);
  }
}

/** The checks of a posting, in order; gives the rate and the SYP amount to store. */
export function resolvePosting(
  snapshot: HouseholdSnapshot,
  transaction: TransactionDraft,
): ResolvedPosting {
  const { amount, originalCurrency: currency } = transaction;
  assertPositiveAmount(amount);
  const wallet = snapshot.wallets.find((w) => w.id === transaction.walletId);
  if (!wallet) throw new Error(missingWalletMessage);
  if (wallet.currency !== currency) throw new Error(walletCurrencyMessage);
  const givenRate = transaction.exchangeRate;
  const rate: unknown = isPresent(givenRate)
    ? givenRate
    : currency === 'SYP'
      ? 1
      : rateToSyp(snapshot.exchangeRates, currency, 'record');
  if (typeof rate !== 'number' || !Number.isFinite(rate) || rate <= 0) {
    throw new Error(invalidRateMessage);
  }
  // Fixed to the cent, so that sums of posted values carry no binary dust.
  const amountInBase = roundToCents(toBaseAmount(amount, currency, rate, snapshot.exchangeRates));
  if (
    !Number.isFinite(amountInBase) ||
    !Number.isFinite(wallet.balance + amount) ||
    !Number.isFinite(wallet.balance - amount)
  ) {
    throw new Error(outOfRangeMessage);
  }
  return { exchangeRate: rate, amountInBase };
}

/** What a transaction does to its wallet's balance. */
export function balanceEffect(transaction: Pick<Transaction, 'type' | 'amount'>): number {
  if (transaction.type === 'income') return transaction.amount;
  if (transaction.type === 'expense') return -transaction.amount;
  return 0;
}

/** The stored form: the given fields under the given id, with the resolved rate and amount. */
export function storedTransaction(
  id: string,
  transaction: TransactionDraft,
  posting: ResolvedPosting,
): Transaction {
  const {
    id: _ignoredId,
    exchangeRate: _ignoredRate,
    amountInBase: _ignoredBase,
    ...fields
  } = transaction;
  return { id, ...fields, exchangeRate: posting.exchangeRate, amountInBase: posting.amountInBase };
}

/**
 * Posts one transaction: it goes to the front of the list and an income or expense moves its
 * wallet's balance (a transfer moves its balances itself). Returns what was stored.
 */
export function postTransaction(
  snapshot: HouseholdSnapshot,
  transaction: TransactionDraft,
): Transaction {
  const posting = resolvePosting(snapshot, transaction);
  const stored = storedTransaction(makeId('tx'), transaction, posting);
  snapshot.transactions.unshift(stored);
  const index = snapshot.wallets.findIndex((w) => w.id === stored.walletId);
  const wallet = snapshot.wallets[index];
  snapshot.wallets[index] = { ...wallet, balance: wallet.balance + balanceEffect(stored) };
  return stored;
}

export function assertNotLinked(transaction: Pick<Transaction, 'refType'>): void {
  if (isPresent(transaction.refType)) throw new Error(linkedMessage);
}

export function assertNotTransfer(transaction: Pick<Transaction, 'type'>): void {
  if (transaction.type === 'transfer') throw new Error(transferMessage);
}

/** Puts a reminder at the front of the list, unread and under a new id. */
export function pushReminder(
  snapshot: HouseholdSnapshot,
  reminder: Omit<Reminder, 'id' | 'isRead'> & { id?: string; isRead?: boolean },
): Reminder {
  const { id: _ignoredId, isRead: _ignoredRead, ...fields } = reminder;
  const stored: Reminder = { id: makeId('rem'), ...fields, isRead: false };
  snapshot.reminders.unshift(stored);
  return stored;
}
