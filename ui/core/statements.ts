// Statements: follow-up documents for one section of the household data, or for one record of it
// with its linked transactions, built from the committed snapshot as plain tables. They never
// change data. Amounts keep their own currencies; numbers are written in United States English
// form so that a creditor reading the shared text sees 1,234.5, whatever the family's locale.
import { associationPayout } from './associationFigures';
import { buildSettings } from './buildSettings';
import { overallBudget } from './budgetFigures';
import {
  dateRangeTest,
  effectiveMonthStartDay,
  financialMonthRange,
  formatDateDmy,
  formatDateTimeDmy,
  toLocalDate,
  type DateInput,
} from './dates';
import type { Association, DeepReadonly, HouseholdSnapshot, RefType } from './model';
import { rateEntry, rateToSyp } from './money';
import { annualPaidAmount, monthlyEstimate, monthsUntilTarget } from './obligations';
import { productInfo } from './productInfo';
import { transactionDescription, transactionTypeLabel } from './transactionText';

export const statementKinds = Object.freeze([
  'debts',
  'receivables',
  'recurring',
  'annual',
  'budgets',
  'associations',
] as const);
export type StatementKind = (typeof statementKinds)[number];

export const statementKindLabels: Readonly<Record<StatementKind, string>> = Object.freeze({
  debts: 'الديون المستحقة علينا',
  receivables: 'المبالغ المستحقة لنا',
  recurring: 'الالتزامات الدورية',
  annual: 'الالتزامات السنوية',
  budgets: 'الميزانيات المحفوظة',
  associations: 'الجمعيات المالية',
});

/** The linked transactions of one record. */
export interface StatementSection {
  title: string;
  columns: string[];
  rows: string[][];
}

export interface Statement {
  title: string;
  notes: string[];
  columns: string[];
  rows: string[][];
  /** Absent in a statement a view built itself: no details. */
  details?: StatementSection[];
}

export const emptyTableText = 'لا توجد سجلات ضمن النطاق المحدد.';
export const statementFooterText = `تم استخراج هذا الكشف من تطبيق «${productInfo.productNameAr}» — تطوير ${productInfo.company.nameEn}`;

const unavailable = 'غير متاح';
const unspecified = 'غير محدد';
const missingText = '—';

export type StatementData = DeepReadonly<
  Pick<
    HouseholdSnapshot,
    | 'transactions'
    | 'debtsPayable'
    | 'receivables'
    | 'recurringExpenses'
    | 'annualExpenses'
    | 'budgets'
    | 'associations'
    | 'exchangeRates'
    | 'categories'
    | 'familyMembers'
    | 'familyProfile'
  >
>;

/** dd/mm/yyyy in local time, or "غير محدد" for an absent or unreadable date. */
export function formatStatementDate(value: DateInput): string {
  return toLocalDate(value) ? formatDateDmy(value) : unspecified;
}

const statementNumberFormat = new Intl.NumberFormat('en-US', {
  useGrouping: true,
  maximumFractionDigits: 2,
  // A remainder that is 0, or rounds to 0, is written 0, never "-0".
  signDisplay: 'negative',
});

/** 1,234.5: thousands separated, at most two decimals; "غير متاح" for what is not a finite number. */
export function formatStatementNumber(value: number): string {
  return typeof value === 'number' && Number.isFinite(value)
    ? statementNumberFormat.format(value)
    : unavailable;
}

export function formatStatementAmount(value: number, currency: string): string {
  return `${formatStatementNumber(value)} ${currency}`;
}

const statusLabels: Readonly<Record<string, string>> = Object.freeze({
  active: 'قائم',
  pending: 'بانتظار السداد',
  partial: 'مسدد جزئيًا',
  overdue: 'متأخر',
  paid: 'مسدد',
  collected: 'محصل',
  cancelled: 'ملغى',
});

export function statusLabel(status: string): string {
  return Object.hasOwn(statusLabels, status) ? statusLabels[status] : unspecified;
}

const receivableStatusLabels: Readonly<Record<string, string>> = Object.freeze({
  pending: 'بانتظار التحصيل',
  partial: 'محصل جزئيًا',
});

function receivableStatusLabel(status: string): string {
  return Object.hasOwn(receivableStatusLabels, status)
    ? receivableStatusLabels[status]
    : statusLabel(status);
}

const frequencyLabels: Readonly<Record<string, string>> = Object.freeze({
  monthly: 'شهري',
  weekly: 'أسبوعي',
  yearly: 'سنوي',
});

