// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import { formatMoney } from '../core/money';
import { invalidNumberMessage } from '../core/transactionsCsv';
import { busyOutputMessage } from '../shell/reportOutput';
import { loadHousehold, storedTransaction } from '../shell/testing/household';
import { TransactionsView, exportFailureText } from './TransactionsView';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

const exports = vi.hoisted(() => ({
  csv: vi.fn<(...args: unknown[]) => Promise<string | null>>(),
  pdf: vi.fn<(...args: unknown[]) => Promise<string | null>>(),
}));
vi.mock('../core/transactionsCsv', async (original) => ({
  ...(await original<typeof import('../core/transactionsCsv')>()),
  exportTransactionsCsv: exports.csv,
}));
vi.mock('../shell/reportOutput', async (original) => ({
  ...(await original<typeof import('../shell/reportOutput')>()),
  exportFinancialReport: exports.pdf,
}));

// jsdom lays nothing out: the list's box and each row get a size so the list shows rows.
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get: () => 800,
  });
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
    configurable: true,
    get: () => 80,
  });
});
afterAll(() => {
  // The own properties hide the prototype's; removing them brings jsdom's back.
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  delete (HTMLElement.prototype as { offsetHeight?: number }).offsetHeight;
});
afterEach(() => {
  cleanup();
  exports.csv.mockReset();
  exports.pdf.mockReset();
});

const rows = () =>
  storedTransactionsShown().map((row) => row.querySelector('.log-row__category')?.textContent);
const storedTransactionsShown = () => Array.from(document.querySelectorAll('.log-row'));
const select = (name: string) => screen.getByRole('combobox', { name });
const status = () =>
  screen.getAllByRole('status').find((n) => n.classList.contains('status-line'))!.textContent;

async function showLog(hidden = false) {
  const backend = await loadHousehold((snapshot) => {
    snapshot.security = { ...snapshot.security, hideAmountsOnHome: hidden };
    snapshot.familyMembers = [{ id: 'mem-1', name: 'هالة', relation: 'الأم', isActive: true }];
    snapshot.transactions = [
      storedTransaction({
        id: 'tx-1',
        amount: 500,
        amountInBase: 500,
        payeeOrSource: 'البركة',
        memberId: 'mem-1',
        isEssential: false,
      }),
      storedTransaction({
        id: 'tx-2',
        type: 'income',
        categoryId: 'cat-inc-salary',
        amount: 2000,
        amountInBase: 2000,
        notes: 'راتب',
      }),
      storedTransaction({
        id: 'tx-3',
        type: 'transfer',
        categoryId: 'cat-other',
        amount: 10,
        originalCurrency: 'USD',
        exchangeRate: 130,
        amountInBase: 1300,
        walletId: 'wal-usd',
      }),
      storedTransaction({
        id: 'tx-4',
        categoryId: 'cat-other',
        amount: 70,
        amountInBase: 70,
        refType: 'debt',
        refId: 'debt-1',
        notes: 'سداد',
      }),
    ];
  });
  render(<TransactionsView />);
  return backend;
}

