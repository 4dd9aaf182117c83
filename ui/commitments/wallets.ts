// Which wallets a commitment's payment may use: only those of its own currency.
import type { Currency, DeepReadonly, Wallet } from '../core/model';

type Wallets = ReadonlyArray<DeepReadonly<Wallet>>;

export function walletsOfCurrency(wallets: Wallets, currency: Currency): Wallets {
  return wallets.filter((wallet) => wallet.currency === currency);
}

/** The remembered wallet when it holds the currency, else the first that does, else none (""). */
export function paymentWallet(wallets: Wallets, remembered: string, currency: Currency): string {
  const offered = walletsOfCurrency(wallets, currency);
  if (offered.some((wallet) => wallet.id === remembered)) return remembered;
  return offered[0]?.id ?? '';
}
