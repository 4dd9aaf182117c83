// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatIsoDate } from '../core/dates';
import { householdStore } from '../core/householdStore';
import type { DebtPayable, HouseholdSnapshot, Receivable } from '../core/model';
import { formatMoney } from '../core/money';
import { loadHousehold } from '../shell/testing/household';
import { settleWrites } from '../shell/testing/writes';
import { DebtsView } from './DebtsView';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(cleanup);

function debt(fields: Partial<DebtPayable> = {}): DebtPayable {
  return {
    id: 'debt-1',
    creditorName: 'أبو سمير',
    originalAmount: 100.3,
    currency: 'USD',
    rateAtCreation: 130,
    paidAmount: 0,
    remainingAmount: 100.3,
    startDate: '2026-08-01T09:00:00.000Z',
    dueDate: '2026-12-01',
    status: 'active',
    ...fields,
  };
}

function receivable(fields: Partial<Receivable> = {}): Receivable {
  return {
    id: 'rec-1',
    debtorName: 'أم خالد',
    originalAmount: 500,
    currency: 'TRY',
    rateAtCreation: 2.8,
    collectedAmount: 0,
    remainingAmount: 500,
    startDate: '2026-08-01T09:00:00.000Z',
    expectedCollectionDate: '2026-10-15',
    status: 'pending',
    ...fields,
  };
}

async function show(change: (snapshot: HouseholdSnapshot) => void, tab = 'payable') {
  const backend = await loadHousehold(change);
  householdStore.getState().setViewTab(tab);
  render(<DebtsView />);
  return backend;
}

const state = () => householdStore.getState();
const card = (name: string) => screen.getByRole('article', { name });
const button = (scope: HTMLElement, name: string) =>
  within(scope).getByRole('button', { name }) as HTMLButtonElement;
const line = (scope: HTMLElement, start: string) =>
  within(scope).getByText(start, { exact: false }).textContent;
const paymentForm = () => screen.getByRole('form', { name: 'تسجيل دفعة سداد للدين:' });

/** Opens the card's payment form, types the amount and sends it. */
async function pay(name: string, amount: string) {
  fireEvent.click(button(card(name), 'تسجيل دفعة سداد جديدة ←'));
  fireEvent.change(within(paymentForm()).getByLabelText('المبلغ المسدد (USD)'), {
    target: { value: amount },
  });
  fireEvent.click(button(paymentForm(), 'خصم من المحفظة وحفظ'));
  await waitFor(() => expect(screen.queryByRole('form')).toBeNull());
}

