// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Transaction } from '../core/model';
import { installFakeShell, removeFakeShell } from '../core/testing/fakeShell';
import { loadHousehold, storedTransaction } from '../shell/testing/household';
import { busyOutputMessage, reportContainerId, runReportOutput } from '../shell/reportOutput';
import { exportFailure, exportRunningText, ReportsView } from './ReportsView';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
});

async function show(transactions: Transaction[], { hidden = false, monthStartDay = 1 } = {}) {
  await loadHousehold((snapshot) => {
    snapshot.security = { ...snapshot.security, hideAmountsOnHome: hidden };
    snapshot.familyProfile.monthStartDay = monthStartDay;
    snapshot.transactions = transactions;
  });
  render(<ReportsView />);
}

const tiles = () =>
  [...document.querySelectorAll('.report-tile')].map((tile) => [
    tile.querySelector('.report-tile__label')!.textContent,
    tile.querySelector('.report-tile__value')!.textContent,
  ]);
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const message = () => {
  const box = document.querySelector('.reports-view .status-line');
  return box && { role: box.getAttribute('role'), text: box.textContent };
};
const familyLine = () => document.querySelector('.reports-view__family')!.textContent;

/** A host that saves every PDF at once, keeping the article it printed. */
function savingHost(path: string | null = '/home/u/Qelvora_Report_2026-08-10.pdf') {
  const printed: Element[] = [];
  const shell = installFakeShell({
    export_pdf: () => {
      printed.push(document.getElementById(reportContainerId)!.cloneNode(true) as Element);
      return path;
    },
    save_document: () => '/home/u/Qelvora_Transactions.csv',
  });
  return { shell, printed };
}

