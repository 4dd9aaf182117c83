// The values of the two entry dialogs and what they send: which wallet and category are in use,
// the rate the SYP value is fixed at, and the payload of the domain operation.
import { toLocalDate } from '../core/dates';
import type {
  Category,
  Currency,
  DeepReadonly,
  ExchangeRate,
  List,
  Transaction,
  Wallet,
} from '../core/model';
import { decimalOrZero } from '../core/numberText';
import { rateToSyp } from '../core/money';
import type { TransactionDraft } from '../core/posting';
import { walletForCurrency } from '../core/walletChoice';

export type EntryType = 'expense' | 'income';

export interface EntryValues {
  type: EntryType;
  /** As typed. */
  amount: string;
  currency: Currency;
  categoryId: string;
  subcategory: string;
  /** Empty for none. */
  memberId: string;
  /** The remembered choice; the one in use may differ (see walletInUse). */
  walletId: string;
  isEssential: boolean;
  payeeOrSource: string;
  notes: string;
  /** Local YYYY-MM-DDTHH:MM; empty while the picker is incomplete. */
  dateTime: string;
}

export const invalidDateTimeMessage = 'يرجى اختيار تاريخ ووقت صالحين للعملية.';

/** The remembered wallet when it holds the currency, else the first that does, else none. */
export function walletInUse(wallets: List<Wallet>, values: EntryValues): string {
  return walletForCurrency(wallets, values.currency, values.walletId);
}

export function categoriesOfType(categories: List<Category>, type: EntryType): List<Category> {
  return categories.filter((category) => category.type === type);
}

/** The chosen category when it is of the type, else the type's first, else "cat-home". */
export function categoryInUse(categories: List<Category>, values: EntryValues): string {
  const offered = categoriesOfType(categories, values.type);
  if (offered.some((category) => category.id === values.categoryId)) return values.categoryId;
  return offered[0]?.id ?? 'cat-home';
}

/**
 * The rate an edit keeps: the stored one while the currency is still the stored currency (the
 * table's when nothing usable is stored), the table's once another currency is chosen.
 */
export function editRate(
  rates: List<ExchangeRate>,
  stored: Pick<Transaction, 'exchangeRate' | 'originalCurrency'>,
  currency: Currency,
): { rate: number; isStored: boolean } {
  const storedRate = stored.exchangeRate;
  if (currency === stored.originalCurrency && typeof storedRate === 'number' && storedRate > 0) {
    return { rate: storedRate, isStored: true };
  }
  return { rate: rateToSyp(rates, currency, 'proposal'), isStored: false };
}

/** The operation's payload; the date-time must already be checked. */
export function entryPayload(
  values: EntryValues,
  rate: number,
  walletId: string,
  categoryId: string,
): TransactionDraft {
  const payload: TransactionDraft = {
    type: values.type,
    amount: decimalOrZero(values.amount),
    originalCurrency: values.currency,
    exchangeRate: rate,
    categoryId,
    subcategory: values.subcategory,
    walletId,
    date: toLocalDate(values.dateTime)!.toISOString(),
    isEssential: values.isEssential,
    payeeOrSource: values.payeeOrSource,
    notes: values.notes,
  };
  if (values.memberId !== '') payload.memberId = values.memberId;
  return payload;
}

/** The edit dialog's values for a stored transaction. */
export function valuesFromTransaction(
  transaction: DeepReadonly<Transaction>,
  categories: List<Category>,
  wallets: List<Wallet>,
  formatDateTime: (date: string) => string,
): EntryValues {
  const amount = transaction.amount;
  return {
    type: transaction.type === 'income' ? 'income' : 'expense',
    amount: typeof amount === 'number' && amount !== 0 ? String(amount) : '',
    currency: transaction.originalCurrency ?? 'SYP',
    categoryId: transaction.categoryId || (categories[0]?.id ?? 'cat-home'),
    subcategory: transaction.subcategory ?? '',
    memberId: transaction.memberId ?? '',
    walletId: transaction.walletId || (wallets[0]?.id ?? 'wal-syp'),
    isEssential: transaction.isEssential ?? true,
    payeeOrSource: transaction.payeeOrSource ?? '',
    notes: transaction.notes ?? '',
    dateTime: formatDateTime(transaction.date),
  };
}