export function frequencyLabel(frequency: string): string {
  return Object.hasOwn(frequencyLabels, frequency) ? frequencyLabels[frequency] : unspecified;
}

/** A phone or a note, or "—" when there is none. */
function orDash(text: string | undefined): string {
  return text ? text : missingText;
}

/** The transactions linked to one record, oldest first by their date text. */
export function linkedTransactionsSection(
  data: Pick<StatementData, 'transactions'>,
  refType: RefType,
  recordId: string,
  name: string,
): StatementSection {
  const linked = data.transactions
    .filter((t) => t.refType === refType && t.refId === recordId)
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return {
    title: `الحركات المسجلة المرتبطة: ${name}`,
    columns: ['التاريخ', 'النوع', 'المبلغ الأصلي', 'المكافئ التاريخي SYP', 'الجهة / الملاحظات'],
    rows: linked.map((t) => [
      formatStatementDate(t.date),
      transactionTypeLabel(t.type),
      formatStatementAmount(t.amount, t.originalCurrency),
      formatStatementAmount(t.amountInBase, 'SYP'),
      transactionDescription(t),
    ]),
  };
}

interface KindTable {
  columns: string[];
  rows: string[][];
  notes: string[];
  details: StatementSection[];
}

/** A debt or a receivable, seen alike: a party, its balances and its two dates. */
interface BalanceRecord {
  id: string;
  party: string;
  phone: string | undefined;
  original: number;
  settled: number;
  remaining: number;
  currency: string;
  start: string;
  due: string;
  status: string;
  notes: string | undefined;
}

const balancesNote =
  'الأصل والمسدد والمتبقي أرصدة محفوظة؛ قد تتضمن أرصدة افتتاحية مسددة لا تظهر في سجل الحركات المتاح.';

function balancesTable(
  data: StatementData,
  records: readonly BalanceRecord[],
  refType: 'debt' | 'receivable',
): KindTable {
  return {
    columns: [
      'الجهة',
      'الهاتف',
      'الأصل',
      refType === 'debt' ? 'المسدد' : 'المحصل',
      'المتبقي',
      'العملة',
      'البداية',
      'الاستحقاق',
      'الحالة',
      'الملاحظات',
    ],
    notes: [balancesNote],
    rows: records.map((record) => [
      record.party,
      orDash(record.phone),
      formatStatementNumber(record.original),
      formatStatementNumber(record.settled),
      formatStatementNumber(record.remaining),
      record.currency,
      formatStatementDate(record.start),
      formatStatementDate(record.due),
      record.status,
      orDash(record.notes),
    ]),
    details: records.map((record) =>
      linkedTransactionsSection(data, refType, record.id, record.party),
    ),
  };
}

function debtsTable(data: StatementData, records: StatementData['debtsPayable']): KindTable {
  const balances = records.map((debt) => ({
    id: debt.id,
    party: debt.creditorName,
    phone: debt.creditorPhone,
    original: debt.originalAmount,
    settled: debt.paidAmount,
    remaining: debt.remainingAmount,
    currency: debt.currency,
    start: debt.startDate,
    due: debt.dueDate,
    status: statusLabel(debt.status),
    notes: debt.notes,
  }));
  return balancesTable(data, balances, 'debt');
}

function receivablesTable(data: StatementData, records: StatementData['receivables']): KindTable {
  const balances = records.map((receivable) => ({
    id: receivable.id,
    party: receivable.debtorName,
    phone: receivable.debtorPhone,
    original: receivable.originalAmount,
    settled: receivable.collectedAmount,
    remaining: receivable.remainingAmount,
    currency: receivable.currency,
    start: receivable.startDate,
    due: receivable.expectedCollectionDate,
    status: receivableStatusLabel(receivable.status),
    notes: receivable.notes,
  }));
  return balancesTable(data, balances, 'receivable');
}

function recurringTable(
  data: StatementData,
  records: StatementData['recurringExpenses'],
): KindTable {
  return {
    columns: [
      'الالتزام',
      'التكرار',
      'استحقاق الدورة الحالية',
      'المتوقع للدورة',
      'حالة الدورة الحالية',
      'آخر سداد مسجل',
      'الملاحظات',
    ],
    notes: [
      'الحالة تخص الدورة الحالية فقط؛ تبقى دفعات الدورات السابقة في الحركات المرتبطة. المبلغ المتوقع ليس مصروفًا جديدًا أو رصيدًا محجوزًا.',
    ],
    rows: records.map((bill) => [
      bill.title,
      frequencyLabel(bill.frequency),
      formatStatementDate(bill.dueDate),
      formatStatementAmount(bill.expectedAmount, bill.currency),
      statusLabel(bill.status),
      formatStatementDate(bill.lastPaidDate),
      orDash(bill.notes),
    ]),
    details: records.map((bill) =>
      linkedTransactionsSection(data, 'recurring', bill.id, bill.title),
    ),
  };
}

