// Which wallet a payment uses: the views remember one choice and fall back where it does not fit.
import type { Currency, DeepReadonly, Wallet } from './model';

type List<T> = ReadonlyArray<DeepReadonly<T>>;

/** The remembered wallet when it holds the currency, else the first that does, else none. */
export function walletForCurrency(
  wallets: List<Wallet>,
  currency: Currency,
  rememberedId: string,
): string {
  const offered = wallets.filter((wallet) => wallet.currency === currency);
  if (offered.some((wallet) => wallet.id === rememberedId)) return rememberedId;
  return offered[0]?.id ?? '';
}
