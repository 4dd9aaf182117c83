// The overall monthly budget, as the budgets view and the dashboard show it: what has been spent
// in the current financial month against the limit, all in SYP.
import { financialMonthTest } from './dates';
import type { Budget, DeepReadonly, ExchangeRate, List, Transaction } from './model';
import { roundToCents, toBaseAmount } from './money';
import { formatPercent, wholePercent } from './percent';

export interface OverallBudgetInput {
  budgets: List<Budget>;
  transactions: List<Transaction>;
  exchangeRates: List<ExchangeRate>;
  monthStartDay: unknown;
}

export interface OverallBudgetUsage {
  /** The first overall budget in stored order; the only one the interface edits. */
  budget: DeepReadonly<Budget> | undefined;
  /** The limit at today's rate; 0 without a budget. */
  limit: number;
  /** Whole percent of the limit spent; 0 without a budget. */
  usage: number;
  remaining: number;
}

export interface OverallBudgetFigures extends OverallBudgetUsage {
  /** The month's expenses at their fixed SYP values. */
  spent: number;
}

export type BudgetLevel = 'danger' | 'warning' | 'safe';

/** The colour step of a budget's usage: above 90 red, above 75 amber. */
export function budgetLevel(usage: number): BudgetLevel {
  if (usage > 90) return 'danger';
  if (usage > 75) return 'warning';
  return 'safe';
}

export function overallBudget(budgets: List<Budget>): DeepReadonly<Budget> | undefined {
  return budgets.find((budget) => budget.type === 'overall');
}

/** The sum of the SYP values of the expenses dated in the financial month that contains now. */
export function monthExpense(
  transactions: List<Transaction>,
  monthStartDay: unknown,
  now: Date = new Date(),
): number {
  const inMonth = financialMonthTest(monthStartDay, now);
  let spent = 0;
  for (const transaction of transactions) {
    if (transaction.type === 'expense' && inMonth(transaction.date))
      spent += transaction.amountInBase;
  }
  return roundToCents(spent);
}

/** The overall budget's limit, usage and remainder for the month's spending. */
export function overallBudgetUsage(
  budgets: List<Budget>,
  rates: List<ExchangeRate>,
  spent: number,
): OverallBudgetUsage {
  const budget = overallBudget(budgets);
  const limit = budget ? toBaseAmount(budget.monthlyLimit, budget.currency, null, rates) : 0;
  return {
    budget,
    limit,
    usage: budget ? wholePercent(spent, limit) : 0,
    remaining: Math.max(0, limit - spent),
  };
}

export function overallBudgetFigures(
  input: OverallBudgetInput,
  now: Date = new Date(),
): OverallBudgetFigures {
  const spent = monthExpense(input.transactions, input.monthStartDay, now);
  return { ...overallBudgetUsage(input.budgets, input.exchangeRates, spent), spent };
}

export type OverallBudgetLevel = BudgetLevel | 'none';

/** The colour of the badge and the bar: above 90 red, above 75 amber, grey without a budget. */
export function overallBudgetLevel(figures: OverallBudgetFigures): OverallBudgetLevel {
  return figures.budget ? budgetLevel(figures.usage) : 'none';
}

export function overallBudgetBadgeText(figures: OverallBudgetFigures): string {
  const { usage } = figures;
  if (!figures.budget) return 'حدد السقف من الأعلى لبدء المتابعة';
  if (usage > 100) return `تم تجاوز السقف (${formatPercent(usage)})`;
  if (usage > 90) return 'تخطي خطير للحد';
  if (usage > 75) return 'اقتربت من السقف (75%+)';
  return 'الميزانية مستقرة ومريحة';
}