function annualTable(
  data: StatementData,
  records: StatementData['annualExpenses'],
  now: Date,
): KindTable {
  const notes = [
    'المسدد هو المصروفات المرتبطة المسجلة فقط؛ غياب الحركات لا يثبت عدم وجود سداد قديم. المتبقي والتقدير الشهري توقعات وليسا إنفاقًا أو نقدًا محجوزًا.',
    'التقدير الشهري = المتبقي ÷ فرق الأشهر التقويمية حتى الهدف، بحد أدنى شهر واحد للهدف الحالي أو المتأخر؛ لا تُنشأ دفعات مستقبلية.',
  ];
  const rows = records.map((bill) => {
    const payments = data.transactions.filter(
      (t) => t.refType === 'annual' && t.refId === bill.id && t.type === 'expense',
    );
    // Amounts in different currencies are never added up.
    const consistent = payments.every(
      (t) => t.originalCurrency === bill.currency && Number.isFinite(t.amount),
    );
    const paid = consistent ? annualPaidAmount(data, bill.id, bill.currency) : Number.NaN;
    const remaining = Number.isNaN(paid) ? Number.NaN : Math.max(0, bill.totalAmount - paid);
    const months = toLocalDate(bill.targetDate)
      ? monthsUntilTarget(bill.targetDate, now)
      : Number.NaN;
    const monthly = Number.isNaN(months)
      ? Number.NaN
      : monthlyEstimate(remaining, bill.targetDate, now);
    if (!consistent) {
      notes.push(
        `«${bill.title}»: تعذر حساب المسدد والمتبقي لوجود دفعات بعملة مختلفة أو مبلغ غير صالح؛ راجع الحركات دون جمعها.`,
      );
    } else if (paid > bill.totalAmount) {
      notes.push(`«${bill.title}»: المسدد يتجاوز المتوقع؛ المتبقي المعروض صفر وليس رصيدًا مستردًا.`);
    }
    return [
      bill.title,
      formatStatementAmount(bill.totalAmount, bill.currency),
      formatStatementAmount(paid, bill.currency),
      formatStatementAmount(remaining, bill.currency),
      formatStatementDate(bill.targetDate),
      formatStatementNumber(months),
      formatStatementAmount(monthly, bill.currency),
      orDash(bill.notes),
    ];
  });
  return {
    columns: [
      'الالتزام',
      'المتوقع',
      'المسدد بحركات مرتبطة',
      'المتبقي المتوقع',
      'التاريخ المستهدف',
      'أشهر التقدير',
      'تقدير شهري',
      'الملاحظات',
    ],
    notes,
    rows,
    details: records.map((bill) => linkedTransactionsSection(data, 'annual', bill.id, bill.title)),
  };
}

/**
 * The current financial month as the budgets statement reports it: the start day that counts
 * (1 for a stored day outside 1 to 28), its first day and its last day, the calendar day before
 * the next month's start (on the calendar, so a day of 23 or 25 hours cannot shift it).
 */
export function budgetStatementPeriod(
  monthStartDay: unknown,
  now: Date,
): { day: number; start: Date; end: Date; lastDay: Date } {
  const day = effectiveMonthStartDay(monthStartDay);
  const { start, end } = financialMonthRange(day, now);
  const lastDay = new Date(end.getFullYear(), end.getMonth(), end.getDate() - 1);
  return { day, start, end, lastDay };
}

