// Operations on the ledger itself: transactions, transfers, rates, the family, wallets,
// categories, budgets and security. Each changes the working copy it is given or throws an
// Arabic sentence; an id that matches nothing changes nothing.
import { nowTimestamp } from './dates';
import { makeId } from './ids';
import type {
  Budget,
  Category,
  Currency,
  FamilyMember,
  FamilyProfile,
  HouseholdSnapshot,
  SecuritySettings,
  Transaction,
  Wallet,
} from './model';
import { convertRounded } from './money';
import {
  assertNotLinked,
  assertNotTransfer,
  assertPositiveAmount,
  balanceEffect,
  postTransaction,
  pushReminder,
  resolvePosting,
  storedTransaction,
  type TransactionDraft,
} from './posting';

/** A record as callers hand it in; any id it carries is replaced by a new one. */
export type NewRecord<T extends { id: string }> = Omit<T, 'id'> & { id?: string };

const ordinaryRowMessage =
  'لا يُسجَّل في سجل العمليات إلا دخل أو مصروف عادي؛ التحويلات تتم من شاشة المحافظ، ودفعات الالتزامات والديون والجمعيات من أقسامها.';
const walletCurrencyChangedMessage =
  'عملة المحفظة تغيّرت بعد تسجيل هذه الحركة؛ لا يمكن عكس أثرها على الرصيد بأمان. أعد المحفظة إلى عملة الحركة أو صحّح رصيدها من شاشة المحافظ.';
const transferWalletMissingMessage =
  'محفظة المصدر أو الوجهة غير موجودة. اختر محفظتين موجودتين للتحويل.';
const sameWalletMessage = 'محفظة المصدر والوجهة واحدة. اختر محفظتين مختلفتين للتحويل.';
const invalidRatesMessage = 'يجب أن تكون أسعار الصرف أرقامًا صالحة أكبر من صفر.';
export const zeroCreditTransferMessage =
  'المبلغ المحوَّل أصغر من أصغر وحدة في عملة محفظة الوجهة فلن يصل إليها شيء؛ أدخل مبلغًا أكبر.';

const defaultTransferNote = 'تحويل بين المحافظ';
const defaultRateSource = 'إدخال يدوي';

function withNewId<T extends { id: string }>(id: string, record: NewRecord<T>): T {
  const { id: _ignoredId, ...fields } = record;
  return { id, ...fields } as T;
}

/**
 * Only the transfer and commitment operations write transfers and linked rows; a transaction
 * typed in the log must be a plain income or expense.
 */
function assertOrdinaryRow(transaction: TransactionDraft): void {
  const carriesLink =
    transaction.refType !== undefined ||
    transaction.refId !== undefined ||
    transaction.obligationDueDate !== undefined ||
    transaction.obligationPreviousLastPaidDate !== undefined;
  if (transaction.type === 'transfer' || carriesLink) throw new Error(ordinaryRowMessage);
}

/**
 * Taking back a transaction's effect is only sound in the currency it was posted in; a wallet
 * whose currency was changed since would be credited in the wrong money.
 */
function assertWalletStillInCurrency(snapshot: HouseholdSnapshot, transaction: Transaction): void {
  const wallet = snapshot.wallets.find((w) => w.id === transaction.walletId);
  if (wallet && wallet.currency !== transaction.originalCurrency) {
    throw new Error(walletCurrencyChangedMessage);
  }
}

export function addTransaction(snapshot: HouseholdSnapshot, transaction: TransactionDraft): void {
  assertOrdinaryRow(transaction);
  postTransaction(snapshot, transaction);
}

export function updateTransaction(
  snapshot: HouseholdSnapshot,
  id: string,
  transaction: TransactionDraft,
): void {
  const index = snapshot.transactions.findIndex((t) => t.id === id);
  if (index < 0) return;
  const stored = snapshot.transactions[index];
  assertNotLinked(stored);
  assertNotLinked(transaction);
  assertNotTransfer(stored);
  assertOrdinaryRow(transaction);
  assertWalletStillInCurrency(snapshot, stored);
  const posting = resolvePosting(snapshot, transaction);
  snapshot.wallets = snapshot.wallets.map((wallet) => {
    let balance = wallet.balance;
    if (wallet.id === stored.walletId) balance -= balanceEffect(stored);
    if (wallet.id === transaction.walletId) balance += balanceEffect(transaction);
    return { ...wallet, balance };
  });
  snapshot.transactions[index] = storedTransaction(stored.id, transaction, posting);
}

export function deleteTransaction(snapshot: HouseholdSnapshot, id: string): void {
  const index = snapshot.transactions.findIndex((t) => t.id === id);
  if (index < 0) return;
  const stored = snapshot.transactions[index];
  assertNotLinked(stored);
  assertNotTransfer(stored);
  assertWalletStillInCurrency(snapshot, stored);
  const walletIndex = snapshot.wallets.findIndex((w) => w.id === stored.walletId);
  if (walletIndex >= 0) {
    const wallet = snapshot.wallets[walletIndex];
    snapshot.wallets[walletIndex] = { ...wallet, balance: wallet.balance - balanceEffect(stored) };
  }
  snapshot.transactions.splice(index, 1);
}

/**
 * Moves money between two wallets. The target is credited the converted amount at today's
 * table rates; the one transaction written stands on the source wallet.
 */
