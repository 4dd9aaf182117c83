// Which wallet a payment uses: a payment in a currency may use only the wallets of that currency,
// and the views remember one choice and fall back where it does not fit.
import type { Currency, List, Wallet } from './model';

export function walletsOfCurrency(wallets: List<Wallet>, currency: Currency): List<Wallet> {
  return wallets.filter((wallet) => wallet.currency === currency);
}

/** The remembered wallet when it holds the currency, else the first that does, else none (""). */
export function walletForCurrency(
  wallets: List<Wallet>,
  currency: Currency,
  rememberedId: string,
): string {
  const offered = walletsOfCurrency(wallets, currency);
  if (offered.some((wallet) => wallet.id === rememberedId)) return rememberedId;
  return offered[0]?.id ?? '';
}