function budgetsTable(
  data: StatementData,
  records: StatementData['budgets'],
  now: Date,
): KindTable {
  const period = budgetStatementPeriod(data.familyProfile.monthStartDay, now);
  const notes = [
    `الفترة: ${formatDateDmy(period.start)} — ${formatDateDmy(period.lastDay)} (الدورة المالية الشهرية الحالية حسب بداية الشهر المحفوظة في ملف الأسرة: يوم ${period.day}).`,
    'السقف محفوظ بعملته ويحوّل بالسعر المتاح وقت إعداد الكشف، وليس سعرًا تاريخيًا. المصروف الفعلي يجمع amountInBase التاريخي للمصروفات المسجلة في الدورة؛ تغير السعر يؤثر على المقارنة.',
    'السقوف خطط وليست أموالًا محجوزة؛ السالب تجاوز. الميزانيات العامة والتصنيفية والفردية قد تتداخل فلا تُجمع معًا.',
  ];
  // The period's expenses, read once for every budget.
  const inPeriod = dateRangeTest(period.start, period.end);
  const expenses = data.transactions.filter((t) => t.type === 'expense' && inPeriod(t.date));
  const categoryNames = new Map(data.categories.map((c) => [c.id, c.name]));
  const memberNames = new Map(data.familyMembers.map((m) => [m.id, m.name]));
  // Older data may hold a second overall budget; the family sees and edits only the first.
  const shownOverall = overallBudget(data.budgets);
  const shown = records.filter((budget) => budget.type !== 'overall' || budget === shownOverall);

  const rows = shown.map((budget) => {
    const target = budget.targetId;
    let name: string;
    if (budget.type === 'overall') name = 'الميزانية العامة';
    else if (budget.type === 'category')
      name = `تصنيف: ${(target !== undefined && categoryNames.get(target)) || unspecified}`;
    else name = `فرد: ${(target !== undefined && memberNames.get(target)) || unspecified}`;

    const entry =
      budget.currency === 'SYP' ? undefined : rateEntry(data.exchangeRates, budget.currency);
    const rate =
      budget.currency === 'SYP' ? 1 : rateToSyp(data.exchangeRates, budget.currency, 'record');
    // No fallback rate: a plan compared at a guessed rate would mislead.
    const usable = typeof rate === 'number' && Number.isFinite(rate) && rate > 0;
    const limit = usable ? budget.monthlyLimit * rate : Number.NaN;

    let actual = 0;
    for (const t of expenses) {
      const matches =
        budget.type === 'overall' ||
        (target !== undefined &&
          target !== '' &&
          (budget.type === 'category' ? t.categoryId === target : t.memberId === target));
      if (matches) actual += t.amountInBase;
    }
    if (!usable) notes.push(`«${name}»: سعر التحويل غير متاح أو غير صالح؛ لم يُفترض سعر بديل.`);
    return [
      name,
      formatStatementAmount(budget.monthlyLimit, budget.currency),
      // A rate that is there but cannot be used prints as unavailable too, as its note says.
      usable ? formatStatementNumber(rate) : unavailable,
      budget.currency === 'SYP'
        ? 'العملة الأساسية'
        : entry
          ? formatStatementDate(entry.updatedAt)
          : unspecified,
      formatStatementAmount(limit, 'SYP'),
      formatStatementAmount(actual, 'SYP'),
      formatStatementAmount(limit - actual, 'SYP'),
    ];
  });
  return {
    columns: [
      'الميزانية',
      'السقف المحفوظ',
      'سعر التحويل إلى SYP',
      'تاريخ تحديث السعر',
      'السقف الحالي SYP',
      'المصروف الفعلي SYP',
      'المتبقي / التجاوز SYP',
    ],
    notes,
    rows,
    details: [],
  };
}

