// The financial report: one HTML article of totals and transaction rows, printed or saved as PDF
// by the report output. Every text in it, the household's own names and notes included, is
// escaped; the article holds no markup that came from the data.
import { formatDateDmy, formatDateTimeDmy } from '../core/dates';
import type { TransactionRow } from '../core/model';
import { formatMoney, plainNumber, showsNegative } from '../core/money';
import { productInfo } from '../core/productInfo';
import { transactionDescription, transactionTypeLabel } from '../core/transactionText';

export interface ReportTotals {
  income: number;
  expense: number;
  net: number;
}

export interface ReportMeta {
  familyName?: string;
  period?: string;
}

const htmlEscapes: Readonly<Record<string, string>> = Object.freeze({
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
});

export function escapeHtml(text: string): string {
  return String(text).replace(/[&<>"']/g, (char) => htmlEscapes[char]);
}

function typeClass(type: string): string {
  if (type === 'income') return 'financial-report__income';
  if (type === 'expense') return 'financial-report__expense';
  return 'financial-report__transfer';
}

const money = (amount: number, currency = 'SYP') => escapeHtml(formatMoney(amount, currency));

function summaryCell(label: string, amount: number, valueClass: string): string {
  return (
    '<div class="financial-report__summary-cell">' +
    `<div class="financial-report__summary-label">${escapeHtml(label)}</div>` +
    `<div class="financial-report__summary-value ${valueClass}">${money(amount)}</div>` +
    '</div>'
  );
}

function transactionRow(row: TransactionRow, position: number): string {
  const rate = `1 ${row.originalCurrency} = ${plainNumber(row.exchangeRate)} SYP`;
  return (
    '<tr>' +
    `<td>${position}</td>` +
    `<td class="${typeClass(row.type)}">${escapeHtml(transactionTypeLabel(row.type))}</td>` +
    `<td>${money(row.amount, row.originalCurrency)}</td>` +
    `<td><bdi dir="ltr">${escapeHtml(rate)}</bdi></td>` +
    `<td><strong>${money(row.amountInBase)}</strong></td>` +
    `<td class="financial-report__description">${escapeHtml(transactionDescription(row))}</td>` +
    `<td>${escapeHtml(formatDateDmy(row.date))}</td>` +
    '</tr>'
  );
}

const columnClasses = [
  'financial-report__index-column',
  'financial-report__type-column',
  '',
  '',
  '',
  'financial-report__description-column',
  '',
];
const headers = [
  '#',
  'النوع',
  'المبلغ الأصلي',
  'سعر الصرف',
  'المكافئ بالليرة',
  'الجهة / الملاحظات',
  'التاريخ',
];

export function renderFinancialReport(
  title: string,
  totals: ReportTotals,
  transactions: readonly TransactionRow[],
  meta: ReportMeta = {},
): string {
  const parts: string[] = [];
  parts.push('<article class="financial-report" dir="rtl" lang="ar">');

  parts.push('<header class="financial-report__header">');
  parts.push(`<h1>${escapeHtml(productInfo.headerNameAr)}</h1>`);
  parts.push(
    `<p class="financial-report__subtitle">${escapeHtml(`${title} — تقرير مالي أسري`)}</p>`,
  );
  if (meta.familyName) {
    parts.push(
      `<p class="financial-report__metadata">${escapeHtml(`الأسرة: ${meta.familyName}`)}</p>`,
    );
  }
  if (meta.period) {
    parts.push(`<p class="financial-report__metadata">${escapeHtml(`الفترة: ${meta.period}`)}</p>`);
  }
  const exported = `تاريخ التصدير: ${formatDateTimeDmy(new Date())}`;
  parts.push(`<p class="financial-report__date">${escapeHtml(exported)}</p>`);
  parts.push('</header>');

  const netClass = showsNegative(totals.net)
    ? 'financial-report__expense'
    : 'financial-report__income';
  parts.push('<section class="financial-report__summary" aria-label="ملخص الحركة المالية">');
  parts.push(summaryCell('إجمالي الدخل (ل.س)', totals.income, 'financial-report__income'));
  parts.push(summaryCell('إجمالي المصروف (ل.س)', totals.expense, 'financial-report__expense'));
  parts.push(summaryCell('صافي الحركة (ل.س)', totals.net, netClass));
  parts.push('</section>');

  parts.push(`<h2>${escapeHtml(`تفاصيل العمليات المسجلة (${transactions.length})`)}</h2>`);
  if (transactions.some((row) => row.type === 'transfer')) {
    parts.push(
      '<p class="financial-report__note">التحويلات معروضة للتوثيق ولا تُحتسب دخلًا أو مصروفًا.</p>',
    );
  }

  parts.push('<table><colgroup>');
  for (const name of columnClasses) parts.push(name ? `<col class="${name}">` : '<col>');
  parts.push('</colgroup><thead><tr>');
  for (const header of headers) parts.push(`<th scope="col">${escapeHtml(header)}</th>`);
  parts.push('</tr></thead><tbody>');
  if (transactions.length === 0) {
    parts.push(
      '<tr><td class="financial-report__empty" colspan="7">لا توجد عمليات ضمن الفترة أو الفلاتر المحددة.</td></tr>',
    );
  } else {
    transactions.forEach((row, index) => parts.push(transactionRow(row, index + 1)));
  }
  parts.push('</tbody></table>');

  const footer =
    `تم استخراج هذا التقرير تلقائيًا من تطبيق «${productInfo.productNameAr}» — تطوير ` +
    productInfo.company.nameEn;
  parts.push(`<footer class="financial-report__footer">${escapeHtml(footer)}</footer>`);
  parts.push('</article>');
  return parts.join('');
}
