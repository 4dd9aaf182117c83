// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Transaction } from '../core/model';
import { productInfo } from '../core/productInfo';
import { escapeHtml, renderFinancialReport } from './financialReport';

afterEach(() => vi.useRealTimers());

function tx(fields: Partial<Transaction>): Transaction {
  return {
    id: 'tx-1',
    type: 'expense',
    amount: 10,
    originalCurrency: 'TRY',
    exchangeRate: 2.8,
    amountInBase: 28,
    categoryId: 'cat-food',
    walletId: 'wal-try',
    date: '2026-08-03T07:05:00',
    ...fields,
  };
}

describe('report texts', () => {
  it('escapes the five characters', () => {
    expect(escapeHtml(`<b a="1">&'</b>`)).toBe('&lt;b a=&quot;1&quot;&gt;&amp;&#39;&lt;/b&gt;');
  });
});

describe('renderFinancialReport', () => {
  const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');

  it('holds the header, the totals, the rows in order and the footer', () => {
    vi.useFakeTimers({ now: new Date(2026, 7, 9, 14, 30) });
    const html = renderFinancialReport(
      'سجل العمليات المالية',
      { income: 100, expense: 250, net: -150 },
      [
        tx({ payeeOrSource: '<b>x</b> & "y"', notes: "it's" }),
        tx({ id: 'tx-2', type: 'transfer', originalCurrency: 'USD', exchangeRate: 1e21 }),
      ],
      { familyName: 'عائلة <سليم>', period: 'جميع الأوقات — جميع الحركات' },
    );
    expect(html.startsWith('<article class="financial-report" dir="rtl" lang="ar">')).toBe(true);
    expect(html).not.toContain('<b>');
    const doc = parse(html);
    const text = (selector: string) =>
      [...doc.querySelectorAll(selector)].map((node) => node.textContent);
    expect(text('h1')).toEqual([productInfo.headerNameAr]);
    expect(text('.financial-report__subtitle')).toEqual(['سجل العمليات المالية — تقرير مالي أسري']);
    expect(text('.financial-report__metadata')).toEqual([
      'الأسرة: عائلة <سليم>',
      'الفترة: جميع الأوقات — جميع الحركات',
    ]);
    expect(text('.financial-report__date')).toEqual(['تاريخ التصدير: 09/08/2026 14:30']);
    expect(doc.querySelector('section')?.getAttribute('aria-label')).toBe('ملخص الحركة المالية');
    expect(text('.financial-report__summary-value')).toEqual([
      '١٠٠ ل.س',
      '٢٥٠ ل.س',
      '\u061c-١٥٠ ل.س',
    ]);
    expect(doc.querySelectorAll('.financial-report__summary-value')[2].className).toContain(
      'financial-report__expense',
    );
    expect(text('h2')).toEqual(['تفاصيل العمليات المسجلة (2)']);
    expect(text('.financial-report__note')).toEqual([
      'التحويلات معروضة للتوثيق ولا تُحتسب دخلًا أو مصروفًا.',
    ]);
    expect([...doc.querySelectorAll('col')].map((col) => col.className)).toEqual([
      'financial-report__index-column',
      'financial-report__type-column',
      '',
      '',
      '',
      'financial-report__description-column',
      '',
    ]);
    expect(text('th')).toEqual([
      '#',
      'النوع',
      'المبلغ الأصلي',
      'سعر الصرف',
      'المكافئ بالليرة',
      'الجهة / الملاحظات',
      'التاريخ',
    ]);
    const cells = [...doc.querySelectorAll('tbody tr')].map((row) =>
      [...row.querySelectorAll('td')].map((cell) => cell.textContent),
    );
    expect(cells).toEqual([
      ['1', 'مصروف', '١٠ ₺', '1 TRY = 2.8 SYP', '٢٨ ل.س', `<b>x</b> & "y"\nit's`, '03/08/2026'],
      ['2', 'تحويل', '$ ١٠', '1 USD = 1000000000000000000000 SYP', '٢٨ ل.س', '—', '03/08/2026'],
    ]);
    expect(doc.querySelector('tbody td:nth-child(2)')?.className).toBe('financial-report__expense');
    expect(doc.querySelector('tbody bdi')?.getAttribute('dir')).toBe('ltr');
    expect(text('footer')).toEqual([
      `تم استخراج هذا التقرير تلقائيًا من تطبيق «${productInfo.productNameAr}» — تطوير ${productInfo.company.nameEn}`,
    ]);
  });

  it('shows the empty-row text, no transfer note and no empty metadata', () => {
    const doc = parse(renderFinancialReport('t', { income: 0, expense: 0, net: 0 }, []));
    expect(doc.querySelector('.financial-report__note')).toBeNull();
    expect(doc.querySelector('.financial-report__metadata')).toBeNull();
    const empty = doc.querySelector('td.financial-report__empty');
    expect(empty?.getAttribute('colspan')).toBe('7');
    expect(empty?.textContent).toBe('لا توجد عمليات ضمن الفترة أو الفلاتر المحددة.');
    expect(doc.querySelectorAll('.financial-report__summary-value')[2].className).toContain(
      'financial-report__income',
    );
  });
});