describe('DebtsView: repayments', () => {
  it('closes a debt of 100.30 paid as 50.10 and 50.20, in cents that add up', async () => {
    await show((s) => (s.debtsPayable = [debt()]));
    const before = card('أبو سمير');
    expect(within(before).getByText('قيد السداد')).toBeTruthy();
    expect(line(before, 'المتبقي:')).toBe('المتبقي: $ ١٠٠٫٣٠');
    expect(line(before, 'الأصل:')).toBe('الأصل: $ ١٠٠٫٣٠');

    await pay('أبو سمير', '50.10');
    expect(line(card('أبو سمير'), 'نسبة المسدد:')).toBe('نسبة المسدد: ٥٠%');
    expect(line(card('أبو سمير'), 'المتبقي:')).toBe('المتبقي: $ ٥٠٫٢٠');
    expect(state().debtsPayable[0]).toMatchObject({
      paidAmount: 50.1,
      remainingAmount: 50.2,
      status: 'partial',
    });
    await pay('أبو سمير', '50.20');
    const after = card('أبو سمير');
    expect(within(after).getByText('مسدد بالكامل')).toBeTruthy();
    expect(line(after, 'المتبقي:')).toBe('المتبقي: $ ٠');
    expect(line(after, 'نسبة المسدد:')).toBe('نسبة المسدد: ١٠٠%');
    expect(line(after, 'المدفوع حتى الآن:')).toBe('المدفوع حتى الآن: $ ١٠٠٫٣٠');
    expect(within(after).queryByRole('button', { name: 'تسجيل دفعة سداد جديدة ←' })).toBeNull();
    expect(state().debtsPayable[0]).toMatchObject({
      paidAmount: 100.3,
      remainingAmount: 0,
      status: 'paid',
    });
    expect(state().wallets.find((w) => w.id === 'wal-usd')?.balance).toBeCloseTo(-100.3, 9);
    expect(state().transactions.map((t) => [t.amount, t.notes])).toEqual([
      [50.2, 'دفعة تسديد دين لـ أبو سمير (تسديد جزئي/كامل لدين)'],
      [50.1, 'دفعة تسديد دين لـ أبو سمير (تسديد جزئي/كامل لدين)'],
    ]);
  });

  it.each([
    ['1', 'نسبة المسدد: ٣٣%'],
    ['2', 'نسبة المسدد: ٦٧%'],
  ])('shows %s paid of 3 as a whole percent', async (amount, progress) => {
    await show((s) => (s.debtsPayable = [debt({ originalAmount: 3, remainingAmount: 3 })]));
    await pay('أبو سمير', amount);
    expect(line(card('أبو سمير'), 'نسبة المسدد:')).toBe(progress);
  });

  it.each([
    ['payable', 1, 3, 'نسبة المسدد: ٣٣%', '33%'],
    ['payable', -20, 100, 'نسبة المسدد: \u061c-٢٠%', '0%'],
    ['payable', 150, 100, 'نسبة المسدد: ١٠٠%', '100%'],
    ['payable', 0.25, 0, 'نسبة المسدد: ٢٥%', '25%'],
    ['payable', 57, 200, 'نسبة المسدد: ٢٩%', '29%'],
    ['receivables', 23, 40, 'نسبة التحصيل: ٥٨%', '58%'],
    ['receivables', 1, 8, 'نسبة التحصيل: ١٣%', '13%'],
  ])(
    'on the %s tab shows %d settled of %d as %s with the bar at %s',
    async (tab, settled, original, progress, width) => {
      await show((s) => {
        s.debtsPayable = [debt({ paidAmount: settled, originalAmount: original })];
        s.receivables = [receivable({ collectedAmount: settled, originalAmount: original })];
      }, tab);
      const shown = card(tab === 'payable' ? 'أبو سمير' : 'أم خالد');
      expect(line(shown, 'نسبة ')).toBe(progress);
      const bar = shown.querySelector('.progress-bar') as HTMLElement;
      expect(bar.getAttribute('aria-hidden')).toBe('true');
      expect((bar.firstElementChild as HTMLElement).style.width).toBe(width);
    },
  );

  it('prefills what remains and limits the payment to it', async () => {
    await show(
      (s) => (s.debtsPayable = [debt({ paidAmount: 0.3, remainingAmount: 100.00000000000001 })]),
    );
    fireEvent.click(button(card('أبو سمير'), 'تسجيل دفعة سداد جديدة ←'));
    const amount = within(paymentForm()).getByLabelText('المبلغ المسدد (USD)') as HTMLInputElement;
    expect([amount.value, amount.max, amount.min, amount.placeholder]).toEqual([
      '100',
      '100',
      '0.01',
      'المبلغ المسدد',
    ]);
    fireEvent.change(amount, { target: { value: '100.01' } });
    expect(amount.validity.rangeOverflow).toBe(true);
    fireEvent.click(button(paymentForm(), 'خصم من المحفظة وحفظ'));
    await settleWrites();
    expect(state().transactions).toEqual([]);
    await expect(state().payDebt('debt-1', 100.01, 'wal-usd')).rejects.toThrow(
      'مبلغ الدفعة يتجاوز المبلغ المتبقي على الالتزام.',
    );
  });

  it('shares the chosen wallet between the forms of one currency', async () => {
    await show((s) => {
      s.wallets = [
        ...s.wallets,
        {
          id: 'wal-usd-2',
          name: 'مدخرات الدولار',
          currency: 'USD',
          balance: 0,
          icon: 'DollarSign',
        },
      ];
      s.debtsPayable = [
        debt({ id: 'debt-1', creditorName: 'أبو سمير' }),
        debt({ id: 'debt-2', creditorName: 'الصيدلية' }),
        debt({
          id: 'debt-3',
          creditorName: 'البقالة',
          currency: 'SYP',
          originalAmount: 5000,
          remainingAmount: 5000,
        }),
      ];
    });
    const walletOf = (name: string, currency: string) => {
      fireEvent.click(button(card(name), 'تسجيل دفعة سداد جديدة ←'));
      return within(paymentForm()).getByLabelText(`المحفظة (${currency})`) as HTMLSelectElement;
    };
    const first = walletOf('أبو سمير', 'USD');
    expect(Array.from(first.options).map((o) => [o.value, o.text])).toEqual([
      ['wal-usd', 'محفظة الطوارئ ($ دولار)'],
      ['wal-usd-2', 'مدخرات الدولار'],
    ]);
    fireEvent.change(first, { target: { value: 'wal-usd-2' } });
    // One payment form at a time: opening another closes the first.
    expect(walletOf('الصيدلية', 'USD').value).toBe('wal-usd-2');
    expect(screen.getAllByRole('form')).toHaveLength(1);
    expect(walletOf('البقالة', 'SYP').value).toBe('wal-syp');

    fireEvent.click(button(card('الصيدلية'), 'تسجيل دفعة سداد جديدة ←'));
    fireEvent.change(within(paymentForm()).getByLabelText('المبلغ المسدد (USD)'), {
      target: { value: '10' },
    });
    fireEvent.click(button(paymentForm(), 'خصم من المحفظة وحفظ'));
    await settleWrites();
    expect(state().transactions[0]).toMatchObject({
      walletId: 'wal-usd-2',
      amount: 10,
      refId: 'debt-2',
    });
  });
});

