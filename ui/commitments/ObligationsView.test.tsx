// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import type { AnnualExpense, Currency, HouseholdSnapshot, RecurringExpense } from '../core/model';
import { formatMoney } from '../core/money';
import { loadHousehold, storedTransaction } from '../shell/testing/household';
import { settleWrites } from '../shell/testing/writes';
import { ObligationsView } from './ObligationsView';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const pastCycleText = 'دفعة دورة سابقة محفوظة؛ الإلغاء متاح للدورة الحالية فقط.';
const linkedDeleteText =
  'لا يمكن حذف التزام مرتبط بحركات مالية. ألغِ الدفعات المسموح بها من سجل الالتزام أولًا؛ الدورات السابقة محفوظة للحسابات.';
const paidHistoryDeleteText =
  'لا يمكن حذف التزام دوري له سداد تاريخي، حتى إن لم تتوفر حركاته القديمة. يبقى السجل محفوظًا دون إنشاء أو عكس مبالغ افتراضية.';

function bill(fields: Partial<RecurringExpense> = {}): RecurringExpense {
  return {
    id: 'rec-rent',
    title: 'إيجار البيت',
    categoryId: 'cat-housing',
    expectedAmount: 500,
    currency: 'SYP',
    frequency: 'monthly',
    dueDate: '2026-01-31',
    alertDaysBefore: 3,
    isFixed: true,
    status: 'pending',
    ...fields,
  };
}

function annualCost(fields: Partial<AnnualExpense> = {}): AnnualExpense {
  return {
    id: 'ann-school',
    title: 'رسوم المدرسة',
    categoryId: 'cat-education',
    totalAmount: 1200,
    currency: 'USD',
    targetDate: '2026-12-01',
    ...fields,
  };
}

/** A payment of the bill "rec-rent", for the cycle due on the date when one is given. */
function billPayment(obligationDueDate?: string) {
  const cycle = obligationDueDate === undefined ? {} : { obligationDueDate };
  return storedTransaction({ refType: 'recurring', refId: 'rec-rent', amount: 500, ...cycle });
}

/** A payment towards the annual cost "ann-school" from the wallet of its currency. */
function annualPayment(amount: number, currency: Currency = 'USD') {
  const walletId = `wal-${currency.toLowerCase()}`;
  return storedTransaction({
    refType: 'annual',
    refId: 'ann-school',
    amount,
    originalCurrency: currency,
    walletId,
  });
}

async function show(change: (snapshot: HouseholdSnapshot) => void, tab = 'recurring') {
  const backend = await loadHousehold(change);
  householdStore.getState().setViewTab(tab);
  render(<ObligationsView />);
  return backend;
}

const state = () => householdStore.getState();
const card = (title: string) => screen.getByRole('article', { name: title });
const dialog = () => screen.getByRole('dialog');
const button = (scope: HTMLElement, name: string) =>
  within(scope).getByRole('button', { name }) as HTMLButtonElement;
/** The text of the line that starts with the given words. */
const line = (scope: HTMLElement, start: string) =>
  within(scope).getByText(start, { exact: false }).textContent;

async function closes() {
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
}

async function payBill(title: string) {
  fireEvent.click(button(card(title), 'سداد الدورة الحالية'));
  fireEvent.click(button(dialog(), 'تأكيد السداد'));
  await closes();
}

async function startNextCycle(title: string) {
  fireEvent.click(button(card(title), 'بدء الدورة التالية'));
  fireEvent.click(button(dialog(), 'بدء الدورة دون دفع'));
  await closes();
}

/** Takes a dialog of two steps to its box and types the word into it. */
function confirmWith(word: string) {
  fireEvent.click(button(dialog(), 'متابعة إلى التأكيد'));
  fireEvent.change(within(dialog()).getByRole('textbox'), { target: { value: word } });
}