describe('TransactionsView', () => {
  it('filters, searches and totals what it shows, transfers in neither total', async () => {
    await showLog();
    expect(rows()).toEqual(['الاحتياجات المنزلية', 'راتب شهري', 'التزامات أخرى', 'التزامات أخرى']);
    const totals = () =>
      Array.from(document.querySelectorAll('.ledger-total__value')).map((n) => n.textContent);
    expect(totals()).toEqual([formatMoney(2000), formatMoney(570), formatMoney(1430)]);
    fireEvent.change(select('فرد الأسرة'), { target: { value: 'mem-1' } });
    expect(rows()).toEqual(['الاحتياجات المنزلية']);
    fireEvent.change(select('فرد الأسرة'), { target: { value: 'all' } });
    fireEvent.change(select('العملة'), { target: { value: 'USD' } });
    expect(rows()).toEqual(['التزامات أخرى']);
    expect(totals()).toEqual([formatMoney(0), formatMoney(0), formatMoney(0)]);
    expect(document.querySelector('.log-row__base')?.textContent).toBe(
      `${formatMoney(1300)} (بسعر ١٣٠)`,
    );
    fireEvent.change(select('العملة'), { target: { value: 'all' } });
    act(() => householdStore.getState().setSearchQuery('بركة'));
    expect(rows()).toEqual(['الاحتياجات المنزلية']);
    act(() => householdStore.getState().setSearchQuery('zzz'));
    expect(screen.getByText('لا توجد عمليات تطابق خيارات التصفية المختارة.')).toBeTruthy();
  });

  it('shows a break-even that the sums miss by binary dust as 0, coloured as no loss', async () => {
    await loadHousehold((snapshot) => {
      snapshot.transactions = [
        storedTransaction({ id: 'tx-a', amount: 0.1, amountInBase: 0.1 }),
        storedTransaction({ id: 'tx-b', amount: 0.2, amountInBase: 0.2 }),
        storedTransaction({
          id: 'tx-c',
          type: 'income',
          categoryId: 'cat-inc-salary',
          amount: 0.3,
          amountInBase: 0.3,
        }),
      ];
    });
    render(<TransactionsView />);
    const net = document.querySelectorAll('.ledger-total__value')[2];
    expect(net.textContent).toBe(formatMoney(0));
    expect(net.textContent).not.toContain('-');
    expect(net.className).toContain('ledger-total__value--income');
  });

  it('shows the tags, the protected labels and disables their buttons', async () => {
    await showLog();
    const [plain, income, transfer, linked] = storedTransactionsShown();
    expect(plain.querySelector('.log-row__tag')?.textContent).toBe('كمالي');
    expect(plain.querySelector('.log-row__details')?.textContent).toContain(
      'البركة • لـ هالة • صندوق البيت (ليرة سورية) •',
    );
    expect(income.querySelector('.log-row__tag')).toBeNull();
    expect(transfer.querySelector('.log-row__protected')?.textContent).toBe(
      'تحويل بين محافظ؛ يُدار من شاشة المحافظ حفاظًا على الرصيدين.',
    );
    expect(linked.querySelector('.log-row__protected')?.textContent).toBe(
      'قيد مرتبط؛ تُراجع تسويته من قسمه الأصلي حفاظًا على الرصيد.',
    );
    const disabled = (row: Element) =>
      within(row as HTMLElement)
        .getAllByRole('button')
        .map((b) => (b as HTMLButtonElement).disabled);
    expect([plain, transfer, linked].map(disabled)).toEqual([
      [false, false],
      [true, true],
      [true, true],
    ]);
    fireEvent.click(within(plain as HTMLElement).getByRole('button', { name: 'تعديل العملية' }));
    expect(householdStore.getState().editingTransaction?.id).toBe('tx-1');
  });

  it('masks the totals and the amounts with four dots', async () => {
    await showLog(true);
    const texts = (selector: string) =>
      Array.from(document.querySelectorAll(selector)).map((node) => node.textContent);
    expect(texts('.ledger-total__value')).toEqual(['••••', '••••', '••••']);
    expect(texts('.log-row__amount')).toEqual(['-••••', '+••••', '-••••', '-••••']);
    expect(texts('.log-row__base')).toEqual(['•••• (بسعر ١٣٠)']);
  });

  it('deletes only after the exact word is typed', async () => {
    const backend = await showLog();
    fireEvent.click(
      within(storedTransactionsShown()[0] as HTMLElement).getByRole('button', {
        name: 'حذف العملية',
      }),
    );
    const dialog = screen.getByRole('alertdialog', { name: 'تأكيد حذف العملية' });
    expect(dialog.textContent).toContain(`المبلغ: ${formatMoney(500)}`);
    expect(dialog.textContent).toContain('التصنيف: الاحتياجات المنزلية');
    const box = within(dialog).getByLabelText('اكتب «احذف» لتأكيد العملية');
    const confirm = within(dialog).getByRole('button', {
      name: 'تأكيد الحذف',
    }) as HTMLButtonElement;
    for (const word of ['احذف ', 'حذف', '']) {
      fireEvent.change(box, { target: { value: word } });
      expect(confirm.disabled).toBe(true);
    }
    fireEvent.change(box, { target: { value: 'احذف' } });
    expect(confirm.disabled).toBe(false);
    const held = backend.hold('save');
    fireEvent.click(confirm);
    await act(() => held.reached);
    expect(confirm.textContent).toBe('جار الحذف...');
    held.release();
    await act(() => householdStore.getState().waitForPendingWrites());
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(status()).toBe('تم حذف العملية.');
    expect(householdStore.getState().transactions.map((t) => t.id)).toEqual([
      'tx-2',
      'tx-3',
      'tx-4',
    ]);
  });

  it('keeps the confirmation open with the reason when the deletion fails, and clears the word on the way back', async () => {
    const backend = await showLog();
    const openFirst = () =>
      fireEvent.click(
        within(storedTransactionsShown()[0] as HTMLElement).getByRole('button', {
          name: 'حذف العملية',
        }),
      );
    openFirst();
    fireEvent.change(screen.getByLabelText('اكتب «احذف» لتأكيد العملية'), {
      target: { value: 'احذف' },
    });
    backend.failNext('save', 'REVISION_CONFLICT: stale');
    fireEvent.click(screen.getByRole('button', { name: 'تأكيد الحذف' }));
    await act(async () => {
      await householdStore
        .getState()
        .waitForPendingWrites()
        .catch(() => undefined);
    });
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    expect(status()).toBe('REVISION_CONFLICT: stale');
    expect(householdStore.getState().actionError).toBe(
      `${saveFailureLeadIn}REVISION_CONFLICT: stale`,
    );
    expect(householdStore.getState().transactions).toHaveLength(4);
    fireEvent.click(screen.getByRole('button', { name: 'رجوع دون حذف' }));
    openFirst();
    expect((screen.getByLabelText('اكتب «احذف» لتأكيد العملية') as HTMLInputElement).value).toBe(
      '',
    );
  });

  it.each<[string, () => Promise<string | null>, string]>([
    ['a cancelled save', async () => null, 'تم إلغاء الحفظ؛ لم يُحفظ أي ملف.'],
    ['a saved file', async () => '/home/u/t.csv', 'تم حفظ ملف CSV في: /home/u/t.csv'],
    [
      'a refusal with the lead-in',
      () => Promise.reject(new Error(invalidNumberMessage)),
      invalidNumberMessage,
    ],
    ['a host text', () => Promise.reject('Choose a .csv file'), 'تعذر التصدير: Choose a .csv file'],
  ])('tells the outcome of a CSV export: %s', async (_label, outcome, text) => {
    await showLog();
    exports.csv.mockImplementation(outcome);
    act(() => householdStore.getState().setSearchQuery('  البركة'));
    fireEvent.click(screen.getByRole('button', { name: 'تصدير CSV' }));
    await act(async () => undefined);
    expect(status()).toBe(text);
    const [shown, names] = exports.csv.mock.calls[0] as [{ id: string }[], Map<string, string>];
    expect(shown.map((row) => row.id)).toEqual([]);
    expect(names.get('cat-home')).toBe('الاحتياجات المنزلية');
  });

  it('exports the rows shown as a report with the filters described, once at a time', async () => {
    await showLog();
    let finish: (value: string | null) => void = () => undefined;
    exports.pdf.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    fireEvent.change(select('نوع الحركة'), { target: { value: 'expense' } });
    const button = screen.getByRole('button', { name: 'طباعة PDF' }) as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    expect(status()).toBe('جار تجهيز الملف...');
    expect(button.disabled).toBe(true);
    expect(exports.pdf).toHaveBeenCalledTimes(1);
    const [title, totals, shown, meta] = exports.pdf.mock.calls[0] as [
      string,
      unknown,
      { id: string }[],
      unknown,
    ];
    expect(title).toBe('سجل العمليات المالية');
    expect(totals).toEqual({ income: 0, expense: 570, net: -570 });
    expect(shown.map((row) => row.id)).toEqual(['tx-1', 'tx-4']);
    expect(meta).toEqual({ familyName: 'عائلة سليم', period: 'جميع الأوقات — المصروف' });
    await act(async () => finish('print-dialog'));
    expect(status()).toBe('تم طلب نافذة الطباعة؛ تأكد من الحفظ أو الإلغاء داخلها.');
    expect(button.disabled).toBe(false);
  });
});

