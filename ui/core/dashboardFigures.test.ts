import { describe, expect, it } from 'vitest';
import { budgetLevel } from './budgetFigures';
import { budgetBadgeText, dashboardFigures, type DashboardInput } from './dashboardFigures';
import type { Budget, Category, DebtPayable, Receivable, Transaction } from './model';
import { testRate } from './testing/records';
import { testTransaction } from './testing/transactions';

const rate = testRate;

const tx = (fields: Partial<Transaction>): Transaction =>
  testTransaction({ amount: 1, amountInBase: 1, ...fields });

function category(id: string, name: string, color = '#111111'): Category {
  return { id, name, icon: 'Home', color, type: 'expense', subcategories: [] };
}

const overall = (monthlyLimit: number, currency: Budget['currency'] = 'SYP'): Budget => ({
  id: 'bud-overall',
  type: 'overall',
  monthlyLimit,
  currency,
  alertThresholdPercent: 80,
});

function input(fields: Partial<DashboardInput>): DashboardInput {
  return {
    wallets: [],
    transactions: [],
    exchangeRates: [rate('SYP', 1), rate('USD', 15000), rate('TRY', 400)],
    budgets: [],
    recurringExpenses: [],
    debtsPayable: [],
    receivables: [],
    categories: [],
    monthStartDay: 1,
    ...fields,
  };
}

// 10 August 2026 at noon, local time.
const now = new Date(2026, 7, 10, 12, 0);

