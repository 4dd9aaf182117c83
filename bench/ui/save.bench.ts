// One write through the household container on a 50,000-transaction snapshot, against a baseline
// of structuredClone plus JSON.stringify of the same snapshot measured in the same run.
//
// Run (by hand; never part of the test suite), from the repository:
//   cd ui && npx vitest bench --run --config ../bench/ui/vitest.config.mts
// (the configuration beside this file supplies the build settings the interface code reads).
//
// The write is everything the container does for one operation: deep-copy the committed
// snapshot, apply the operation, deep-freeze and publish the copy, and serialise it as the bridge
// does for the save; the save itself is stubbed. The ratio printed at the end compares medians.
import { afterAll, bench, describe } from 'vitest';
import { defaultSnapshot } from '../../ui/core/defaults';
import { createHouseholdStore } from '../../ui/core/householdStore';
import type { HouseholdSnapshot, Transaction } from '../../ui/core/model';
import type { SnapshotStore } from '../../ui/core/snapshotStore';

const transactionCount = 50_000;

function bigSnapshot(): HouseholdSnapshot {
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, name: 'عائلة القياس', isConfigured: true };
  const wallets = ['wal-syp', 'wal-usd', 'wal-try'] as const;
  const currencies = ['SYP', 'USD', 'TRY'] as const;
  const rates = [1, 130, 2.8];
  const transactions: Transaction[] = [];
  for (let i = 0; i < transactionCount; i += 1) {
    const w = i % 3;
    const amount = 1000 + (i % 977) * 3.5;
    transactions.push({
      id: `tx-${i.toString(16).padStart(8, '0')}-4a1b-4c2d-8e3f-${i.toString(16).padStart(12, '0')}`,
      type: i % 4 === 0 ? 'income' : 'expense',
      amount,
      originalCurrency: currencies[w],
      exchangeRate: rates[w],
      amountInBase: Math.round(amount * rates[w] * 100) / 100,
      categoryId: i % 4 === 0 ? 'cat-inc-salary' : 'cat-home',
      subcategory: 'مواد غذائية',
      walletId: wallets[w],
      date: new Date(Date.UTC(2026, 7, 1) + i * 600_000).toISOString(),
      payeeOrSource: 'سوق الخضار في الحي القديم',
      notes: 'ملاحظة قصيرة عن هذه الحركة المالية للعائلة',
      isEssential: i % 2 === 0,
      isPaid: true,
    });
  }
  snapshot.transactions = transactions;
  return snapshot;
}

const snapshot = bigSnapshot();
let savedBytes = 0;

// The stubbed host: the bridge serialises the argument object to one JSON text, nothing more.
const stubStore: SnapshotStore = {
  load: async () => ({ data: structuredClone(snapshot), revision: 1 }),
  save: async (data, expectedRevision) => {
    savedBytes = JSON.stringify({ data, expectedRevision }).length;
    return expectedRevision + 1;
  },
};

const container = createHouseholdStore(() => stubStore);
await container.getState().initialize();

const timings: Record<'write' | 'baseline', number[]> = { write: [], baseline: [] };

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const options = { time: 0, iterations: 15, warmupIterations: 2, warmupTime: 0 };

describe(`one write on ${transactionCount} transactions`, () => {
  bench(
    'container: copy, apply, freeze, serialise',
    async () => {
      const start = performance.now();
      await container.getState().addTransaction({
        type: 'expense',
        amount: 2500,
        originalCurrency: 'SYP',
        categoryId: 'cat-home',
        walletId: 'wal-syp',
        date: '2026-09-01T10:00:00.000Z',
        payeeOrSource: 'خبز',
      });
      timings.write.push(performance.now() - start);
    },
    options,
  );

  bench(
    'baseline: structuredClone + JSON.stringify',
    () => {
      const start = performance.now();
      savedBytes = JSON.stringify(structuredClone(snapshot)).length;
      timings.baseline.push(performance.now() - start);
    },
    options,
  );
});

afterAll(() => {
  const write = median(timings.write.slice(options.warmupIterations));
  const baseline = median(timings.baseline.slice(options.warmupIterations));
  const megabytes = (savedBytes / 1e6).toFixed(1);
  console.log(
    `\nsnapshot ${megabytes} MB; median write ${write.toFixed(0)} ms, ` +
      `baseline ${baseline.toFixed(0)} ms, ratio ${(write / baseline).toFixed(2)} (target at most 1.50)`,
  );
});