describe('DebtsView: receivables', () => {
  it('collects into a wallet of the same currency, or offers to create one', async () => {
    await show((s) => {
      s.wallets = s.wallets.filter((w) => w.currency !== 'TRY');
      s.receivables = [
        receivable(),
        receivable({
          id: 'rec-2',
          debtorName: 'جارنا',
          currency: 'USD',
          originalAmount: 40,
          remainingAmount: 40,
        }),
      ];
    }, 'receivables');
    expect(
      screen.getByRole('heading', { name: 'الأموال المستحقة للأسرة لدى الأشخاص والغير' }),
    ).toBeTruthy();
    const lira = card('أم خالد');
    expect(within(lira).getByText('قيد التحصيل')).toBeTruthy();
    expect(line(lira, 'تاريخ التحصيل المتوقع:')).toBe('تاريخ التحصيل المتوقع: 15/10/2026');
    fireEvent.click(button(lira, 'تسجيل مبلغ محصل وإيداعه بالمحفظة ←'));
    const form = screen.getByRole('form', { name: 'تسجيل دفعة تحصيل واحتسابها كدخل:' });
    const wallet = within(form).getByLabelText('المحفظة (TRY)') as HTMLSelectElement;
    expect(Array.from(wallet.options).map((o) => [o.value, o.text])).toEqual([
      ['', 'أنشئ محفظة بنفس العملة'],
    ]);
    expect(wallet.validity.valueMissing).toBe(true);
    fireEvent.click(button(form, 'إيداع بالمحفظة وحفظ'));
    await settleWrites();
    expect(state().transactions).toEqual([]);

    fireEvent.click(button(card('جارنا'), 'تسجيل مبلغ محصل وإيداعه بالمحفظة ←'));
    const usd = screen.getByRole('form');
    expect(within(usd).getByLabelText('المبلغ المحصل (USD)')).toHaveProperty(
      'placeholder',
      'المبلغ المحصل',
    );
    expect(
      (within(usd).getByLabelText('المحفظة (USD)') as HTMLSelectElement).selectedOptions[0].text,
    ).toBe('إيداع بـ: محفظة الطوارئ ($ دولار)');
    fireEvent.change(within(usd).getByLabelText('المبلغ المحصل (USD)'), {
      target: { value: '40' },
    });
    fireEvent.click(button(usd, 'إيداع بالمحفظة وحفظ'));
    await waitFor(() => expect(within(card('جارنا')).getByText('محصل بالكامل')).toBeTruthy());
    expect(line(card('جارنا'), 'المحصل فعليًا:')).toBe(`المحصل فعليًا: ${formatMoney(40, 'USD')}`);
    expect(state().transactions[0]).toMatchObject({
      type: 'income',
      notes: 'تحصيل مبلغ مستحق من جارنا (تحصيل جزء من المستحق)',
    });
  });

  it('closes an open payment form when the tab changes', async () => {
    await show((s) => {
      s.debtsPayable = [debt()];
      s.receivables = [receivable()];
    });
    fireEvent.click(button(card('أبو سمير'), 'تسجيل دفعة سداد جديدة ←'));
    fireEvent.click(screen.getByRole('button', { name: 'أموال للأسرة لدى الغير (تحصيل)' }));
    expect(state().viewTab).toBe('receivables');
    fireEvent.click(screen.getByRole('button', { name: 'ديون على الأسرة (تسديد)' }));
    expect(screen.queryByRole('form')).toBeNull();
  });
});

