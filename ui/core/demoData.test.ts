import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { defaultCategories, defaultSnapshot } from './defaults';
import { buildDemoDataset, demoDate } from './demoData';

/** Local time, so that every case means the same moment of the family's day in any zone. */
function local(year: number, month: number, day: number, hour: number, minute = 0): Date {
  return new Date(year, month - 1, day, hour, minute);
}

describe('demoDate', () => {
  it.each([
    ['10 Sep 2026 09:00', local(2026, 9, 10, 9), -14, '2026-09-01'],
    ['10 Sep 2026 09:00', local(2026, 9, 10, 9), -9, '2026-09-01'],
    ['10 Sep 2026 09:00', local(2026, 9, 10, 9), -8, '2026-09-02'],
    ['10 Sep 2026 09:00', local(2026, 9, 10, 9), -1, '2026-09-09'],
    ['10 Sep 2026 09:00', local(2026, 9, 10, 9), 0, '2026-09-10'],
    ['10 Sep 2026 09:00', local(2026, 9, 10, 9), 3, '2026-09-13'],
    ['10 Sep 2026 09:00', local(2026, 9, 10, 9), 45, '2026-10-25'],
    ['a day before 1 Aug 2026', local(2026, 7, 31, 9), -14, '2026-08-01'],
    ['a day before 1 Aug 2026', local(2026, 7, 31, 9), -1, '2026-08-01'],
    ['a day before 1 Aug 2026', local(2026, 7, 31, 9), 0, '2026-08-01'],
    ['a day before 1 Aug 2026', local(2026, 7, 31, 9), 3, '2026-08-04'],
    ['a year before 1 Aug 2026', local(2025, 8, 1, 20), 28, '2026-08-29'],
    ['1 Aug 2026 08:00', local(2026, 8, 1, 8), 0, '2026-08-01'],
    ['1 Aug 2026 08:00', local(2026, 8, 1, 8), -10, '2026-08-01'],
    ['1 Aug 2026 08:00', local(2026, 8, 1, 8), 1, '2026-08-02'],
    ['2 Sep 2026 18:30', local(2026, 9, 2, 18, 30), -1, '2026-09-01'],
    ['3 Jan 2027 10:00', local(2027, 1, 3, 10), -5, '2027-01-01'],
    ['3 Jan 2027 10:00', local(2027, 1, 3, 10), 30, '2027-02-02'],
    ['31 Mar 2027 23:59', local(2027, 3, 31, 23, 59), 1, '2027-04-01'],
  ])('built on %s, day %i is %s', (_label, now, offset, expected) => {
    expect(demoDate(offset, now)).toBe(expected);
  });
});