describe('ObligationsView: recurring cycles', () => {
  it.each([
    ['2026', '28/02/2026', '28/03/2026'],
    ['2028', '29/02/2028', '29/03/2028'],
  ])(
    'moves a bill due on 31 January %s to the last day of February, and keeps that day',
    async (year, february, march) => {
      await show((s) => (s.recurringExpenses = [bill({ dueDate: `${year}-01-31` })]));
      await payBill('إيجار البيت');
      expect(line(card('إيجار البيت'), 'الدورة التالية:')).toBe(
        `الدورة التالية: ${february} — لا تبدأ تلقائيًا.`,
      );

      fireEvent.click(button(card('إيجار البيت'), 'بدء الدورة التالية'));
      expect(within(dialog()).getByText(`الاستحقاق الحالي: 31/01/${year}`)).toBeTruthy();
      expect(within(dialog()).getByText(`الاستحقاق الجديد: ${february}`)).toBeTruthy();
      fireEvent.click(button(dialog(), 'بدء الدورة دون دفع'));
      await closes();
      expect(line(card('إيجار البيت'), 'الاستحقاق:')).toBe(`الاستحقاق: ${february}`);
      expect(within(card('إيجار البيت')).getByText('مستحق الدفع')).toBeTruthy();

      await payBill('إيجار البيت');
      await startNextCycle('إيجار البيت');
      expect(line(card('إيجار البيت'), 'الاستحقاق:')).toBe(`الاستحقاق: ${march}`);
      expect(state().recurringExpenses[0]).toMatchObject({
        dueDate: `${year}-03-${march.slice(0, 2)}`,
        status: 'pending',
      });
    },
  );

  it('pays a bill whole from the chosen wallet, with the preview of the balance after it', async () => {
    await show((s) => {
      s.recurringExpenses = [bill({ currency: 'USD', expectedAmount: 120 })];
      s.wallets = s.wallets.map((w) => (w.id === 'wal-usd' ? { ...w, balance: 100 } : w));
    });
    fireEvent.click(button(card('إيجار البيت'), 'سداد الدورة الحالية'));
    const pay = dialog();
    expect(within(pay).getByRole('heading').textContent).toBe('تأكيد سداد الالتزام');
    expect(line(pay, 'المتبقي:')).toBe(`المتبقي: ${formatMoney(120, 'USD')}`);
    expect(line(pay, 'سداد كامل')).toBe(
      `سداد كامل مبلغ الدورة الحالية: ${formatMoney(120, 'USD')}`,
    );
    expect(within(pay).queryByRole('spinbutton')).toBeNull();
    const wallet = within(pay).getByLabelText('الدفع من محفظة (USD)') as HTMLSelectElement;
    expect(wallet.value).toBe('wal-usd');
    expect(Array.from(wallet.options).map((o) => o.text)).toEqual([
      'اختر المحفظة',
      `محفظة الطوارئ ($ دولار) — ${formatMoney(100, 'USD')}`,
    ]);
    expect(line(pay, 'سيُخصم')).toBe(`سيُخصم ${formatMoney(120, 'USD')} من محفظة الطوارئ ($ دولار).`);
    expect(line(pay, 'رصيد المحفظة بعد السداد:')).toBe(
      `رصيد المحفظة بعد السداد: ${formatMoney(-20, 'USD')}`,
    );
    expect(line(pay, 'المتبقي بعد السداد:')).toBe(`المتبقي بعد السداد: ${formatMoney(0, 'USD')}`);

    fireEvent.change(wallet, { target: { value: '' } });
    expect(button(pay, 'تأكيد السداد').disabled).toBe(true);
    expect(within(pay).queryByText('سيُخصم', { exact: false })).toBeNull();
    fireEvent.change(wallet, { target: { value: 'wal-usd' } });
    fireEvent.click(button(pay, 'تأكيد السداد'));
    await closes();
    expect(state().wallets.find((w) => w.id === 'wal-usd')?.balance).toBe(-20);
    expect(state().recurringExpenses[0].status).toBe('paid');
    expect(within(card('إيجار البيت')).getByText('تم دفع الدورة الحالية')).toBeTruthy();
  });

  it('offers no wallet for a bill in a currency the family holds no wallet of', async () => {
    await show((s) => {
      s.recurringExpenses = [bill({ currency: 'TRY' })];
      s.wallets = s.wallets.filter((w) => w.currency !== 'TRY');
    });
    fireEvent.click(button(card('إيجار البيت'), 'سداد الدورة الحالية'));
    const pay = dialog();
    expect(
      within(pay).getByText(
        'لا توجد محفظة بعملة الالتزام. أضف محفظة بهذه العملة من قسم المحافظ أولًا.',
      ),
    ).toBeTruthy();
    const wallet = within(pay).getByLabelText('الدفع من محفظة (TRY)') as HTMLSelectElement;
    expect(Array.from(wallet.options).map((o) => o.text)).toEqual(['اختر المحفظة']);
    expect(button(pay, 'تأكيد السداد').disabled).toBe(true);

    // Sent anyway (the Enter key of an old engine): the view says why, here and in the banner.
    fireEvent.submit(pay.querySelector('form')!);
    const refusal = 'أدخل مبلغًا ضمن المتبقي واختر محفظة بالعملة نفسها.';
    expect((await within(pay).findByRole('alert')).textContent).toBe(refusal);
    expect(state().actionError).toBe(refusal);
    expect(state().recurringExpenses[0].status).toBe('pending');
  });

  it('keeps the dialog open with the refusal of the operation', async () => {
    // An older payment already carries the date the next cycle would have.
    await show((s) => {
      s.recurringExpenses = [bill({ dueDate: '2026-08-10', status: 'paid' })];
      s.transactions = [billPayment('2026-09-10')];
    });
    fireEvent.click(button(card('إيجار البيت'), 'بدء الدورة التالية'));
    fireEvent.click(button(dialog(), 'بدء الدورة دون دفع'));
    const refusal = 'الدورة التالية مرتبطة بسداد سابق؛ راجع تواريخ الالتزام.';
    expect((await within(dialog()).findByRole('alert')).textContent).toBe(refusal);
    expect(state().actionError).toBe(saveFailureLeadIn + refusal);
    expect(state().recurringExpenses[0].dueDate).toBe('2026-08-10');
  });

  it('disables every control and names the running save while a payment is saved', async () => {
    const backend = await show((s) => (s.recurringExpenses = [bill()]));
    fireEvent.click(button(card('إيجار البيت'), 'سداد الدورة الحالية'));
    const held = backend.hold('save');
    fireEvent.click(button(dialog(), 'تأكيد السداد'));
    await act(() => held.reached);
    // A control inside a disabled group reports no disabled attribute of its own.
    const disabled = (element: HTMLElement) => element.matches(':disabled');
    expect(disabled(button(dialog(), 'جار الحفظ...'))).toBe(true);
    expect(disabled(button(dialog(), 'رجوع دون تغيير'))).toBe(true);
    expect(disabled(button(dialog(), 'إغلاق'))).toBe(true);
    expect(disabled(within(dialog()).getByLabelText('الدفع من محفظة (SYP)'))).toBe(true);
    expect(disabled(button(card('إيجار البيت'), 'تعديل'))).toBe(true);
    expect(disabled(screen.getByRole('button', { name: 'السنوية والموسمية' }))).toBe(true);
    held.release();
    await closes();
    expect(disabled(button(card('إيجار البيت'), 'تعديل'))).toBe(false);
  });
});