describe('ReportsView', () => {
  it('shows an empty log as zeros, with the donut replaced by its text, and prints the empty report', async () => {
    vi.useFakeTimers({ now: new Date(2026, 7, 10, 12), toFake: ['Date'] });
    await show([]);
    expect(tiles()).toEqual([
      ['إجمالي الدخل', '٠ ل.س'],
      ['إجمالي المصروف', '٠ ل.س'],
      ['صافي الحركة الوفر', '٠ ل.س'],
      ['متوسط الإنفاق اليومي', '٠ ل.س'],
    ]);
    expect(screen.getByText('لا توجد مصاريف بالمفردات المختارة')).toBeTruthy();
    expect(document.querySelector('.report-chart--donut')).toBeNull();
    expect(familyLine()).toBe('عائلة سليم — آب 2026');

    const host = savingHost();
    await act(async () => fireEvent.click(button('تصدير تقرير PDF / طباعة')));
    await vi.waitFor(() => expect(host.printed).toHaveLength(1));
    const article = host.printed[0];
    expect(article.querySelector('.financial-report__subtitle')?.textContent).toBe(
      'تقرير تحليلي مالي شامل — تقرير مالي أسري',
    );
    expect(
      [...article.querySelectorAll('.financial-report__metadata')].map((p) => p.textContent),
    ).toEqual(['الأسرة: عائلة سليم', 'الفترة: آب 2026']);
    expect(article.querySelector('td.financial-report__empty')?.textContent).toBe(
      'لا توجد عمليات ضمن الفترة أو الفلاتر المحددة.',
    );
    expect(article.querySelector('.financial-report__note')).toBeNull();
    await vi.waitFor(() =>
      expect(message()).toEqual({
        role: 'status',
        text: 'تم حفظ ملف PDF في: /home/u/Qelvora_Report_2026-08-10.pdf',
      }),
    );
  });

  it('draws the three bars in their colours, a negative net in red, and the slices by category', async () => {
    vi.useFakeTimers({ now: new Date(2026, 7, 10, 12), toFake: ['Date'] });
    await show([
      storedTransaction({
        type: 'income',
        categoryId: 'cat-inc-salary',
        amountInBase: 400,
        date: '2026-08-02T10:00:00',
      }),
      storedTransaction({ categoryId: 'cat-home', amountInBase: 500, date: '2026-08-03T10:00:00' }),
      storedTransaction({
        categoryId: 'cat-bills',
        amountInBase: 150,
        date: '2026-08-04T10:00:00',
      }),
    ]);
    const fills = [
      ...document.querySelectorAll('.report-chart--bars .recharts-bar-rectangle path'),
    ].map((path) => path.getAttribute('fill'));
    expect(fills).toEqual(['#10b981', '#ef4444', '#ef4444']);
    const net = document.querySelectorAll('.report-tile')[2];
    expect(net.className).toContain('report-tile--expense');
    expect(net.querySelector('.report-tile__value')!.textContent).toBe('\u061c-٢٥٠ ل.س');
    const slices = [
      ...document.querySelectorAll('.report-chart--donut .recharts-pie-sector path'),
    ].map((path) => path.getAttribute('fill'));
    expect(slices).toEqual(['#3b82f6', '#f59e0b']);
    // The legend keeps the slices' order; an unknown category is named by its id.
    expect(
      [...document.querySelectorAll('.report-chart--donut .report-chart__legend-text')].map(
        (text) => text.textContent,
      ),
    ).toEqual(['الاحتياجات المنزلية', 'cat-bills']);
    // 650 over 10 days.
    expect(tiles()[3][1]).toBe('٦٥ ل.س');
  });

  it('takes a month starting on the 25th, seen on 3 March of a common year, from 25 February', async () => {
    vi.useFakeTimers({ now: new Date(2026, 2, 3, 12), toFake: ['Date'] });
    await show(
      [
        storedTransaction({ amountInBase: 700, date: '2026-02-25T08:00:00' }),
        storedTransaction({ amountInBase: 9000, date: '2026-02-24T08:00:00' }),
      ],
      { monthStartDay: 25 },
    );
    expect(familyLine()).toBe('عائلة سليم — آذار 2026');
    expect(tiles()[1][1]).toBe('٧٠٠ ل.س');
    // 700 over 7 days.
    expect(tiles()[3][1]).toBe('١٠٠ ل.س');
  });

  it('switches the period: the year and all time', async () => {
    vi.useFakeTimers({ now: new Date(2026, 7, 10, 12), toFake: ['Date'] });
    await show([
      storedTransaction({ amountInBase: 100, date: '2026-08-05T10:00:00' }),
      storedTransaction({ amountInBase: 200, date: '2026-03-05T10:00:00' }),
      storedTransaction({ amountInBase: 400, date: '2025-03-05T10:00:00' }),
    ]);
    expect(button('الشهر الحالي').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('السنة الحالية'));
    expect(familyLine()).toBe('عائلة سليم — السنة 2026');
    expect(tiles()[1][1]).toBe('٣٠٠ ل.س');
    fireEvent.click(button('جميع الأوقات'));
    expect(button('جميع الأوقات').getAttribute('aria-pressed')).toBe('true');
    expect(familyLine()).toBe('عائلة سليم — جميع الأوقات');
    expect(tiles()[1][1]).toBe('٧٠٠ ل.س');
  });

  it('shows four dots in every tile while amounts are hidden', async () => {
    await show([storedTransaction({ amountInBase: 100 })], { hidden: true });
    expect(tiles().map(([, value]) => value)).toEqual(['••••', '••••', '••••', '••••']);
    expect(
      document.querySelectorAll('.report-chart--bars .recharts-yAxis-tick-labels text'),
    ).toHaveLength(0);
  });

  it('prints a payee that looks like markup as text, transfers with their note', async () => {
    await show([
      storedTransaction({ payeeOrSource: '<b>x</b>', date: new Date().toISOString() }),
      storedTransaction({ type: 'transfer', date: new Date().toISOString() }),
    ]);
    const host = savingHost();
    await act(async () => fireEvent.click(button('تصدير تقرير PDF / طباعة')));
    await vi.waitFor(() => expect(host.printed).toHaveLength(1));
    const article = host.printed[0];
    expect(article.querySelector('b')).toBeNull();
    expect(article.querySelector('td.financial-report__description')?.textContent).toBe('<b>x</b>');
    expect(article.querySelector('.financial-report__note')?.textContent).toBe(
      'التحويلات معروضة للتوثيق ولا تُحتسب دخلًا أو مصروفًا.',
    );
  });

  it('saves the period as CSV and says where', async () => {
    await show([storedTransaction({})]);
    const host = savingHost();
    await act(async () => fireEvent.click(button('تصدير CSV')));
    await vi.waitFor(() =>
      expect(message()).toEqual({
        role: 'status',
        text: 'تم حفظ ملف CSV في: /home/u/Qelvora_Transactions.csv',
      }),
    );
    expect(host.shell.calls.map((call) => call.name)).toEqual(['save_document']);
  });

  it('disables the five buttons while an export runs, and tells a cancelled save', async () => {
    await show([]);
    let answer: (value: unknown) => void = () => undefined;
    const shell = installFakeShell({
      export_pdf: () => new Promise((resolve) => (answer = resolve)),
    });
    fireEvent.click(button('تصدير تقرير PDF / طباعة'));
    await vi.waitFor(() => expect(shell.calls).toHaveLength(1));
    const names = [
      'الشهر الحالي',
      'السنة الحالية',
      'جميع الأوقات',
      'تصدير CSV',
      'تصدير تقرير PDF / طباعة',
    ];
    expect(names.map((name) => button(name).disabled)).toEqual([true, true, true, true, true]);
    expect(message()).toEqual({ role: 'status', text: exportRunningText });
    expect(document.querySelector('.reports-view__spinner')).not.toBeNull();

    await act(async () => answer(null));
    await vi.waitFor(() =>
      expect(message()).toEqual({ role: 'status', text: 'تم إلغاء الحفظ. لم يُحفظ أي ملف.' }),
    );
    expect(names.map((name) => button(name).disabled)).toEqual([false, false, false, false, false]);
  });

  it('shows a failure with its reason, such as another output running', async () => {
    await show([]);
    let release: (value: unknown) => void = () => undefined;
    const shell = installFakeShell({
      export_pdf: () => new Promise((resolve) => (release = resolve)),
    });
    const other = runReportOutput('أخرى', () => '', 'pdf');
    await vi.waitFor(() => expect(shell.calls).toHaveLength(1));
    await act(async () => fireEvent.click(button('تصدير تقرير PDF / طباعة')));
    await vi.waitFor(() =>
      expect(message()).toEqual({
        role: 'alert',
        text: `تعذر تصدير التقرير: ${busyOutputMessage}`,
      }),
    );
    expect(shell.calls).toHaveLength(1);
    release('/x.pdf');
    await expect(other).resolves.toBe('/x.pdf');
  });

  it.each([
    ['Access is denied. (0x00000005)', 'تعذر تصدير التقرير: Access is denied. (0x00000005)'],
    [
      new Error('تعذر التصدير: يوجد مبلغ أو سعر صرف غير صالح.'),
      'تعذر تصدير التقرير: تعذر التصدير: يوجد مبلغ أو سعر صرف غير صالح.',
    ],
    [undefined, 'تعذر تصدير التقرير. يرجى المحاولة مجددًا.'],
    [new Error(''), 'تعذر تصدير التقرير. يرجى المحاولة مجددًا.'],
  ])('words the failure %s', (error, text) => {
    expect(exportFailure(error)).toEqual({ kind: 'error', text });
  });

  it('offers the six statements in the order of their sections', async () => {
    await show([]);
    const centre = screen.getByRole('region', { name: 'مركز كشوف المتابعة' });
    expect(
      [...centre.querySelectorAll('.statement-button__button')].map((b) => b.textContent),
    ).toEqual([
      'الديون المستحقة علينا',
      'المبالغ المستحقة لنا',
      'الالتزامات الدورية',
      'الالتزامات السنوية',
      'الميزانيات المحفوظة',
      'الجمعيات المالية',
    ]);
  });
});