export function transferBetweenWallets(
  snapshot: HouseholdSnapshot,
  sourceId: string,
  targetId: string,
  amount: number,
  exchangeRate?: number | null,
  note: string = defaultTransferNote,
): void {
  const sourceIndex = snapshot.wallets.findIndex((w) => w.id === sourceId);
  const targetIndex = snapshot.wallets.findIndex((w) => w.id === targetId);
  if (sourceIndex < 0 || targetIndex < 0) throw new Error(transferWalletMissingMessage);
  if (sourceId === targetId) throw new Error(sameWalletMessage);
  assertPositiveAmount(amount);
  const source = snapshot.wallets[sourceIndex];
  const target = snapshot.wallets[targetIndex];
  const credit = convertRounded(amount, source.currency, target.currency, snapshot.exchangeRates);
  // The source would lose the money and the target gain nothing.
  if (!(credit > 0)) throw new Error(zeroCreditTransferMessage);
  snapshot.wallets[sourceIndex] = { ...source, balance: source.balance - amount };
  snapshot.wallets[targetIndex] = { ...target, balance: target.balance + credit };
  const record: TransactionDraft = {
    type: 'transfer',
    amount,
    originalCurrency: source.currency,
    categoryId: 'cat-other',
    walletId: source.id,
    date: nowTimestamp(),
    notes: `${note}: من ${source.name} إلى ${target.name}`,
  };
  if (exchangeRate !== undefined && exchangeRate !== null) record.exchangeRate = exchangeRate;
  postTransaction(snapshot, record);
}

/**
 * Sets a currency's rate. Stored transactions keep the rate they were posted at; a reminder
 * records the change.
 */
export function updateExchangeRate(
  snapshot: HouseholdSnapshot,
  code: Currency,
  rateToSYP: number,
  buyRate?: number | null,
  sellRate?: number | null,
  source: string = defaultRateSource,
): void {
  const buy = buyRate ?? rateToSYP;
  const sell = sellRate ?? rateToSYP;
  for (const value of [rateToSYP, buy, sell]) {
    if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) {
      throw new Error(invalidRatesMessage);
    }
  }
  const now = nowTimestamp();
  snapshot.exchangeRates = snapshot.exchangeRates.map((rate) =>
    rate.code === code
      ? {
          ...rate,
          rateToSYP,
          buyRate: buy,
          sellRate: sell,
          source,
          isManual: true,
          updatedAt: now,
        }
      : rate,
  );
  pushReminder(snapshot, {
    title: `تم تحديث سعر صرف ${code} إلى ${String(rateToSYP)} ل.س`,
    date: now,
    type: 'exchange',
    isSystem: true,
  });
}

export function updateFamilyProfile(
  snapshot: HouseholdSnapshot,
  patch: Partial<FamilyProfile>,
): void {
  snapshot.familyProfile = { ...snapshot.familyProfile, ...patch };
}

export function addFamilyMember(
  snapshot: HouseholdSnapshot,
  member: NewRecord<FamilyMember>,
): void {
  snapshot.familyMembers.push(withNewId<FamilyMember>(makeId('mem'), member));
}

export function updateFamilyMember(
  snapshot: HouseholdSnapshot,
  id: string,
  patch: Partial<FamilyMember>,
): void {
  const index = snapshot.familyMembers.findIndex((m) => m.id === id);
  if (index < 0) return;
  snapshot.familyMembers[index] = { ...snapshot.familyMembers[index], ...patch };
}

/** Removes the member and the budgets set for it; its transactions keep their memberId. */
export function deleteFamilyMember(snapshot: HouseholdSnapshot, id: string): void {
  snapshot.familyMembers = snapshot.familyMembers.filter((m) => m.id !== id);
  snapshot.budgets = snapshot.budgets.filter((b) => !(b.type === 'member' && b.targetId === id));
}

/** The balance passed in is the opening balance; no transaction is written for it. */
export function addWallet(snapshot: HouseholdSnapshot, wallet: NewRecord<Wallet>): void {
  snapshot.wallets.push(withNewId<Wallet>(makeId('wal'), wallet));
}

/** Transactions keep their currencies and amounts whatever the patch changes. */
export function updateWallet(
  snapshot: HouseholdSnapshot,
  id: string,
  patch: Partial<Wallet>,
): void {
  const index = snapshot.wallets.findIndex((w) => w.id === id);
  if (index < 0) return;
  snapshot.wallets[index] = { ...snapshot.wallets[index], ...patch };
}

export function deleteWallet(snapshot: HouseholdSnapshot, id: string): void {
  snapshot.wallets = snapshot.wallets.filter((w) => w.id !== id);
}

export function addCategory(snapshot: HouseholdSnapshot, category: NewRecord<Category>): void {
  snapshot.categories.push(withNewId<Category>(makeId('cat'), category));
}

/** There is never more than one overall budget: saving one replaces the existing one. */
/**
 * Saves a budget in place of the one with its id, or adds it. An overall budget always replaces
 * the first overall budget in stored order, under that one's id: it is the one every view shows,
 * also when older data holds a second.
 */
export function saveBudget(snapshot: HouseholdSnapshot, budget: Budget): void {
  if (budget.type === 'overall') {
    const overallIndex = snapshot.budgets.findIndex((b) => b.type === 'overall');
    if (overallIndex >= 0) {
      snapshot.budgets[overallIndex] = { ...budget, id: snapshot.budgets[overallIndex].id };
      return;
    }
  }
  const index = snapshot.budgets.findIndex((b) => b.id === budget.id);
  if (index >= 0) snapshot.budgets[index] = budget;
  else snapshot.budgets.push(budget);
}

/** A plain-digit PIN given here is hashed by the state container before it is saved. */
export function updateSecurity(
  snapshot: HouseholdSnapshot,
  patch: Partial<SecuritySettings>,
): void {
  snapshot.security = { ...snapshot.security, ...patch };
}