describe('ObligationsView: editing', () => {
  it('adds a bill that starts unpaid, after refusing a date that is not complete', async () => {
    await show((s) => (s.recurringExpenses = []));
    expect(screen.getByText('لا توجد التزامات في هذا التبويب. أضف التزامًا للبدء.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'إضافة التزام دوري' }));
    const edit = dialog();
    expect(within(edit).getByRole('heading').textContent).toBe('إضافة التزام');
    expect(within(edit).getByLabelText('تصنيف المصروف')).toHaveProperty('value', 'cat-home');
    fireEvent.change(within(edit).getByLabelText('اسم الالتزام'), {
      target: { value: '  الإنترنت ' },
    });
    fireEvent.change(within(edit).getByLabelText('المبلغ'), { target: { value: '75.5' } });
    fireEvent.change(within(edit).getByLabelText('العملة'), { target: { value: 'TRY' } });
    fireEvent.change(within(edit).getByLabelText('تصنيف المصروف'), {
      target: { value: 'cat-telecom' },
    });
    fireEvent.change(within(edit).getByLabelText('التكرار'), { target: { value: 'weekly' } });
    fireEvent.change(within(edit).getByLabelText('التنبيه قبل (أيام)'), { target: { value: '2' } });
    fireEvent.click(within(edit).getByLabelText('المبلغ المتوقع ثابت'));
    fireEvent.change(within(edit).getByLabelText('تاريخ الاستحقاق — اليوم'), {
      target: { value: '' },
    });
    // The browser keeps a form with an empty list from being sent; sent anyway, the view refuses.
    fireEvent.submit(edit.querySelector('form')!);
    expect((await within(edit).findByRole('alert')).textContent).toBe('اختر تاريخ استحقاق صالحًا.');
    expect(state().actionError).toBe('اختر تاريخ استحقاق صالحًا.');

    fireEvent.change(within(edit).getByLabelText('تاريخ الاستحقاق — السنة'), {
      target: { value: '2026' },
    });
    fireEvent.change(within(edit).getByLabelText('تاريخ الاستحقاق — الشهر'), {
      target: { value: '09' },
    });
    fireEvent.change(within(edit).getByLabelText('تاريخ الاستحقاق — اليوم'), {
      target: { value: '05' },
    });
    fireEvent.click(button(edit, 'حفظ الالتزام'));
    await closes();
    const { id, ...added } = state().recurringExpenses[0];
    expect(id).toMatch(/^rec-/);
    expect(added).toEqual({
      title: 'الإنترنت',
      categoryId: 'cat-telecom',
      currency: 'TRY',
      notes: '',
      expectedAmount: 75.5,
      dueDate: '2026-09-05',
      frequency: 'weekly',
      alertDaysBefore: 2,
      isFixed: false,
      status: 'pending',
    });
  });

  it('lets a paid bill change its title and notice days only', async () => {
    await show((s) => {
      s.categories = s.categories.map((c) =>
        c.id === 'cat-housing' ? { ...c, type: 'income' } : c,
      );
      s.recurringExpenses = [
        bill({ dueDate: '2026-08-31', status: 'paid', lastPaidDate: '2026-08-30' }),
      ];
      s.transactions = [billPayment('2026-08-31')];
    });
    fireEvent.click(button(card('إيجار البيت'), 'تعديل'));
    const edit = dialog();
    expect(within(edit).getByRole('heading').textContent).toBe('تعديل الالتزام');
    expect(
      within(edit).getByText(
        'المبلغ والعملة والتصنيف والتاريخ والتكرار مقفلة بعد السداد. يمكنك تعديل العنوان والملاحظات؛ للتصحيح المالي ألغِ الدفعة المسموح بها أولًا من سجل الدفعات.',
      ),
    ).toBeTruthy();
    const disabled = (label: string) =>
      (within(edit).getByLabelText(label) as HTMLInputElement).disabled;
    for (const label of [
      'المبلغ',
      'العملة',
      'تصنيف المصروف',
      'التكرار',
      'المبلغ المتوقع ثابت',
      'تاريخ الاستحقاق — اليوم',
    ]) {
      expect(disabled(label), label).toBe(true);
    }
    for (const label of ['اسم الالتزام', 'التنبيه قبل (أيام)', 'ملاحظات']) {
      expect(disabled(label), label).toBe(false);
    }
    // The stored category is no longer an expense category: it stays, named as such.
    const category = within(edit).getByLabelText('تصنيف المصروف') as HTMLSelectElement;
    expect(category.selectedOptions[0].text).toBe('التصنيف المحفوظ سابقًا');

    fireEvent.change(within(edit).getByLabelText('اسم الالتزام'), {
      target: { value: 'إيجار الشقة' },
    });
    fireEvent.change(within(edit).getByLabelText('التنبيه قبل (أيام)'), { target: { value: '7' } });
    fireEvent.click(button(edit, 'حفظ الالتزام'));
    await closes();
    expect(state().recurringExpenses[0]).toEqual(
      bill({
        title: 'إيجار الشقة',
        alertDaysBefore: 7,
        notes: '',
        dueDate: '2026-08-31',
        status: 'paid',
        lastPaidDate: '2026-08-30',
      }),
    );
    await expect(
      state().updateRecurringExpense('rec-rent', { expectedAmount: 600 }),
    ).rejects.toThrow(
      'بيانات الدورة المسددة مقفلة. يمكن تعديل العنوان والملاحظات، أو إلغاء دفعتها الحالية أولًا لتصحيحها.',
    );
  });
});

describe('ObligationsView: annual obligations', () => {
  it('counts only payments in its own currency, warns of the others and limits the payment', async () => {
    await show((s) => {
      s.annualExpenses = [annualCost()];
      s.transactions = [annualPayment(50, 'TRY'), annualPayment(300)];
    }, 'annual');
    const cost = card('رسوم المدرسة');
    expect(line(cost, 'الاستحقاق:')).toBe('الاستحقاق: 01/12/2026 — مسدد جزئيًا');
    expect(line(cost, 'المدفوع:')).toBe('المدفوع: $ ٣٠٠');
    expect(line(cost, 'المتبقي:')).toBe('المتبقي: $ ٩٠٠');
    expect(
      within(cost).getByText(
        'توجد دفعات مسجّلة بعملة أخرى؛ الأرقام أعلاه تجمع دفعات USD وحدها لأن جمع عملات مختلفة غير ممكن محاسبيًا. راجع سجل الدفعات أدناه للتفاصيل.',
      ),
    ).toBeTruthy();
    expect(within(cost).getByText('سجل الدفعات (2)')).toBeTruthy();

    fireEvent.click(button(cost, 'سداد جزئي أو كامل'));
    const pay = dialog();
    const amount = within(pay).getByLabelText('مبلغ الدفعة (USD)') as HTMLInputElement;
    expect([amount.value, amount.max, amount.min]).toEqual(['900', '900', '0.01']);
    fireEvent.change(amount, { target: { value: '900.01' } });
    expect(button(pay, 'تأكيد السداد').disabled).toBe(true);
    fireEvent.change(amount, { target: { value: '400' } });
    expect(line(pay, 'المتبقي بعد السداد:')).toBe(`المتبقي بعد السداد: ${formatMoney(500, 'USD')}`);
    fireEvent.click(button(pay, 'سداد كامل المتبقي'));
    expect(amount.value).toBe('900');
    fireEvent.click(button(pay, 'تأكيد السداد'));
    await closes();
    expect(line(card('رسوم المدرسة'), 'الاستحقاق:')).toBe('الاستحقاق: 01/12/2026 — مسدد بالكامل');
    expect(
      within(card('رسوم المدرسة')).queryByRole('button', { name: 'سداد جزئي أو كامل' }),
    ).toBeNull();
  });

  it('shows cents paid in binary parts as settled in full', async () => {
    await show((s) => {
      s.annualExpenses = [annualCost({ totalAmount: 0.3 })];
      s.transactions = [0.1, 0.2].map((amount) => annualPayment(amount));
    }, 'annual');
    expect(line(card('رسوم المدرسة'), 'الاستحقاق:')).toBe('الاستحقاق: 01/12/2026 — مسدد بالكامل');
    expect(line(card('رسوم المدرسة'), 'المتبقي:')).toBe(`المتبقي: ${formatMoney(0, 'USD')}`);
  });

  it.each([
    ['due this month, the whole remaining amount', '2026-08-25', '٦٠٠ ل.س'],
    ['due already, still at least one month', '2026-05-01', '٦٠٠ ل.س'],
    ['due in two months, half of it', '2026-10-01', '٣٠٠ ل.س'],
  ])('estimates the monthly burden of a cost %s', async (_, targetDate, estimate) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 7, 10, 12));
    await show(
      (s) => (s.annualExpenses = [annualCost({ currency: 'SYP', totalAmount: 600, targetDate })]),
      'annual',
    );
    expect(line(card('رسوم المدرسة'), 'العبء الشهري التقديري:')).toBe(
      `العبء الشهري التقديري: ${estimate}`,
    );
  });
});

