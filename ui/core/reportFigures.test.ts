import { describe, expect, it } from 'vitest';
import { testTransaction } from './testing/transactions';
import type { Category, Transaction } from './model';
import { reportFigures, reportPalette, type ReportInput } from './reportFigures';

const tx = testTransaction;

function category(id: string, name: string): Category {
  return { id, name, icon: 'Home', color: '#111111', type: 'expense', subcategories: [] };
}

function input(transactions: Transaction[], monthStartDay: unknown = 1): ReportInput {
  return { transactions, categories: [category('cat-home', 'البيت')], monthStartDay };
}

const ids = (rows: readonly { id: string }[]) => rows.map((row) => row.id);

describe('reportFigures', () => {
  it('gives zeros, three bars at 0 and no slice for an empty log in every period', () => {
    for (const period of ['month', 'year', 'all'] as const) {
      const figures = reportFigures(input([]), period, new Date(2026, 7, 10, 12));
      expect(figures.totals).toEqual({ income: 0, expense: 0, net: 0 });
      expect(figures.dailyAverage).toBe(0);
      expect(figures.bars).toEqual([
        { name: 'الدخل (+)', value: 0, fill: '#10b981' },
        { name: 'المصروف (-)', value: 0, fill: '#ef4444' },
        { name: 'الصافي (وفر أو عجز)', value: 0, fill: '#3b82f6' },
      ]);
      expect(figures.slices).toEqual([]);
    }
  });

  it('takes a month starting on the 25th, seen on 3 March of a common year, from 25 February', () => {
    const rows = [
      tx({ id: 'mar-3', date: '2026-03-03T08:00:00' }),
      tx({ id: 'feb-25', date: '2026-02-25' }),
      tx({ id: 'feb-24-late', date: '2026-02-24T23:59:00' }),
      tx({ id: 'mar-25', date: '2026-03-25' }),
    ];
    const figures = reportFigures(input(rows, 25), 'month', new Date(2026, 2, 3, 12));
    expect(ids(figures.rows)).toEqual(['mar-3', 'feb-25']);
    expect(figures.label).toBe('آذار 2026');
    expect(figures.days).toBe(7);
  });

  it('takes the calendar year in local time, its days counted from 1 January', () => {
    const rows = [
      tx({ id: 'new-year', date: '2026-01-01T00:00:00' }),
      tx({ id: 'old-year', date: '2025-12-31T23:30:00' }),
      tx({ id: 'unreadable', date: 'غير معروف' }),
    ];
    const figures = reportFigures(input(rows), 'year', new Date(2026, 0, 10, 12));
    expect(ids(figures.rows)).toEqual(['new-year']);
    expect(figures.label).toBe('السنة 2026');
    expect(figures.days).toBe(10);
  });

  it('counts all time from the earliest readable date, 9 days ago giving 10 days', () => {
    const now = new Date(2026, 7, 10, 12);
    const rows = [
      tx({ id: 'today', date: now.toISOString() }),
      tx({ id: 'unreadable', date: '2026-02-30' }),
      tx({ id: 'nine-days', date: new Date(2026, 7, 1, 12).toISOString() }),
    ];
    const figures = reportFigures(input(rows), 'all', now);
    expect(ids(figures.rows)).toEqual(['today', 'unreadable', 'nine-days']);
    expect(figures.label).toBe('جميع الأوقات');
    expect(figures.days).toBe(10);
    expect(reportFigures(input([]), 'all', now).days).toBe(1);
  });

  it.each([
    [1000, 3, 333],
    [1001, 2, 501],
  ])('averages an expense of %i over %i days as %i', (expense, day, average) => {
    const rows = [tx({ amountInBase: expense, date: '2026-08-01T10:00:00' })];
    const figures = reportFigures(input(rows), 'month', new Date(2026, 7, day, 12));
    expect(figures.days).toBe(day);
    expect(figures.dailyAverage).toBe(average);
  });

  it('keeps transfers in the rows but out of the totals, and draws a negative net in red', () => {
    const rows = [
      tx({ id: 'in', type: 'income', amountInBase: 400 }),
      tx({ id: 'move', type: 'transfer', amountInBase: 9000 }),
      tx({ id: 'out', amountInBase: 650 }),
    ];
    const figures = reportFigures(input(rows), 'month', new Date(2026, 7, 10, 12));
    expect(ids(figures.rows)).toEqual(['in', 'move', 'out']);
    expect(figures.totals).toEqual({ income: 400, expense: 650, net: -250 });
    expect(figures.bars.map((bar) => [bar.value, bar.fill])).toEqual([
      [400, '#10b981'],
      [650, '#ef4444'],
      [-250, '#ef4444'],
    ]);
  });

  it('slices expenses by category in first-occurrence order, the ninth taking the first colour', () => {
    const categories = Array.from({ length: 9 }, (_, n) => category(`cat-${n}`, `تصنيف ${n}`));
    const rows = [
      ...categories.map((c, n) => tx({ categoryId: c.id, amountInBase: 10 + n })),
      tx({ categoryId: 'cat-0', amountInBase: 5 }),
      tx({ type: 'income', categoryId: 'cat-salary', amountInBase: 99 }),
      tx({ categoryId: 'cat-gone', amountInBase: 7 }),
    ];
    const figures = reportFigures(
      { transactions: rows, categories, monthStartDay: 1 },
      'all',
      new Date(2026, 7, 10, 12),
    );
    expect(figures.slices.map((slice) => slice.name)).toEqual([
      ...categories.map((c) => c.name),
      'cat-gone',
    ]);
    expect(figures.slices[0].value).toBe(15);
    expect(figures.slices.map((slice) => slice.fill)).toEqual([
      ...reportPalette,
      reportPalette[0],
      reportPalette[1],
    ]);
  });
});
