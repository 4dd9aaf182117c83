import { describe, expect, it } from 'vitest';
import {
  overallBudgetBadgeText,
  overallBudgetFigures,
  overallBudgetLevel,
  type OverallBudgetInput,
} from './budgetFigures';
import type { Budget, Transaction } from './model';
import { testRate } from './testing/records';
import { testTransaction } from './testing/transactions';

const now = new Date(2026, 7, 10, 12);

function expense(amountInBase: number, fields: Partial<Transaction> = {}): Transaction {
  return testTransaction({
    amount: amountInBase,
    amountInBase,
    date: '2026-08-05T12:00:00',
    ...fields,
  });
}

const budget = (fields: Partial<Budget> = {}): Budget => ({
  id: 'bud-overall',
  type: 'overall',
  monthlyLimit: 100,
  currency: 'USD',
  alertThresholdPercent: 80,
  ...fields,
});

function figures(fields: Partial<OverallBudgetInput>) {
  return overallBudgetFigures(
    {
      budgets: [budget()],
      transactions: [],
      exchangeRates: [testRate('SYP', 1), testRate('USD', 13000), testRate('TRY', 2.8)],
      monthStartDay: 1,
      ...fields,
    },
    now,
  );
}

describe('overallBudgetFigures', () => {
  it.each([
    [1_040_000, 80, 'warning', 'اقتربت من السقف (75%+)', 260_000],
    [1_300_000, 100, 'danger', 'تخطي خطير للحد', 0],
    [1_313_000, 101, 'danger', 'تم تجاوز السقف (١٠١%)', 0],
    [1_306_500, 101, 'danger', 'تم تجاوز السقف (١٠١%)', 0],
    [1_176_500, 91, 'danger', 'تخطي خطير للحد', 123_500],
    [975_000, 75, 'safe', 'الميزانية مستقرة ومريحة', 325_000],
    [1_183_000, 91, 'danger', 'تخطي خطير للحد', 117_000],
  ])(
    'shows 100 USD at 13,000 with %d spent as %d percent, %s, %s',
    (spent, usage, level, text, remaining) => {
      const shown = figures({ transactions: [expense(spent)] });
      expect([shown.limit, shown.spent, shown.usage, shown.remaining]).toEqual([
        1_300_000,
        spent,
        usage,
        remaining,
      ]);
      expect([overallBudgetLevel(shown), overallBudgetBadgeText(shown)]).toEqual([level, text]);
    },
  );

  it('counts only the expenses of the current financial month at their fixed SYP values', () => {
    const shown = figures({
      monthStartDay: 25,
      transactions: [
        expense(1000, { date: '2026-07-25' }),
        expense(2000, { date: '2026-08-25T00:00:00' }),
        expense(400, { type: 'income' }),
        expense(300, { type: 'transfer' }),
        expense(50, { amount: 1, originalCurrency: 'USD', exchangeRate: 50 }),
      ],
    });
    expect(shown.spent).toBe(1050);
  });

  it('takes the first overall budget, and a limit of 0 as 1', () => {
    const shown = figures({
      budgets: [
        budget({ id: 'bud-home', type: 'category', targetId: 'cat-home', monthlyLimit: 5 }),
        budget({ id: 'bud-a', monthlyLimit: 0, currency: 'SYP' }),
        budget({ id: 'bud-b' }),
      ],
      transactions: [expense(3)],
    });
    expect([shown.budget?.id, shown.limit, shown.usage, shown.remaining]).toEqual([
      'bud-a',
      0,
      300,
      0,
    ]);
  });

  it('shows no usage without an overall budget, in grey', () => {
    const shown = figures({ budgets: [], transactions: [expense(500)] });
    expect([shown.budget, shown.limit, shown.usage, shown.remaining]).toEqual([undefined, 0, 0, 0]);
    expect([overallBudgetLevel(shown), overallBudgetBadgeText(shown)]).toEqual([
      'none',
      'حدد السقف من الأعلى لبدء المتابعة',
    ]);
  });

  it('uses the reference rate when the table has no entry for the currency', () => {
    expect(figures({ exchangeRates: [testRate('SYP', 1)] }).limit).toBe(13_000);
  });
});