describe('ObligationsView: undoing and deleting', () => {
  it('undoes a payment in two steps with its word, gives the money back and lets the bill go', async () => {
    await show((s) => {
      s.recurringExpenses = [bill({ dueDate: '2026-09-30' })];
      s.wallets = s.wallets.map((w) => (w.id === 'wal-syp' ? { ...w, balance: 2000 } : w));
    });
    await payBill('إيجار البيت');
    expect(state().wallets[0].balance).toBe(1500);
    expect(button(card('إيجار البيت'), 'حذف').disabled).toBe(true);

    fireEvent.click(button(card('إيجار البيت'), 'إلغاء الدفعة وتصحيح الرصيد'));
    const undo = dialog();
    expect(within(undo).getByRole('heading').textContent).toBe('إلغاء دفعة وتصحيح الرصيد');
    expect(within(undo).getByText('إيجار البيت')).toBeTruthy();
    expect(line(undo, 'ستُحذف')).toBe(
      `ستُحذف حركة الدفعة ويُرد مبلغها الأصلي ${formatMoney(500)} إلى صندوق البيت (ليرة سورية) دون استخدام سعر الصرف الحالي.`,
    );
    expect(line(undo, 'الرصيد بعد الإلغاء:')).toBe(`الرصيد بعد الإلغاء: ${formatMoney(2000)}`);
    expect(within(undo).queryByRole('button', { name: 'تأكيد إلغاء الدفعة' })).toBeNull();
    confirmWith('إلغاء');
    expect(within(undo).getByLabelText('اكتب «إلغاء» لتأكيد العملية')).toBeTruthy();
    fireEvent.click(button(undo, 'تأكيد إلغاء الدفعة'));
    await closes();
    expect(state().wallets[0].balance).toBe(2000);
    expect(state().transactions).toEqual([]);
    expect(state().recurringExpenses[0]).toEqual(bill({ dueDate: '2026-09-30' }));

    const remove = button(card('إيجار البيت'), 'حذف');
    expect([remove.disabled, remove.title]).toEqual([false, 'حذف الالتزام غير المسدد']);
    fireEvent.click(remove);
    expect(within(dialog()).getByRole('heading').textContent).toBe('حذف الالتزام');
    confirmWith('حذف');
    fireEvent.click(button(dialog(), 'تأكيد الحذف'));
    await closes();
    expect(state().recurringExpenses).toEqual([]);
  });

  it('offers no undo for the payment of an earlier cycle', async () => {
    await show((s) => {
      s.recurringExpenses = [bill({ dueDate: '2026-09-10' })];
      s.transactions = [billPayment('2026-08-10')];
    });
    const log = card('إيجار البيت').querySelector('details')!;
    expect(within(log).getByText('سجل الدفعات (1)')).toBeTruthy();
    expect(within(log).getByText(pastCycleText)).toBeTruthy();
    expect(within(log).getByText('صندوق البيت (ليرة سورية) — مصروف')).toBeTruthy();
    expect(within(log).getByText('استحقاق الدورة: 10/08/2026')).toBeTruthy();
    expect(within(log).queryByRole('button')).toBeNull();
  });

  it.each([
    ['has a linked payment', { status: 'pending' as const }, true, linkedDeleteText],
    [
      'carries a last payment date alone',
      { lastPaidDate: '2026-07-30' },
      false,
      paidHistoryDeleteText,
    ],
    ['is paid without a payment', { status: 'paid' as const }, false, paidHistoryDeleteText],
  ])('may not delete a bill that %s', async (_, fields, linked, reason) => {
    await show((s) => {
      s.recurringExpenses = [bill(fields)];
      s.transactions = linked ? [billPayment()] : [];
    });
    const remove = button(card('إيجار البيت'), 'حذف');
    expect([remove.disabled, remove.title]).toEqual([true, reason]);
    expect(within(card('إيجار البيت')).getByText(reason)).toBeTruthy();
  });

  it('may not delete an annual cost with a payment, nor undo a demonstration payment', async () => {
    await show((s) => {
      s.annualExpenses = [annualCost()];
      s.transactions = [annualPayment(100)];
    }, 'annual');
    expect(button(card('رسوم المدرسة'), 'حذف').title).toBe(linkedDeleteText);

    await act(() => state().loadDemoDataset());
    act(() => state().setViewTab('recurring'));
    const rent = card('إيجار المنزل — مسدد');
    expect(button(rent, 'حذف').title).toBe(linkedDeleteText);
    expect(
      within(rent).getByText(
        'دفعة تاريخية بلا تعريف للدورة؛ لا يمكن إلغاؤها دون تخمين أثرها المحاسبي.',
      ),
    ).toBeTruthy();
  });

  it.each([
    ['a deletion', 'the word of the transaction log', 'احذف'],
    ['a deletion', 'the word with a trailing blank', 'حذف '],
    ['a deletion', 'the word with a leading blank', ' حذف'],
    ['an undo', 'the word of a deletion', 'حذف'],
    ['an undo', 'the word with a trailing blank', 'إلغاء '],
  ])('keeps %s closed for %s', async (kind, _, typed) => {
    const undo = kind === 'an undo';
    const backend = await show((s) => {
      s.recurringExpenses = [bill(undo ? { dueDate: '2026-09-30', status: 'paid' } : {})];
      s.transactions = undo ? [billPayment('2026-09-30')] : [];
    });
    const [opener, word, submit] = undo
      ? ['إلغاء الدفعة وتصحيح الرصيد', 'إلغاء', 'تأكيد إلغاء الدفعة']
      : ['حذف', 'حذف', 'تأكيد الحذف'];
    fireEvent.click(button(card('إيجار البيت'), opener));
    const form = dialog().querySelector('form')!;
    // Step 1 has no submit button, and sending it does nothing.
    expect(within(dialog()).queryByRole('button', { name: submit })).toBeNull();
    fireEvent.submit(form);
    confirmWith(typed);
    expect(button(dialog(), submit).disabled).toBe(true);
    fireEvent.submit(form);
    await settleWrites();
    expect(backend.saves).toEqual([]);
    expect([state().recurringExpenses.length, state().transactions.length]).toEqual([
      1,
      undo ? 1 : 0,
    ]);
    fireEvent.change(within(dialog()).getByRole('textbox'), { target: { value: word } });
    expect(button(dialog(), submit).disabled).toBe(false);
  });
});

