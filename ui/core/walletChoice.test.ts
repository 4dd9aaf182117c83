import { describe, expect, it } from 'vitest';
import { defaultSnapshot } from './defaults';
import { walletForCurrency } from './walletChoice';

describe('walletForCurrency', () => {
  const wallets = [
    ...defaultSnapshot().wallets,
    {
      id: 'wal-usd-2',
      name: 'دولار الطوارئ',
      currency: 'USD' as const,
      balance: 0,
      icon: 'DollarSign',
    },
  ];

  it.each([
    ['the remembered wallet when it holds the currency', 'USD', 'wal-usd-2', 'wal-usd-2'],
    ['the first wallet of the currency otherwise', 'USD', 'wal-syp', 'wal-usd'],
    ['none without a wallet of the currency', 'TRY', 'wal-syp', ''],
  ] as const)('answers %s', (_, currency, remembered, expected) => {
    const list = currency === 'TRY' ? wallets.filter((w) => w.currency !== 'TRY') : wallets;
    expect(walletForCurrency(list, currency, remembered)).toBe(expected);
  });
});