describe('a long log', () => {
  it('draws only the rows in view, totals every row, and reaches the last row by scrolling', async () => {
    await loadHousehold((snapshot) => {
      snapshot.transactions = Array.from({ length: 1000 }, (_, i) =>
        storedTransaction({ id: `tx-${i}`, amount: 1, amountInBase: 1, notes: `row ${i}` }),
      );
    });
    render(<TransactionsView />);
    const drawn = () =>
      Array.from(document.querySelectorAll('.log-row__details')).map(
        (n) => n.textContent!.split(' •')[0],
      );
    expect(drawn().length).toBeLessThan(30);
    expect(drawn()[0]).toBe('row 0');
    expect(document.querySelectorAll('.ledger-total__value')[1].textContent).toBe(
      formatMoney(1000),
    );
    const list = screen.getByRole('region', { name: 'العمليات المعروضة' });
    list.scrollTop = 1000 * 92;
    await act(async () => {
      fireEvent.scroll(list);
    });
    expect(drawn()).toContain('row 999');
    expect(list.querySelector('[aria-posinset="1000"]')?.getAttribute('aria-setsize')).toBe('1000');
  });
});

describe('export failure text', () => {
  it.each<[unknown, string]>([
    [new Error(busyOutputMessage), `تعذر التصدير: ${busyOutputMessage}`],
    [new Error(invalidNumberMessage), invalidNumberMessage],
    ['host text', 'تعذر التصدير: host text'],
    [{ code: 5 }, 'تعذر التصدير: [object Object]'],
  ])('%o reads %s', (error, text) => {
    expect(exportFailureText(error)).toBe(text);
  });
});
