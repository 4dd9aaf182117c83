import { describe, expect, it } from 'vitest';
import type { Category, Transaction } from './model';
import {
  allRowsFilters,
  createLogQuery,
  isProtectedTransaction,
  logFilterDescription,
  type LogFilters,
} from './transactionLog';

function tx(id: string, fields: Partial<Transaction> = {}): Transaction {
  return {
    id,
    type: 'expense',
    amount: 10,
    originalCurrency: 'SYP',
    exchangeRate: 1,
    amountInBase: 10,
    categoryId: 'cat-food',
    walletId: 'wal-syp',
    date: '2026-08-01T10:00:00.000Z',
    ...fields,
  };
}

const categories: Category[] = [
  {
    id: 'cat-food',
    name: 'Food and Groceries',
    icon: 'x',
    color: '#000000',
    type: 'expense',
    subcategories: [],
  },
  {
    id: 'cat-salary',
    name: 'راتب',
    icon: 'x',
    color: '#000000',
    type: 'income',
    subcategories: [],
  },
];

const rows: Transaction[] = [
  tx('a', { payeeOrSource: 'سوبرماركت البركة', memberId: 'mem-1' }),
  tx('b', { type: 'income', categoryId: 'cat-salary', amountInBase: 500, notes: 'راتب آب' }),
  tx('c', {
    type: 'transfer',
    amountInBase: 70,
    originalCurrency: 'USD',
    categoryId: 'cat-other',
    notes: 'تحويل',
  }),
  tx('d', { payeeOrSource: 'Pharmacy  Day', amountInBase: 25, categoryId: 'cat-gone' }),
];

const filters = (changes: Partial<LogFilters>): LogFilters => ({ ...allRowsFilters, ...changes });

describe('the log query', () => {
  it.each<[string, Partial<LogFilters>, string, string[]]>([
    ['all filters at "all" show every row in stored order', {}, '', ['a', 'b', 'c', 'd']],
    ['a type filter', { type: 'transfer' }, '', ['c']],
    ['a category filter', { categoryId: 'cat-salary' }, '', ['b']],
    ['a member filter hides every row without a member', { memberId: 'mem-1' }, '', ['a']],
    ['a currency filter', { currency: 'USD' }, '', ['c']],
    ['a search of blanks only filters nothing', {}, '   ', ['a', 'b', 'c', 'd']],
    ['a search ignores case, in the category name', {}, 'FOOD', ['a']],
    ['a search in the payee', {}, 'البركة', ['a']],
    ['a search in the notes', {}, 'آب', ['b']],
    ['a search with a leading blank matches only texts holding that blank', {}, ' day', ['d']],
    ['a missing category has an empty name', {}, 'cat-gone', []],
    ['filters and search together', { type: 'expense' }, 'ph', ['d']],
  ])('%s', (_label, changes, query, expected) => {
    const result = createLogQuery().run(rows, categories, filters(changes), query);
    expect(result.rows.map((row) => row.id)).toEqual(expected);
  });

  it('totals what is shown, transfers in neither', () => {
    const { totals } = createLogQuery().run(rows, categories, allRowsFilters, '');
    expect(totals).toEqual({ income: 500, expense: 35, net: 465 });
  });

  it('narrows a growing query, widens a shorter one, and follows a changed list', () => {
    const query = createLogQuery();
    const ids = (q: string, list = rows, f = allRowsFilters) =>
      query.run(list, categories, f, q).rows.map((row) => row.id);
    expect(ids('a')).toEqual(['a', 'd']);
    expect(ids('ar')).toEqual(['d']);
    expect(ids('a')).toEqual(['a', 'd']);
    expect(ids('a', rows, filters({ memberId: 'mem-1' }))).toEqual(['a']);
    const renamed = categories.map((c) => (c.id === 'cat-salary' ? { ...c, name: 'salary' } : c));
    expect(query.run(rows, renamed, allRowsFilters, 'a').rows.map((r) => r.id)).toEqual([
      'a',
      'b',
      'd',
    ]);
    const added = [tx('e', { notes: 'Bazaar' }), ...rows];
    expect(ids('ar', added)).toEqual(['e', 'd']);
  });

  it('gives the same result object for the same inputs', () => {
    const query = createLogQuery();
    const first = query.run(rows, categories, allRowsFilters, 'a');
    expect(query.run(rows, categories, { ...allRowsFilters }, 'a')).toBe(first);
  });
});

describe('protected rows and the export description', () => {
  it.each<[Partial<Transaction>, boolean]>([
    [{}, false],
    [{ type: 'income' }, false],
    [{ type: 'transfer' }, true],
    [{ refType: 'debt', refId: 'debt-1' }, true],
  ])('%o is protected: %s', (fields, expected) => {
    expect(isProtectedTransaction(tx('x', fields))).toBe(expected);
  });

  it('names the filters in order and leaves out empty pieces', () => {
    const members = [{ id: 'mem-1', name: 'سامر' }];
    expect(logFilterDescription(allRowsFilters, categories, members, '  ')).toBe('جميع الحركات');
    expect(
      logFilterDescription(
        { type: 'expense', categoryId: 'cat-food', memberId: 'mem-1', currency: 'TRY' },
        categories,
        members,
        '  خبز ',
      ),
    ).toBe('المصروف — Food and Groceries — سامر — TRY — البحث: خبز');
    expect(
      logFilterDescription(
        filters({ type: 'transfer', memberId: 'mem-x' }),
        categories,
        members,
        '',
      ),
    ).toBe('التحويلات');
  });
});
