// The figures of the home view, all in SYP, computed from the committed snapshot. The
// transactions are walked once per draw: the month's income and expense and the category totals
// come out of the same loop, so the view stays quick at household scale.
import { overallBudgetUsage } from './budgetFigures';
import { financialMonthTest } from './dates';
import type {
  Budget,
  Category,
  Currency,
  DebtPayable,
  ExchangeRate,
  List,
  Receivable,
  RecurringExpense,
  Transaction,
  Wallet,
} from './model';
import { roundToCents, rateToSyp, toBaseAmount } from './money';
import { wholePercent } from './percent';

export interface DashboardInput {
  wallets: List<Wallet>;
  transactions: List<Transaction>;
  exchangeRates: List<ExchangeRate>;
  budgets: List<Budget>;
  recurringExpenses: List<RecurringExpense>;
  debtsPayable: List<DebtPayable>;
  receivables: List<Receivable>;
  categories: List<Category>;
  monthStartDay: unknown;
}

export interface TopCategory {
  categoryId: string;
  name: string;
  color: string;
  amount: number;
  /** Whole percent of the month's expense. */
  share: number;
}

export interface DashboardFigures {
  usdRate: number;
  tryRate: number;
  totalBalance: number;
  monthIncome: number;
  monthExpense: number;
  netSaving: number;
  hasOverallBudget: boolean;
  budgetLimit: number;
  budgetRemaining: number;
  /** Whole percent of the limit spent; 0 without an overall budget. */
  budgetUsage: number;
  openDebts: number;
  openReceivables: number;
  pendingBills: number;
  /** The four largest expense categories of the month. */
  topCategories: TopCategory[];
  recent: List<Transaction>;
  transactionCount: number;
}

const shownCategories = 4;
const recentRows = 5;
const fallbackCategoryColor = '#3b82f6';

/** The badge text follows its own steps: above 100 and above 80. */
export function budgetBadgeText(usage: number): string {
  if (usage > 100) return 'تم تجاوز الحد المحدد!';
  if (usage > 80) return 'تحذير: اقترب من الميزانية';
  return 'الميزانية آمنة وفي الحدود';
}

export function dashboardFigures(input: DashboardInput, now: Date = new Date()): DashboardFigures {
  const rates = input.exchangeRates;
  const inMonth = financialMonthTest(input.monthStartDay, now);

  let totalBalance = 0;
  for (const wallet of input.wallets) {
    totalBalance += toBaseAmount(wallet.balance, wallet.currency as Currency, null, rates);
  }

  let monthIncome = 0;
  let monthExpense = 0;
  // Insertion order of a Map is the order in which each category first occurs.
  const byCategory = new Map<string, number>();
  for (const transaction of input.transactions) {
    if (transaction.type !== 'income' && transaction.type !== 'expense') continue;
    if (!inMonth(transaction.date)) continue;
    if (transaction.type === 'income') {
      monthIncome += transaction.amountInBase;
    } else {
      monthExpense += transaction.amountInBase;
      byCategory.set(
        transaction.categoryId,
        (byCategory.get(transaction.categoryId) ?? 0) + transaction.amountInBase,
      );
    }
  }

  // Sums are rounded to the cent of the SYP values they add up, so that no binary dust shows.
  monthIncome = roundToCents(monthIncome);
  monthExpense = roundToCents(monthExpense);
  const budget = overallBudgetUsage(input.budgets, rates, monthExpense);

  let openDebts = 0;
  for (const debt of input.debtsPayable) {
    if (debt.status === 'paid' || debt.status === 'cancelled') continue;
    openDebts += toBaseAmount(debt.remainingAmount, debt.currency, debt.rateAtCreation, rates);
  }
  let openReceivables = 0;
  for (const receivable of input.receivables) {
    if (receivable.status === 'collected' || receivable.status === 'cancelled') continue;
    openReceivables += toBaseAmount(
      receivable.remainingAmount,
      receivable.currency,
      receivable.rateAtCreation,
      rates,
    );
  }

  const categories = new Map(input.categories.map((category) => [category.id, category]));
  // A stable sort keeps equal amounts in first-occurrence order.
  const topCategories = [...byCategory]
    .sort((a, b) => b[1] - a[1])
    .slice(0, shownCategories)
    .map(([categoryId, amount]) => {
      const category = categories.get(categoryId);
      return {
        categoryId,
        name: category?.name ?? categoryId,
        color: category?.color ?? fallbackCategoryColor,
        amount: roundToCents(amount),
        share: wholePercent(roundToCents(amount), monthExpense),
      };
    });

  return {
    usdRate: rateToSyp(rates, 'USD', 'display'),
    tryRate: rateToSyp(rates, 'TRY', 'display'),
    totalBalance: roundToCents(totalBalance),
    monthIncome,
    monthExpense,
    netSaving: roundToCents(monthIncome - monthExpense),
    hasOverallBudget: budget.budget !== undefined,
    budgetLimit: budget.limit,
    budgetRemaining: budget.remaining,
    budgetUsage: budget.usage,
    openDebts: roundToCents(openDebts),
    openReceivables: roundToCents(openReceivables),
    pendingBills: input.recurringExpenses.filter((bill) => bill.status === 'pending').length,
    topCategories,
    recent: input.transactions.slice(0, recentRows),
    transactionCount: input.transactions.length,
  };
}