const finiteOrNaN = (value: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : Number.NaN;

function associationsTable(data: StatementData, records: StatementData['associations']): KindTable {
  return {
    columns: [
      'الجمعية',
      'العملة',
      'التكرار',
      'القسط',
      'إجمالي الجمعية',
      'عدد الأقساط',
      'المسددة',
      'إجمالي المدفوع',
      'ترتيب الاستلام',
      'البداية',
      'موعد الاستلام المتوقع',
      'حالة الاستلام',
      'الملاحظات',
    ],
    notes: [
      'القسط هو المبلغ المدفوع كل دورة، وإجمالي الجمعية = القسط × عدد الأقساط وهو ما يُقبض عند الدور. الأعداد كما حُفظت؛ الحركات التالية توثق النقد المسجل فعليًا فقط.',
    ],
    rows: records.map((association: DeepReadonly<Association>) => {
      const instalment = finiteOrNaN(association.payoutTurnAmount);
      const paidCount = finiteOrNaN(association.paidInstallmentsCount);
      return [
        association.title,
        association.currency,
        frequencyLabel(association.frequency),
        formatStatementAmount(instalment, association.currency),
        formatStatementAmount(
          Number.isNaN(instalment) ? instalment : associationPayout(association),
          association.currency,
        ),
        formatStatementNumber(association.totalInstallments),
        formatStatementNumber(paidCount),
        formatStatementAmount(instalment * paidCount, association.currency),
        formatStatementNumber(association.myTurnOrder),
        formatStatementDate(association.startDate),
        formatStatementDate(association.expectedPayoutDate),
        association.isPayoutReceived ? 'تم الاستلام' : 'لم يتم الاستلام',
        orDash(association.notes),
      ];
    }),
    details: records.map((association) =>
      linkedTransactionsSection(data, 'association', association.id, association.title),
    ),
  };
}

function selected<T extends { readonly id: string }>(
  records: ReadonlyArray<T>,
  recordId: string | undefined,
): ReadonlyArray<T> {
  return recordId === undefined ? records : records.filter((record) => record.id === recordId);
}

/** The statement of one section, or of one of its records when a record id is given. */
export function buildStatement(
  data: StatementData,
  kind: StatementKind,
  recordId?: string,
  now: Date = new Date(),
): Statement {
  const notes = [
    `تاريخ إعداد الكشف: ${formatDateTimeDmy(now)}`,
    recordId === undefined
      ? 'النطاق: هذا القسم فقط، دون بقية البيانات المالية.'
      : 'النطاق: السجل المحدد وحركاته المرتبطة فقط.',
    'المبالغ بعملاتها المبينة؛ لا تُجمع العملات المختلفة. المكافئ التاريخي للحركات بالليرة السورية وقت تسجيلها.',
  ];
  let table: KindTable;
  switch (kind) {
    case 'debts':
      table = debtsTable(data, selected(data.debtsPayable, recordId));
      break;
    case 'receivables':
      table = receivablesTable(data, selected(data.receivables, recordId));
      break;
    case 'recurring':
      table = recurringTable(data, selected(data.recurringExpenses, recordId));
      break;
    case 'annual':
      table = annualTable(data, selected(data.annualExpenses, recordId), now);
      break;
    case 'budgets':
      table = budgetsTable(data, selected(data.budgets, recordId), now);
      break;
    case 'associations':
      table = associationsTable(data, selected(data.associations, recordId));
      break;
    default:
      throw new Error(`Unknown statement kind: ${String(kind)}`);
  }
  return {
    title: `كشف متابعة — ${statementKindLabels[kind]}`,
    notes: [...notes, ...table.notes],
    columns: table.columns,
    rows: table.rows,
    details: table.details,
  };
}

function copyTable(rows: readonly (readonly string[])[]): string[][] {
  return rows.map((row) => row.map((cell) => String(cell)));
}

/**
 * A copy of a statement that shares nothing with the data it came from; a view's own statement of
 * the wrong shape fails here, before anything is shown.
 */
export function copyStatement(statement: DeepReadonly<Statement>): Statement {
  const copy: Statement = {
    title: String(statement.title),
    notes: statement.notes.map((note) => String(note)),
    columns: statement.columns.map((column) => String(column)),
    rows: copyTable(statement.rows),
  };
  if (statement.details !== undefined) {
    copy.details = statement.details.map((section) => ({
      title: String(section.title),
      columns: section.columns.map((column) => String(column)),
      rows: copyTable(section.rows),
    }));
  }
  return copy;
}

function textBlock(columns: readonly string[], rows: readonly (readonly string[])[]): string {
  if (rows.length === 0) return `${columns.join(' | ')}\n${emptyTableText}`;
  return rows
    .map((row, index) =>
      [`${index + 1}.`, ...row.map((cell, column) => `${columns[column] || 'بيان'}: ${cell}`)].join(
        '\n',
      ),
    )
    .join('\n\n');
}

/** The statement as plain text, for the clipboard and the share link. */
export function renderStatementText(statement: DeepReadonly<Statement>): string {
  const parts = [
    productInfo.headerNameAr,
    statement.title,
    ...statement.notes,
    textBlock(statement.columns, statement.rows),
    ...(statement.details ?? []).map(
      (section) => `${section.title}\n${textBlock(section.columns, section.rows)}`,
    ),
    statementFooterText,
  ];
  return parts.join('\n\n');
}

/** The longest encoded text a share link carries; a longer one is not cut, there is no link. */
export const shareTextLimit = 6000;

/**
 * The messaging service's share link of a text, or null when the text cannot be encoded (it is
 * not valid Unicode) or is too long once encoded. Nothing is sent: the link only opens when the
 * user asks for it.
 */
export function whatsAppShareUrl(text: string): string | null {
  let encoded: string;
  try {
    encoded = encodeURIComponent(text);
  } catch {
    return null;
  }
  if (encoded.length > shareTextLimit) return null;
  return `${buildSettings.messagingShareAddress}?text=${encoded}`;
}
