// The transaction log's rows: the four filters, the header's search, and the totals of what is
// shown. At household scale (tens of thousands of rows) a keystroke must not walk every text
// again: the lower-cased search texts are made once per list, the filtered rows are kept while the
// filters stay, and a query that extends the previous one only narrows the previous matches.
import type {
  Category,
  Currency,
  List,
  Transaction,
  TransactionRow,
  TransactionType,
} from './model';
import { roundToCents } from './money';

/** "all" means no filter. */
export interface LogFilters {
  type: 'all' | TransactionType;
  categoryId: string;
  memberId: string;
  currency: 'all' | Currency;
}

export const allRowsFilters: Readonly<LogFilters> = Object.freeze({
  type: 'all',
  categoryId: 'all',
  memberId: 'all',
  currency: 'all',
});

export interface LogTotals {
  income: number;
  expense: number;
  net: number;
}

export interface LogResult {
  rows: readonly TransactionRow[];
  totals: LogTotals;
}

/** A linked payment or a transfer: managed from its own section, never edited in the log. */
export function isProtectedTransaction(
  transaction: Pick<TransactionRow, 'type' | 'refType'>,
): boolean {
  return (
    (transaction.refType !== undefined && transaction.refType !== null) ||
    transaction.type === 'transfer'
  );
}

export function passesFilters(row: TransactionRow, filters: LogFilters): boolean {
  return (
    (filters.type === 'all' || row.type === filters.type) &&
    (filters.categoryId === 'all' || row.categoryId === filters.categoryId) &&
    (filters.memberId === 'all' || row.memberId === filters.memberId) &&
    (filters.currency === 'all' || row.originalCurrency === filters.currency)
  );
}

/** The query a search uses: none for blanks only, else lower-cased and not trimmed. */
export function effectiveQuery(searchQuery: string): string {
  return searchQuery.trim() === '' ? '' : searchQuery.toLowerCase();
}

/** Income and expense of the rows, in SYP at their fixed base amounts; transfers count in neither. */
export function logTotals(rows: readonly TransactionRow[]): LogTotals {
  let income = 0;
  let expense = 0;
  for (const row of rows) {
    if (row.type === 'income') income += row.amountInBase;
    else if (row.type === 'expense') expense += row.amountInBase;
  }
  // Rounded to the cent, as the SYP values themselves are, so that a break-even shows as 0.
  const totalIncome = roundToCents(income);
  const totalExpense = roundToCents(expense);
  return {
    income: totalIncome,
    expense: totalExpense,
    net: roundToCents(totalIncome - totalExpense),
  };
}

/** The lower-cased texts a row is searched in: its category's name, its notes, its payee. */
type SearchTexts = readonly [string, string, string];

function matches(texts: SearchTexts, query: string): boolean {
  return texts[0].includes(query) || texts[1].includes(query) || texts[2].includes(query);
}

function sameFilters(a: LogFilters, b: LogFilters): boolean {
  return (
    a.type === b.type &&
    a.categoryId === b.categoryId &&
    a.memberId === b.memberId &&
    a.currency === b.currency
  );
}

export interface LogQuery {
  /** The rows shown for these inputs, in stored order, with their totals. */
  run(
    transactions: List<Transaction>,
    categories: List<Category>,
    filters: LogFilters,
    searchQuery: string,
  ): LogResult;
}

/**
 * A log query that remembers its last inputs. Each stage is redone only when what it depends on
 * changed: the search texts with the lists, the filtered rows with the filters, the matches with
 * the query (from the previous matches when the new query contains the previous one, since a text
 * holding the longer query holds the shorter one too).
 */
export function createLogQuery(): LogQuery {
  let textsFor: { transactions: unknown; categories: unknown; texts: SearchTexts[] } | null = null;
  let filteredFor: { transactions: unknown; filters: LogFilters; indexes: number[] } | null = null;
  let searchedFor: {
    filtered: number[];
    texts: SearchTexts[];
    query: string;
    indexes: number[];
  } | null = null;
  let resultFor: { indexes: number[]; transactions: unknown; result: LogResult } | null = null;

  const searchTexts = (transactions: List<Transaction>, categories: List<Category>) => {
    if (textsFor?.transactions !== transactions || textsFor.categories !== categories) {
      const names = new Map<string, string>();
      for (const category of categories) names.set(category.id, category.name.toLowerCase());
      const texts = transactions.map((row): SearchTexts => [
        names.get(row.categoryId) ?? '',
        (row.notes ?? '').toLowerCase(),
        (row.payeeOrSource ?? '').toLowerCase(),
      ]);
      textsFor = { transactions, categories, texts };
    }
    return textsFor.texts;
  };

  const filtered = (transactions: List<Transaction>, filters: LogFilters) => {
    if (filteredFor?.transactions !== transactions || !sameFilters(filteredFor.filters, filters)) {
      const indexes: number[] = [];
      for (let i = 0; i < transactions.length; i += 1) {
        if (passesFilters(transactions[i], filters)) indexes.push(i);
      }
      filteredFor = { transactions, filters: { ...filters }, indexes };
    }
    return filteredFor.indexes;
  };

  return {
    run(transactions, categories, filters, searchQuery) {
      const base = filtered(transactions, filters);
      const query = effectiveQuery(searchQuery);
      let indexes = base;
      if (query !== '') {
        const texts = searchTexts(transactions, categories);
        const previous =
          searchedFor?.filtered === base && searchedFor.texts === texts ? searchedFor : null;
        if (previous?.query === query) {
          indexes = previous.indexes;
        } else {
          const from = previous && query.includes(previous.query) ? previous.indexes : base;
          indexes = from.filter((i) => matches(texts[i], query));
        }
        searchedFor = { filtered: base, texts, query, indexes };
      }
      if (resultFor?.indexes !== indexes || resultFor.transactions !== transactions) {
        // Every row shown: the list itself, in its stored order.
        const rows =
          indexes.length === transactions.length
            ? transactions
            : indexes.map((i) => transactions[i]);
        resultFor = { indexes, transactions, result: { rows, totals: logTotals(rows) } };
      }
      return resultFor.result;
    },
  };
}

const typeDescriptions: Readonly<Record<LogFilters['type'], string>> = Object.freeze({
  all: 'جميع الحركات',
  income: 'الدخل',
  expense: 'المصروف',
  transfer: 'التحويلات',
});

/** What an export of the log holds, for the report's period line: the filters and the search. */
export function logFilterDescription(
  filters: LogFilters,
  categories: List<Category>,
  members: ReadonlyArray<{ readonly id: string; readonly name: string }>,
  searchQuery: string,
): string {
  const category =
    filters.categoryId === 'all'
      ? ''
      : (categories.find((c) => c.id === filters.categoryId)?.name ?? '');
  const member =
    filters.memberId === 'all' ? '' : (members.find((m) => m.id === filters.memberId)?.name ?? '');
  const query = searchQuery.trim();
  return [
    typeDescriptions[filters.type],
    category,
    member,
    filters.currency === 'all' ? '' : filters.currency,
    query === '' ? '' : `البحث: ${query}`,
  ]
    .filter((piece) => piece !== '')
    .join(' — ');
}
