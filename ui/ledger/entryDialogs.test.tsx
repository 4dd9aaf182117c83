// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import { formatMoney } from '../core/money';
import { loadHousehold, storedRate as rate, storedTransaction } from '../shell/testing/household';
import { EditTransactionDialog } from './EditTransactionDialog';
import { QuickAddDialog } from './QuickAddDialog';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const state = () => householdStore.getState();
const dialog = (name: string) => screen.getByRole('dialog', { name });
const quick = () => dialog('تسجيل حركة مالية سريعة');
const field = (name: string) => screen.getByRole('combobox', { name });
const picker = (part: string) => field(`التاريخ والوقت — ${part}`) as HTMLSelectElement;
const pickerValue = () =>
  ['السنة', 'الشهر', 'اليوم', 'الساعة (24)', 'الدقيقة'].map((p) => picker(p).value).join(',');

function typeAmount(text: string) {
  fireEvent.change(screen.getByLabelText('المبلغ *'), { target: { value: text } });
}

async function submit(name: string) {
  fireEvent.click(screen.getByRole('button', { name }));
  await act(async () => {
    await state()
      .waitForPendingWrites()
      .catch(() => undefined);
  });
}

describe('QuickAddDialog', () => {
  it('records an expense and keeps only what a next entry reuses', async () => {
    vi.useFakeTimers({ now: new Date(2026, 7, 10, 9, 30), toFake: ['Date'] });
    const backend = await loadHousehold();
    render(<QuickAddDialog />);
    act(() => state().setIsQuickAddOpen(true));
    typeAmount('1250');
    fireEvent.change(screen.getByPlaceholderText('مثال: سوبرماركت البركة'), {
      target: { value: 'البركة' },
    });
    fireEvent.change(field('فرد الأسرة المرتبط'), { target: { value: '' } });
    await submit('حفظ العملية وإضافتها للميزانية');
    expect(state().isQuickAddOpen).toBe(false);
    const [saved] = backend.saves.at(-1)!.data.transactions;
    expect(saved).toMatchObject({
      type: 'expense',
      amount: 1250,
      originalCurrency: 'SYP',
      exchangeRate: 1,
      amountInBase: 1250,
      categoryId: 'cat-home',
      subcategory: '',
      walletId: 'wal-syp',
      date: new Date(2026, 7, 10, 9, 30).toISOString(),
      isEssential: true,
      payeeOrSource: 'البركة',
      notes: '',
    });
    expect('memberId' in saved).toBe(false);
    act(() => state().setIsQuickAddOpen(true));
    expect((screen.getByLabelText('المبلغ *') as HTMLInputElement).value).toBe('');
    expect((screen.getByPlaceholderText('مثال: سوبرماركت البركة') as HTMLInputElement).value).toBe(
      '',
    );
  });

  it('dates each opening by the clock, unless the user chose a date since the last save', async () => {
    vi.useFakeTimers({ now: new Date(2026, 7, 10, 9, 30), toFake: ['Date'] });
    await loadHousehold();
    render(<QuickAddDialog />);
    act(() => state().setIsQuickAddOpen(true));
    expect(pickerValue()).toBe('2026,08,10,09,30');
    act(() => state().setIsQuickAddOpen(false));
    vi.setSystemTime(new Date(2026, 7, 12, 18, 5));
    act(() => state().setIsQuickAddOpen(true));
    expect(pickerValue()).toBe('2026,08,12,18,05');
    fireEvent.change(picker('اليوم'), { target: { value: '01' } });
    act(() => state().setIsQuickAddOpen(false));
    vi.setSystemTime(new Date(2026, 7, 13, 8, 0));
    act(() => state().setIsQuickAddOpen(true));
    expect(pickerValue()).toBe('2026,08,01,18,05');
  });

  it('offers no wallet when none holds the currency, and a changed currency moves the choice', async () => {
    await loadHousehold((snapshot) => {
      snapshot.wallets = snapshot.wallets.filter((wallet) => wallet.currency !== 'TRY');
      snapshot.wallets.push({
        id: 'wal-syp-2',
        name: 'جيب',
        currency: 'SYP',
        balance: 5,
        icon: 'Wallet',
      });
    });
    render(<QuickAddDialog />);
    act(() => state().setIsQuickAddOpen(true));
    const wallet = () => field('المحفظة / الصندوق') as HTMLSelectElement;
    fireEvent.change(wallet(), { target: { value: 'wal-syp-2' } });
    fireEvent.click(within(quick()).getByRole('button', { name: '₺' }));
    expect(Array.from(wallet().options).map((o) => [o.value, o.textContent])).toEqual([
      ['', 'أنشئ محفظة بعملة المبلغ أولًا'],
    ]);
    expect(wallet().required).toBe(true);
    fireEvent.click(within(quick()).getByRole('button', { name: '$' }));
    expect(wallet().value).toBe('wal-usd');
    fireEvent.click(within(quick()).getByRole('button', { name: 'ل.س' }));
    expect(wallet().value).toBe('wal-syp-2');
    expect(wallet().selectedOptions[0].textContent).toBe(`جيب (${formatMoney(5, 'SYP')})`);
  });

  it('does nothing for an amount that reads as 0, and refuses an incomplete date in the banner', async () => {
    const backend = await loadHousehold();
    render(<QuickAddDialog />);
    act(() => state().setIsQuickAddOpen(true));
    const saves = backend.saves.length;
    // The browser's own rules stop both forms first (amount at least 0.01, every list of the
    // date required); sent anyway, the dialog checks them itself.
    const form = screen
      .getByRole('button', { name: 'حفظ العملية وإضافتها للميزانية' })
      .closest('form')!;
    typeAmount('0');
    fireEvent.submit(form);
    await act(async () => undefined);
    expect(state().actionError).toBeNull();
    expect(state().isSaving).toBe(false);
    typeAmount('10');
    fireEvent.change(picker('الدقيقة'), { target: { value: '' } });
    fireEvent.submit(form);
    await vi.waitFor(() =>
      expect(state().actionError).toBe('يرجى اختيار تاريخ ووقت صالحين للعملية.'),
    );
    expect(backend.saves.length).toBe(saves);
    expect(state().isQuickAddOpen).toBe(true);
  });

  it("shows a refusal with the container's lead-in and keeps the dialog open", async () => {
    const backend = await loadHousehold();
    render(<QuickAddDialog />);
    act(() => state().setIsQuickAddOpen(true));
    typeAmount('10');
    backend.failNext('save', 'DATABASE_STATE_ERROR: busy');
    await submit('حفظ العملية وإضافتها للميزانية');
    expect(state().actionError).toBe(`${saveFailureLeadIn}DATABASE_STATE_ERROR: busy`);
    expect((screen.getByLabelText('المبلغ *') as HTMLInputElement).value).toBe('10');
  });

  it('clears the subcategory only when a type button changes the category', async () => {
    await loadHousehold();
    render(<QuickAddDialog />);
    act(() => state().setIsQuickAddOpen(true));
    const category = () => field('التصنيف الرئيسي') as HTMLSelectElement;
    // The two lists stand in one group named by the visible label.
    const pair = screen.getByRole('group', { name: 'التصنيف رئيسي وفرعي *' });
    expect(pair.contains(category())).toBe(true);
    const subcategory = () => field('التصنيف الفرعي') as HTMLSelectElement;
    const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
    fireEvent.change(subcategory(), { target: { value: 'خبز' } });
    press('تسجيل مصروف (-)');
    expect([category().value, subcategory().value]).toEqual(['cat-home', 'خبز']);
    fireEvent.change(category(), { target: { value: 'cat-health' } });
    fireEvent.change(subcategory(), { target: { value: 'أدوية' } });
    press('تسجيل مصروف (-)');
    expect([category().value, subcategory().value]).toEqual(['cat-home', '']);
    fireEvent.change(subcategory(), { target: { value: 'خبز' } });
    press('تسجيل دخل (+)');
    expect([category().value, subcategory().value]).toEqual(['cat-inc-salary', '']);
  });

  it('gives an income the nature the expense choice last held, and shows the SYP value of dollars', async () => {
    const backend = await loadHousehold((snapshot) => {
      snapshot.exchangeRates = [rate('SYP', 1), rate('USD', 15000), rate('TRY', 400)];
    });
    render(<QuickAddDialog />);
    act(() => state().setIsQuickAddOpen(true));
    fireEvent.click(screen.getByRole('button', { name: 'قابل للتقليل / كمالي' }));
    fireEvent.click(screen.getByRole('button', { name: 'تسجيل دخل (+)' }));
    expect(screen.queryByRole('button', { name: 'قابل للتقليل / كمالي' })).toBeNull();
    expect((field('التصنيف الرئيسي') as HTMLSelectElement).value).toBe('cat-inc-salary');
    fireEvent.click(within(quick()).getByRole('button', { name: '$' }));
    typeAmount('2.5');
    expect(screen.getByText(/القيمة المكافئة بالليرة السورية:/).textContent).toBe(
      `القيمة المكافئة بالليرة السورية: ${formatMoney(37500)}`,
    );
    await submit('حفظ العملية وإضافتها للميزانية');
    expect(backend.saves.at(-1)!.data.transactions[0]).toMatchObject({
      type: 'income',
      categoryId: 'cat-inc-salary',
      walletId: 'wal-usd',
      exchangeRate: 15000,
      amountInBase: 37500,
      isEssential: false,
    });
  });
});