describe('buildDemoDataset', () => {
  const built = buildDemoDataset(local(2026, 9, 10, 9));

  it('lists its parts in build order, without security settings', () => {
    expect(Object.keys(built)).toEqual([
      'familyProfile',
      'familyMembers',
      'categories',
      'exchangeRates',
      'wallets',
      'transactions',
      'recurringExpenses',
      'annualExpenses',
      'debtsPayable',
      'receivables',
      'associations',
      'budgets',
      'reminders',
    ]);
  });

  it('holds the counts and wallet balances of the scenario', () => {
    const counts = Object.fromEntries(
      Object.entries(built)
        .filter(([, value]) => Array.isArray(value))
        .map(([key, value]) => [key, (value as unknown[]).length]),
    );
    expect(counts).toEqual({
      familyMembers: 4,
      categories: 11,
      exchangeRates: 3,
      wallets: 3,
      transactions: 17,
      recurringExpenses: 4,
      annualExpenses: 2,
      debtsPayable: 2,
      receivables: 2,
      associations: 1,
      budgets: 4,
      reminders: 3,
    });
    expect(built.wallets.map((w) => [w.id, w.balance])).toEqual([
      ['wal-syp', 20300],
      ['wal-usd', 105],
      ['wal-try', 900],
    ]);
  });

  it('lists the transactions newest first at the reference rates, dated at local noon', () => {
    expect(built.transactions[0].id).toBe('demo-tx-17');
    expect(built.transactions[16].id).toBe('demo-tx-01');
    expect(built.transactions.find((t) => t.id === 'demo-tx-11')).toStrictEqual({
      id: 'demo-tx-11',
      type: 'expense',
      amount: 100,
      originalCurrency: 'TRY',
      exchangeRate: 2.8,
      amountInBase: 280,
      categoryId: 'cat-home',
      walletId: 'wal-try',
      date: '2026-09-06T12:00:00',
      payeeOrSource: 'مستلزمات منزلية بالتركي',
      isPaid: true,
      isEssential: true,
      notes: '100 ليرة تركية × 2.8 = 280 ليرة سورية جديدة',
    });
    expect(built.transactions.find((t) => t.id === 'demo-tx-01')!.date).toBe('2026-09-01T12:00:00');
    expect(built.transactions.find((t) => t.id === 'demo-tx-16')!.isEssential).toBe(false);
    expect(built.transactions.find((t) => t.id === 'demo-tx-02')!.amountInBase).toBe(26000);
    expect(built.transactions.some((t) => 'obligationDueDate' in t)).toBe(false);
  });

  it('names the demonstration family and fixes the rates on the reference date', () => {
    expect(built.familyProfile.name).toBe('عائلة سامر — سيناريو تجريبي');
    expect(built.familyProfile).toMatchObject({
      memberCount: 4,
      monthStartDay: 1,
      isConfigured: true,
    });
    expect(built.exchangeRates[1]).toStrictEqual({
      id: 'rate-usd',
      code: 'USD',
      rateToSYP: 130,
      buyRate: 130,
      sellRate: 130,
      updatedAt: '2026-08-01T12:00:00',
      source: 'سيناريو تجريبي — أسعار المستخدم منذ 01/08/2026',
      isManual: true,
    });
    expect(built.categories).toEqual(defaultCategories);
  });

  it.each([
    ['a day before 1 Aug 2026', local(2026, 7, 31, 9)],
    ['1 Aug 2026 08:00', local(2026, 8, 1, 8)],
  ])('built on %s, dates every past and present row on 1 Aug 2026', (_label, now) => {
    const early = buildDemoDataset(now);
    expect(new Set(early.transactions.map((t) => t.date))).toEqual(
      new Set(['2026-08-01T12:00:00']),
    );
    expect(early.recurringExpenses.map((r) => r.dueDate)).toEqual([
      '2026-08-01',
      '2026-08-01',
      '2026-08-01',
      '2026-08-04',
    ]);
    expect(early.annualExpenses.map((a) => a.targetDate)).toEqual(['2026-09-15', '2026-08-31']);
  });

  it('is built fresh each time and shares nothing with the constants', () => {
    const first = buildDemoDataset(local(2026, 9, 10, 9));
    first.categories[0].subcategories.push('تجربة');
    first.wallets[0].balance = 0;
    first.familyMembers[0].name = 'غيره';
    expect(buildDemoDataset(local(2026, 9, 10, 9))).toStrictEqual(built);
    expect(Object.isFrozen(first.categories[0])).toBe(false);
  });
});

// tests/fixtures/demo-snapshot.json is the demonstration data built at 10 Sep 2026 09:00 local
// time, with the default security settings so that it is a whole snapshot the host can check.
// The set writes only local calendar dates, so the file is the same in every time zone.
// Write it anew with QELVO_UPDATE_DEMO_FIXTURE=1 npx vitest run core/demoData.test.ts
describe('the shared demonstration fixture', () => {
  const file = resolve(
    dirname(fileURLToPath(import.meta.url)),
    '../../tests/fixtures/demo-snapshot.json',
  );

  it('is the demonstration data of 10 Sep 2026 09:00, in key order', () => {
    const expected =
      JSON.stringify(
        { ...buildDemoDataset(local(2026, 9, 10, 9)), security: defaultSnapshot().security },
        null,
        2,
      ) + '\n';
    if (process.env.QELVO_UPDATE_DEMO_FIXTURE === '1') writeFileSync(file, expected);
    expect(readFileSync(file, 'utf8')).toBe(expected);
  });
});
