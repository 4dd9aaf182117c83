import { describe, expect, it } from 'vitest';
import { defaultExchangeRates, defaultWallets } from '../core/defaults';
import type { Currency, Transaction, Wallet } from '../core/model';
import { formatMoney } from '../core/money';
import { storedTransaction } from '../shell/testing/household';
import {
  currencyChange,
  lastWalletMessage,
  walletDeletionRefusal,
  walletIconForCurrency,
  walletInUseMessage,
} from './walletRules';

function row(walletId: string, fields: Partial<Transaction> = {}): Transaction {
  return storedTransaction({ walletId, ...fields });
}

describe('walletIconForCurrency', () => {
  it.each<[Currency, string]>([
    ['USD', 'DollarSign'],
    ['TRY', 'Coins'],
    ['SYP', 'Banknote'],
  ])('gives a %s wallet the icon %s', (currency, icon) => {
    expect(walletIconForCurrency(currency)).toBe(icon);
  });
});

describe('walletDeletionRefusal', () => {
  const three = defaultWallets;
  it.each<[string, readonly Wallet[], Transaction[], string | null]>([
    ['the only wallet', [defaultWallets[1]], [], lastWalletMessage],
    ['a wallet with an expense', three, [row('wal-usd')], walletInUseMessage],
    [
      'a wallet with a payment',
      three,
      [row('wal-usd', { refType: 'debt', refId: 'd' })],
      walletInUseMessage,
    ],
    ['the source of a transfer', three, [row('wal-usd', { type: 'transfer' })], walletInUseMessage],
    // A transfer stands on its source wallet only.
    ['a wallet that only received a transfer', three, [row('wal-syp', { type: 'transfer' })], null],
    ['an unused wallet', three, [], null],
  ])('for %s', (_case, wallets, transactions, refusal) => {
    expect(walletDeletionRefusal('wal-usd', wallets, transactions)).toBe(refusal);
  });
});

describe('currencyChange', () => {
  const dollars: Wallet = { ...defaultWallets[1], balance: 100 };

  it('is no change while the currency stays, or for a wallet no longer stored', () => {
    expect(currencyChange(dollars, 'USD', defaultExchangeRates)).toEqual({ kind: 'none' });
    expect(currencyChange(undefined, 'SYP', defaultExchangeRates)).toEqual({ kind: 'none' });
  });

  it('has no money effect for a stored balance of 0', () => {
    expect(currencyChange({ ...dollars, balance: 0 }, 'TRY', defaultExchangeRates)).toEqual({
      kind: 'zeroBalance',
      from: 'USD',
      to: 'TRY',
    });
  });

  it('reads the stored number in the new currency, and offers it converted and rounded', () => {
    expect(currencyChange(dollars, 'TRY', defaultExchangeRates)).toEqual({
      kind: 'reinterpreted',
      from: 'USD',
      to: 'TRY',
      storedText: formatMoney(100, 'USD'),
      reinterpretedText: formatMoney(100, 'TRY'),
      converted: 4642.86,
    });
  });
});