describe('EditTransactionDialog', () => {
  const stored = storedTransaction({
    id: 'tx-usd',
    amount: 10,
    originalCurrency: 'USD',
    exchangeRate: 130,
    amountInBase: 1300,
    walletId: 'wal-usd',
    categoryId: 'cat-health',
    subcategory: 'دواء',
    date: new Date(2026, 7, 3, 7, 5).toISOString(),
  });

  async function editing() {
    const backend = await loadHousehold((snapshot) => {
      snapshot.exchangeRates = [rate('SYP', 1), rate('USD', 15000), rate('TRY', 400)];
      snapshot.wallets = snapshot.wallets.map((w) =>
        w.id === 'wal-usd' ? { ...w, balance: 100 } : w,
      );
      snapshot.transactions = [stored];
    });
    render(<EditTransactionDialog />);
    act(() => state().setEditingTransaction(state().transactions[0]));
    return backend;
  }

  const preview = () => screen.getByText(/^القيمة المكافئة بالليرة السورية/).textContent;

  it('loads the transaction and keeps its stored rate until another currency is chosen', async () => {
    const backend = await editing();
    expect(dialog('تعديل العملية المالية')).toBeTruthy();
    expect(pickerValue()).toBe('2026,08,03,07,05');
    expect((field('التصنيف الفرعي') as HTMLSelectElement).value).toBe('دواء');
    expect(preview()).toBe(
      `القيمة المكافئة بالليرة السورية (بسعر العملية المثبّت: ١٣٠) ${formatMoney(1300)}`,
    );
    fireEvent.click(screen.getByRole('button', { name: '₺' }));
    expect(preview()).toBe(
      `القيمة المكافئة بالليرة السورية (بسعر الصرف الحالي: ٤٠٠) ${formatMoney(4000)}`,
    );
    fireEvent.click(screen.getByRole('button', { name: '$' }));
    expect(preview()).toContain('(بسعر العملية المثبّت: ١٣٠)');
    await submit('حفظ التعديلات');
    expect(state().editingTransaction).toBeNull();
    expect(backend.saves.at(-1)!.data.transactions[0]).toMatchObject({
      id: 'tx-usd',
      exchangeRate: 130,
      amountInBase: 1300,
    });
  });

  it('moves to the first category of a new type and leaves the type as it was for its own button', async () => {
    await editing();
    fireEvent.click(screen.getByRole('button', { name: 'مصروف (-)' }));
    expect((field('التصنيف الرئيسي') as HTMLSelectElement).value).toBe('cat-health');
    fireEvent.click(screen.getByRole('button', { name: 'دخل (+)' }));
    expect((field('التصنيف الرئيسي') as HTMLSelectElement).value).toBe('cat-inc-salary');
    expect((field('التصنيف الفرعي') as HTMLSelectElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'إلغاء' }));
    expect(state().editingTransaction).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
