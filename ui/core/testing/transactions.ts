// A stored transaction for core tests: an expense of 100 SYP from the SYP wallet on 5 August 2026
// at 09:00 local time, with its own id; the fields given replace these.
import type { Transaction } from '../model';

let nextId = 0;

export function testTransaction(fields: Partial<Transaction> = {}): Transaction {
  nextId += 1;
  return {
    id: `tx-${nextId}`,
    type: 'expense',
    amount: 100,
    originalCurrency: 'SYP',
    exchangeRate: 1,
    amountInBase: 100,
    categoryId: 'cat-home',
    walletId: 'wal-syp',
    date: '2026-08-05T09:00:00',
    ...fields,
  };
}
