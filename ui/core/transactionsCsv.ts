// The transactions as a CSV file for spreadsheets: UTF-8 with a byte-order mark, CRLF between
// rows, every text quoted and guarded against being read as a formula.
import { formatDateTimeDmy } from './dates';
import { saveDocument } from './fileCommands';
import type { DeepReadonly, Transaction } from './model';
import { transactionDescription, transactionTypeLabel } from './transactionText';

export const invalidNumberMessage = 'تعذر التصدير: يوجد مبلغ أو سعر صرف غير صالح.';

const headers = [
  'المعرف',
  'النوع',
  'المبلغ الأصلي',
  'العملة',
  'سعر الصرف',
  'القيمة بالليرة السورية',
  'التصنيف',
  'الجهة/ملاحظات',
  'التاريخ',
];

// Blanks, control and format characters (the right-to-left mark, the zero-width space) in front of
// a formula sign still leave a spreadsheet reading it as a formula.
const formulaStart = /^[\s\p{Cc}\p{Cf}]*[=+\-@]/u;
const lineStart = /^[\t\r\n]/;

/**
 * A text whose first character is a printable ASCII character other than a formula sign, or an
 * Arabic letter, needs no guard; only other starts are looked at closely (a file of 50,000 rows
 * holds a quarter of a million text fields).
 */
function startsPlainly(text: string): boolean {
  const c = text.charCodeAt(0);
  if (c >= 0x0621 && c <= 0x064a) return true;
  return c > 0x20 && c < 0x7f && c !== 0x3d && c !== 0x2b && c !== 0x2d && c !== 0x40;
}

export function csvField(text: string): string {
  const guard = !startsPlainly(text) && (formulaStart.test(text) || lineStart.test(text));
  const guarded = guard ? `'${text}` : text;
  return `"${guarded.includes('"') ? guarded.replace(/"/g, '""') : guarded}"`;
}

/** The shortest text that reads back as the same number; non-numbers refuse the export. */
export function csvNumber(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new Error(invalidNumberMessage);
  return String(value);
}

export type CategoryNames = ReadonlyMap<string, string>;

function categoryName(categoryId: string, names: CategoryNames): string {
  const name = names.get(categoryId);
  return name === undefined || name === '' ? categoryId : name;
}

export function buildTransactionsCsv(
  transactions: ReadonlyArray<DeepReadonly<Transaction>>,
  names: CategoryNames,
): string {
  const lines = [headers.map(csvField).join(',')];
  for (const row of transactions) {
    lines.push(
      [
        csvField(row.id),
        csvField(transactionTypeLabel(row.type)),
        csvNumber(row.amount),
        csvField(row.originalCurrency),
        csvNumber(row.exchangeRate),
        csvNumber(row.amountInBase),
        csvField(categoryName(row.categoryId, names)),
        csvField(transactionDescription(row)),
        csvField(formatDateTimeDmy(row.date)),
      ].join(','),
    );
  }
  return '\uFEFF' + lines.join('\r\n');
}

/** "Qelvora_Transactions_" and the UTC date of the moment. */
export function transactionsCsvFileName(now: Date = new Date()): string {
  return `Qelvora_Transactions_${now.toISOString().slice(0, 10)}.csv`;
}

/** Builds the file and lets the user save it: the path or file name, or null when cancelled. */
export function exportTransactionsCsv(
  transactions: ReadonlyArray<DeepReadonly<Transaction>>,
  names: CategoryNames,
): Promise<string | null> {
  // A bad number refuses here, before any dialog opens.
  let text: string;
  try {
    text = buildTransactionsCsv(transactions, names);
  } catch (error) {
    return Promise.reject(error);
  }
  return saveDocument('csv', text, transactionsCsvFileName());
}

/** The category map both callers pass: every category's id to its name. */
export function categoryNameMap(
  categories: ReadonlyArray<{ readonly id: string; readonly name: string }>,
): CategoryNames {
  return new Map(categories.map((category) => [category.id, category.name]));
}