describe('ObligationsView: the view', () => {
  it('masks every amount of the cards, the log and the dialog while amounts are hidden', async () => {
    await show((s) => {
      s.security = { ...s.security, hideAmountsOnHome: true };
      s.recurringExpenses = [bill({ dueDate: '2026-09-10' })];
      s.transactions = [billPayment('2026-08-10')];
    });
    const text = () => document.body.textContent ?? '';
    // The bill's amount and its payment in the log.
    expect(text().split('••••').length - 1).toBe(2);
    expect(text()).not.toMatch(/ل\.س/);
    fireEvent.click(button(card('إيجار البيت'), 'سداد الدورة الحالية'));
    // Still due, the cycle amount, the wallet's balance, and the three lines of the preview.
    expect(within(dialog()).getByText(/—/, { selector: 'option' }).textContent).toBe(
      'صندوق البيت (ليرة سورية) — ••••',
    );
    expect(dialog().textContent).not.toMatch(/ل\.س/);
    expect(dialog().textContent!.split('••••').length - 1).toBe(6);
  });

  it('follows the tab a navigation item asks for, and names the help page after it', async () => {
    await show((s) => {
      s.recurringExpenses = [bill()];
      s.annualExpenses = [annualCost()];
    });
    expect(screen.getByRole('heading', { name: 'جدول الفواتير والاشتراكات الدورية' })).toBeTruthy();
    act(() => state().setCurrentView('recurring', 'annual'));
    expect(screen.getByRole('heading', { name: 'جدول التكاليف السنوية والموسمية' })).toBeTruthy();
    expect(
      screen.getByRole('button', { name: 'السنوية والموسمية' }).getAttribute('aria-pressed'),
    ).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'المصاريف الدورية' }));
    expect(state().viewTab).toBe('recurring');
    expect(screen.queryByRole('article', { name: 'رسوم المدرسة' })).toBeNull();
  });
});
