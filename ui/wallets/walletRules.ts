// What the wallets view decides without drawing: a wallet's icon and sign, whether a wallet may
// be deleted, and what a change of a wallet's currency means for its stored balance.
import type {
  Currency,
  DeepReadonly,
  ExchangeRate,
  List,
  Transaction,
  Wallet,
} from '../core/model';
import { convertRounded, formatMoney } from '../core/money';

export type WalletIcon = 'DollarSign' | 'Coins' | 'Banknote';

/** The icon stored with a wallet, chosen by its currency on every add and edit. */
export function walletIconForCurrency(currency: Currency): WalletIcon {
  if (currency === 'USD') return 'DollarSign';
  if (currency === 'TRY') return 'Coins';
  return 'Banknote';
}

export const currencySigns: Readonly<Record<Currency, string>> = Object.freeze({
  SYP: 'ل.س',
  USD: '$',
  TRY: '₺',
});

export const lastWalletMessage = 'لا يمكن حذف آخر محفظة في التطبيق.';
export const walletInUseMessage = 'لا يمكن حذف هذه المحفظة لوجود عمليات مالية مرتبطة بها.';

/**
 * Why a wallet may not be deleted, or null when it may. A transfer stands on its source wallet
 * only, so a wallet that has only received transfers may go.
 */
export function walletDeletionRefusal(
  walletId: string,
  wallets: List<Wallet>,
  transactions: List<Transaction>,
): string | null {
  if (wallets.length <= 1) return lastWalletMessage;
  if (transactions.some((transaction) => transaction.walletId === walletId)) {
    return walletInUseMessage;
  }
  return null;
}

/** A change of the stored currency, as the edit form's notice explains it. */
export type CurrencyChange =
  | { kind: 'none' }
  | { kind: 'zeroBalance'; from: Currency; to: Currency }
  | {
      kind: 'reinterpreted';
      from: Currency;
      to: Currency;
      /** The stored balance in the stored currency. */
      storedText: string;
      /** The same number read in the new currency. */
      reinterpretedText: string;
      /** The stored balance converted at today's rates, rounded to the new currency. */
      converted: number;
    };

/** Judged on the stored wallet, never on what the balance field holds now. */
export function currencyChange(
  stored: DeepReadonly<Wallet> | undefined,
  currency: Currency,
  rates: List<ExchangeRate>,
): CurrencyChange {
  if (!stored || stored.currency === currency) return { kind: 'none' };
  const from = stored.currency;
  if (stored.balance === 0) return { kind: 'zeroBalance', from, to: currency };
  return {
    kind: 'reinterpreted',
    from,
    to: currency,
    storedText: formatMoney(stored.balance, from),
    reinterpretedText: formatMoney(stored.balance, currency),
    converted: convertRounded(stored.balance, from, currency, rates),
  };
}
