// The figures of the reports view for one period: its transactions, totals, daily spending and
// the data of its two charts, all in SYP at the transactions' fixed base amounts. The dates of the
// whole household are read once per draw, so the view stays quick at household scale.
import {
  dateRangeTest,
  daysElapsedInFinancialMonth,
  financialMonthTest,
  formatMonthYear,
  toLocalDate,
} from './dates';
import type { Category, DeepReadonly, TransactionRow } from './model';
import { roundToCents, showsNegative } from './money';
import { logTotals, type LogTotals } from './transactionLog';

export type ReportPeriod = 'month' | 'year' | 'all';

export const reportPeriods: readonly ReportPeriod[] = Object.freeze([
  'month',
  'year',
  'all',
] as const);

/** The category slices take these colours in order, starting again after the eighth. */
export const reportPalette: readonly string[] = Object.freeze([
  '#3b82f6',
  '#f59e0b',
  '#10b981',
  '#ef4444',
  '#8b5cf6',
  '#ec4899',
  '#06b6d4',
  '#64748b',
]);

export const incomeBarColor = '#10b981';
export const expenseBarColor = '#ef4444';
export const savingBarColor = '#3b82f6';

export interface ChartEntry {
  name: string;
  value: number;
  fill: string;
}

export interface ReportFigures {
  /** The period's transactions in stored order (newest first), transfers included. */
  rows: readonly TransactionRow[];
  label: string;
  totals: LogTotals;
  /** Days the daily average is taken over; at least 1. */
  days: number;
  dailyAverage: number;
  /** Income, expense and net, in this order. */
  bars: readonly ChartEntry[];
  /** Expense by category, in the order each category first occurs in the period. */
  slices: readonly ChartEntry[];
}

export interface ReportInput {
  transactions: ReadonlyArray<TransactionRow>;
  categories: ReadonlyArray<DeepReadonly<Category>>;
  monthStartDay: unknown;
}

const msPerDay = 86_400_000;

/** Whole days from `from` to `to`, the current one counted; at least 1. */
function daysSince(from: number, to: number): number {
  return Math.max(1, Math.floor((to - from) / msPerDay) + 1);
}

function periodLabel(period: ReportPeriod, now: Date): string {
  if (period === 'month') return formatMonthYear(now);
  if (period === 'year') return `السنة ${now.getFullYear()}`;
  return 'جميع الأوقات';
}

function periodRows(
  input: ReportInput,
  period: ReportPeriod,
  now: Date,
): readonly TransactionRow[] {
  if (period === 'all') return input.transactions;
  const inPeriod =
    period === 'month'
      ? financialMonthTest(input.monthStartDay, now)
      : dateRangeTest(new Date(now.getFullYear(), 0, 1), new Date(now.getFullYear() + 1, 0, 1));
  return input.transactions.filter((row) => inPeriod(row.date));
}

function periodDays(
  rows: readonly TransactionRow[],
  period: ReportPeriod,
  monthStartDay: unknown,
  now: Date,
): number {
  if (period === 'month') return daysElapsedInFinancialMonth(monthStartDay, now);
  if (period === 'year')
    return daysSince(new Date(now.getFullYear(), 0, 1).getTime(), now.getTime());
  let earliest = now.getTime();
  for (const row of rows) {
    const time = toLocalDate(row.date)?.getTime();
    if (time !== undefined && time < earliest) earliest = time;
  }
  return daysSince(earliest, now.getTime());
}

function categorySlices(
  rows: readonly TransactionRow[],
  categories: ReportInput['categories'],
): ChartEntry[] {
  // A Map keeps the order in which each category first occurs.
  const byCategory = new Map<string, number>();
  for (const row of rows) {
    if (row.type !== 'expense') continue;
    byCategory.set(row.categoryId, (byCategory.get(row.categoryId) ?? 0) + row.amountInBase);
  }
  const names = new Map(categories.map((category) => [category.id, category.name]));
  return [...byCategory].map(([categoryId, value], index) => ({
    name: names.get(categoryId) ?? categoryId,
    value: roundToCents(value),
    fill: reportPalette[index % reportPalette.length],
  }));
}

export function reportFigures(
  input: ReportInput,
  period: ReportPeriod,
  now: Date = new Date(),
): ReportFigures {
  const rows = periodRows(input, period, now);
  const totals = logTotals(rows);
  const days = periodDays(rows, period, input.monthStartDay, now);
  return {
    rows,
    label: periodLabel(period, now),
    totals,
    days,
    // Halves go up.
    dailyAverage: Math.floor(totals.expense / days + 0.5),
    bars: [
      { name: 'الدخل (+)', value: totals.income, fill: incomeBarColor },
      { name: 'المصروف (-)', value: totals.expense, fill: expenseBarColor },
      {
        name: 'الصافي (وفر أو عجز)',
        value: totals.net,
        fill: showsNegative(totals.net) ? expenseBarColor : savingBarColor,
      },
    ],
    slices: categorySlices(rows, input.categories),
  };
}