describe('DebtsView: recording', () => {
  /** Opens the tab's form and fills it in. */
  function fill(open: string, name: string, amount: string, currency: string) {
    fireEvent.click(screen.getByRole('button', { name: open }));
    const form = screen.getByRole('form');
    const [nameBox] = within(form).getAllByRole('textbox');
    fireEvent.change(nameBox, { target: { value: name } });
    fireEvent.change(within(form).getByRole('spinbutton'), { target: { value: amount } });
    fireEvent.change(within(form).getByLabelText('العملة'), { target: { value: currency } });
    return form;
  }

  it('records a debt at the rate of the table, whatever rate the view passed', async () => {
    await show((s) => {
      s.exchangeRates = s.exchangeRates.map((r) =>
        r.code === 'USD' ? { ...r, rateToSYP: 14000 } : r,
      );
      s.debtsPayable = [];
    });
    const add = vi.spyOn(state(), 'addDebtPayable');
    const form = fill('إضافة دين جديد على الأسرة', 'أبو سمير', '500', 'USD');
    expect(within(form).getByRole('heading').textContent).toBe('تسجيل دين جديد على الأسرة');
    expect(within(form).getByLabelText('اسم الدائن (الشخص أو المحل)')).toBeTruthy();
    fireEvent.click(button(form, 'حفظ الدين'));
    await waitFor(() => expect(screen.queryByRole('form')).toBeNull());
    expect(add.mock.calls[0][0]).toMatchObject({ rateAtCreation: 1, notes: '' });
    const { id, startDate, ...stored } = state().debtsPayable[0];
    expect(id).toMatch(/^debt-/);
    expect(startDate).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(stored).toEqual({
      originalAmount: 500,
      currency: 'USD',
      rateAtCreation: 14000,
      notes: '',
      creditorName: 'أبو سمير',
      // The date field starts at the day the view was opened.
      dueDate: formatIsoDate(),
      paidAmount: 0,
      remainingAmount: 500,
      status: 'active',
    });
    // Name and amount start empty again; the currency and date keep their values.
    fireEvent.click(screen.getByRole('button', { name: 'إضافة دين جديد على الأسرة' }));
    expect(within(screen.getByRole('form')).getByLabelText('العملة')).toHaveProperty(
      'value',
      'USD',
    );
    expect(within(screen.getByRole('form')).getByRole('spinbutton')).toHaveProperty('value', '');
  });

  it('refuses a principal below one cent in the form', async () => {
    await show((s) => (s.debtsPayable = []));
    const form = fill('إضافة دين جديد على الأسرة', 'أبو سمير', '0.005', 'USD');
    expect((within(form).getByRole('spinbutton') as HTMLInputElement).validity.rangeUnderflow).toBe(
      true,
    );
    fireEvent.click(button(form, 'حفظ الدين'));
    await settleWrites();
    expect(state().debtsPayable).toEqual([]);
    expect(screen.getByRole('form')).toBeTruthy();
  });

  it.each([
    ['payable', 'إضافة دين جديد على الأسرة', 'تاريخ الاستحقاق', 'يرجى اختيار تاريخ استحقاق صالح.'],
    [
      'receivables',
      'إضافة مستحق جديد للأسرة',
      'تاريخ التحصيل المتوقع',
      'يرجى اختيار تاريخ تحصيل صالح.',
    ],
  ])('refuses an incomplete date on the %s tab', async (tab, open, dateLabel, refusal) => {
    await show(() => undefined, tab);
    const form = fill(open, 'أبو سمير', '20', 'SYP');
    fireEvent.change(within(form).getByLabelText(`${dateLabel} — الشهر`), {
      target: { value: '' },
    });
    // The browser keeps a form with an empty list from being sent; sent anyway, the view refuses.
    fireEvent.submit(form);
    await waitFor(() => expect(state().actionError).toBe(refusal));
    expect(screen.getByRole('form')).toBeTruthy();
  });
});

describe('DebtsView: the view', () => {
  it('offers a statement of the section and one per record', async () => {
    await show((s) => (s.debtsPayable = [debt()]));
    expect(screen.getByRole('button', { name: 'كشف متابعة / مشاركة' })).toBeTruthy();
    fireEvent.click(button(card('أبو سمير'), 'كشف هذا الدين ومشاركته'));
    const preview = screen.getByRole('dialog', { name: 'معاينة كشف المتابعة' });
    expect(within(preview).getByText('النطاق: السجل المحدد وحركاته المرتبطة فقط.')).toBeTruthy();
  });

  it('masks the amounts and leaves the percentages readable while amounts are hidden', async () => {
    await show((s) => {
      s.security = { ...s.security, hideAmountsOnHome: true };
      s.debtsPayable = [debt({ originalAmount: 3, paidAmount: 1, remainingAmount: 2 })];
    });
    const text = card('أبو سمير').textContent ?? '';
    expect(text.split('••••').length - 1).toBe(3);
    expect(text).not.toContain('$');
    expect(text).toContain('نسبة المسدد: ٣٣%');
  });

  it('keeps the unfinished badge and the payment button for an older status', async () => {
    await show((s) => (s.debtsPayable = [debt({ status: 'overdue' })]));
    expect(within(card('أبو سمير')).getByText('قيد السداد')).toBeTruthy();
    expect(button(card('أبو سمير'), 'تسجيل دفعة سداد جديدة ←')).toBeTruthy();
  });
});