describe('dashboard figures', () => {
  it('values wallets at the table rate and debts at the rate stored when they were made', () => {
    const debt = (status: DebtPayable['status'], remainingAmount: number): DebtPayable => ({
      id: `debt-${status}`,
      creditorName: 'أبو سمير',
      originalAmount: 100,
      currency: 'USD',
      rateAtCreation: 130,
      paidAmount: 0,
      remainingAmount,
      startDate: '2026-01-01',
      dueDate: '2026-12-01',
      status,
    });
    const receivable = (status: Receivable['status'], rateAtCreation: number): Receivable => ({
      id: `rec-${status}`,
      debtorName: 'خالد',
      originalAmount: 10,
      currency: 'USD',
      rateAtCreation,
      collectedAmount: 0,
      remainingAmount: 10,
      startDate: '2026-01-01',
      expectedCollectionDate: '2026-12-01',
      status,
    });
    const figures = dashboardFigures(
      input({
        wallets: [
          { id: 'w1', name: 'نقدي', currency: 'SYP', balance: 5000, icon: 'Wallet' },
          { id: 'w2', name: 'دولار', currency: 'USD', balance: 2, icon: 'Wallet' },
        ],
        debtsPayable: [
          debt('partial', 40),
          debt('overdue', 10),
          debt('cancelled', 99),
          debt('paid', 1),
        ],
        // A stored rate of 0 falls back to the table's rate.
        receivables: [receivable('pending', 0), receivable('collected', 130)],
      }),
      now,
    );
    expect(figures.totalBalance).toBe(5000 + 2 * 15000);
    expect(figures.openDebts).toBe(50 * 130);
    expect(figures.openReceivables).toBe(10 * 15000);
  });

  it('counts the financial month from its start day, the next start excluded, transfers in neither', () => {
    const figures = dashboardFigures(
      input({
        monthStartDay: 25,
        transactions: [
          tx({ type: 'expense', amountInBase: 7, date: new Date(2026, 7, 25, 0, 0).toISOString() }),
          tx({
            type: 'expense',
            amountInBase: 100,
            date: new Date(2026, 6, 25, 0, 0).toISOString(),
          }),
          tx({
            type: 'expense',
            amountInBase: 3,
            date: new Date(2026, 6, 24, 23, 59).toISOString(),
          }),
          tx({ type: 'income', amountInBase: 500, date: '2026-08-01T12:00:00' }),
          tx({ type: 'transfer', amountInBase: 999, date: '2026-08-01T12:00:00' }),
          tx({ type: 'expense', amountInBase: 11, date: 'not a date' }),
        ],
      }),
      now,
    );
    expect(figures).toMatchObject({ monthIncome: 500, monthExpense: 100, netSaving: 400 });
  });

  it('adds the SYP values up to the cent, so that a break-even nets to 0 and not to dust', () => {
    const figures = dashboardFigures(
      input({
        transactions: [
          tx({ type: 'expense', amountInBase: 0.1, categoryId: 'cat-a' }),
          tx({ type: 'expense', amountInBase: 0.2, categoryId: 'cat-a' }),
          tx({ type: 'income', amountInBase: 0.3 }),
        ],
      }),
      now,
    );
    expect([figures.monthExpense, figures.netSaving, figures.topCategories[0].amount]).toEqual([
      0.3, 0, 0.3,
    ]);
    expect(Object.is(figures.netSaving, 0)).toBe(true);
  });

  it.each([
    [950_000, 95, 'danger', 'تحذير: اقترب من الميزانية', 50_000],
    [1_000_001, 100, 'danger', 'تحذير: اقترب من الميزانية', 0],
    [1_010_000, 101, 'danger', 'تم تجاوز الحد المحدد!', 0],
    [1_005_000, 101, 'danger', 'تم تجاوز الحد المحدد!', 0],
    [805_000, 81, 'warning', 'تحذير: اقترب من الميزانية', 195_000],
    [780_000, 78, 'warning', 'الميزانية آمنة وفي الحدود', 220_000],
    [750_000, 75, 'safe', 'الميزانية آمنة وفي الحدود', 250_000],
  ])(
    'a budget of 1,000,000 with %d spent: usage %d, %s, "%s"',
    (spent, usage, level, badge, remaining) => {
      const figures = dashboardFigures(
        input({ budgets: [overall(1_000_000)], transactions: [tx({ amountInBase: spent })] }),
        now,
      );
      expect(figures.budgetUsage).toBe(usage);
      expect(figures.budgetRemaining).toBe(remaining);
      expect(budgetLevel(figures.budgetUsage)).toBe(level);
      expect(budgetBadgeText(figures.budgetUsage)).toBe(badge);
    },
  );

  it("takes the first overall budget at today's rate, and shows none without one", () => {
    const budgets: Budget[] = [
      { ...overall(5), type: 'category', targetId: 'cat-home' },
      overall(100, 'USD'),
      overall(1),
    ];
    const spent = [tx({ amountInBase: 300_000 })];
    const withBudget = dashboardFigures(input({ budgets, transactions: spent }), now);
    expect(withBudget).toMatchObject({
      hasOverallBudget: true,
      budgetLimit: 1_500_000,
      budgetUsage: 20,
    });
    const without = dashboardFigures(
      input({ budgets: budgets.slice(0, 1), transactions: spent }),
      now,
    );
    expect(without).toMatchObject({
      hasOverallBudget: false,
      budgetLimit: 0,
      budgetRemaining: 0,
      budgetUsage: 0,
    });
  });

  it('lists the four largest categories, equal totals in the order they first occur', () => {
    const figures = dashboardFigures(
      input({
        categories: [
          category('cat-a', 'أ', '#ff0000'),
          category('cat-b', 'ب'),
          category('cat-c', 'ج'),
        ],
        transactions: [
          tx({ categoryId: 'cat-c', amountInBase: 50 }),
          tx({ categoryId: 'cat-a', amountInBase: 30 }),
          tx({ categoryId: 'cat-gone', amountInBase: 10 }),
          tx({ categoryId: 'cat-b', amountInBase: 50 }),
          tx({ categoryId: 'cat-a', amountInBase: 20 }),
          tx({ categoryId: 'cat-e', amountInBase: 5 }),
          tx({ type: 'income', categoryId: 'cat-inc', amountInBase: 1000 }),
        ],
      }),
      now,
    );
    expect(figures.topCategories).toEqual([
      { categoryId: 'cat-c', name: 'ج', color: '#111111', amount: 50, share: 30 },
      { categoryId: 'cat-a', name: 'أ', color: '#ff0000', amount: 50, share: 30 },
      { categoryId: 'cat-b', name: 'ب', color: '#111111', amount: 50, share: 30 },
      { categoryId: 'cat-gone', name: 'cat-gone', color: '#3b82f6', amount: 10, share: 6 },
    ]);
  });

  it("shows the five most recently added rows whatever their dates, and the table's rates", () => {
    const rows = [1, 2, 3, 4, 5, 6].map((n) => tx({ id: `r${n}`, date: `2020-0${n}-01` }));
    const figures = dashboardFigures(
      input({ transactions: rows, exchangeRates: [rate('USD', 0)] }),
      now,
    );
    expect(figures.recent.map((row) => row.id)).toEqual(['r1', 'r2', 'r3', 'r4', 'r5']);
    expect(figures.transactionCount).toBe(6);
    expect([figures.usdRate, figures.tryRate]).toEqual([130, 2.8]);
  });
});
