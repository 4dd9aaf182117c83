// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import type { Budget, HouseholdSnapshot } from '../core/model';
import { formatMoney } from '../core/money';
import { allocationStatement, rationStatement, defaultRationItems } from '../core/planning';
import { renderStatementText } from '../core/statements';
import { loadHousehold, storedRate, storedTransaction } from '../shell/testing/household';
import { BudgetsView } from './BudgetsView';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const state = () => householdStore.getState();

const usdBudget: Budget = {
  id: 'bud-overall',
  type: 'overall',
  monthlyLimit: 100,
  currency: 'USD',
  alertThresholdPercent: 80,
};

async function show(change: (snapshot: HouseholdSnapshot) => void = () => undefined) {
  const backend = await loadHousehold(change);
  render(<BudgetsView />);
  return backend;
}

async function settle() {
  await act(async () => {
    await state()
      .waitForPendingWrites()
      .catch(() => undefined);
  });
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
// Latin digits written as Arabic-Indic ones, digit by digit.
const indic = (value: number) =>
  String(value).replace(/[0-9]/g, (digit) => '٠١٢٣٤٥٦٧٨٩'[Number(digit)]);
const text = (selector: string) => document.querySelector(selector)!.textContent;
const texts = (selector: string) =>
  Array.from(document.querySelectorAll(selector)).map((node) => node.textContent);
const limitField = () =>
  screen.getByRole('spinbutton', { name: 'سقف الميزانية الشهرية' }) as HTMLInputElement;
const currencyField = () => screen.getByRole('combobox', { name: 'العملة' }) as HTMLSelectElement;

describe('BudgetsView overall tab', () => {
  it.each([
    [1_040_000, '١٬٠٤٠٬٠٠٠', 80, 'warning', 'اقتربت من السقف (75%+)', '٢٦٠٬٠٠٠'],
    [1_300_000, '١٬٣٠٠٬٠٠٠', 100, 'danger', 'تخطي خطير للحد', '٠'],
    [1_313_000, '١٬٣١٣٬٠٠٠', 101, 'danger', 'تم تجاوز السقف (١٠١%)', '٠'],
    [1_306_500, '١٬٣٠٦٬٥٠٠', 101, 'danger', 'تم تجاوز السقف (١٠١%)', '٠'],
  ])(
    'shows 100 USD at 13,000 with %d spent',
    async (spent, spentText, usage, level, badge, remaining) => {
      await show((snapshot) => {
        snapshot.exchangeRates = [
          storedRate('SYP', 1),
          storedRate('USD', 13000),
          storedRate('TRY', 2.8),
        ];
        snapshot.budgets = [usdBudget];
        snapshot.transactions = [storedTransaction({ amount: spent, amountInBase: spent })];
      });
      expect(text('#budget-status-title')).toBe('حالة الميزانية الشهرية العامة: ١٬٣٠٠٬٠٠٠ ل.س');
      expect(document.querySelector('.budget-status__badge')!.className).toBe(
        `budget-status__badge budget-status__badge--${level}`,
      );
      expect(text('.budget-status__badge')).toBe(badge);
      expect((document.querySelector('.budget-status__bar > div') as HTMLElement).style.width).toBe(
        `${Math.min(100, usage)}%`,
      );
      expect(texts('.budget-status__figures p')).toEqual([
        `المصرف حتى اليوم: ${spentText} ل.س (${indic(usage)}%)`,
        `المتبقي المتاح: ${remaining} ل.س`,
      ]);
    },
  );

  it('reopens the editor on a saved USD budget and keeps it in USD when saved unchanged', async () => {
    const backend = await show((snapshot) => {
      snapshot.budgets = [usdBudget];
    });
    fireEvent.click(button('تعديل الميزانية العامة'));
    expect([limitField().value, currencyField().value]).toEqual(['100', 'USD']);
    fireEvent.click(button('حفظ الميزانية'));
    await settle();
    expect(backend.stored.data!.budgets).toEqual([usdBudget]);
    expect(screen.queryByRole('form')).toBeNull();
  });

  it('proposes 5000000 without a budget, creates "bud-overall" at 80 and then replaces it in place', async () => {
    const homeBudget: Budget = {
      ...usdBudget,
      id: 'bud-home',
      type: 'category',
      targetId: 'cat-home',
    };
    const backend = await show((snapshot) => {
      snapshot.budgets = [homeBudget];
    });
    expect(text('#budget-status-title')).toBe('حالة الميزانية الشهرية العامة: لم يُحدد سقف');
    expect(text('.budget-status__badge')).toBe('حدد السقف من الأعلى لبدء المتابعة');
    // A grey badge over an empty green bar.
    expect(document.querySelector('.budget-status__badge')!.className).toBe(
      'budget-status__badge budget-status__badge--none',
    );
    const bar = document.querySelector('.budget-status__bar > div') as HTMLElement;
    expect([bar.className, bar.style.width]).toEqual([
      'progress-bar__fill progress-bar__fill--safe',
      '0%',
    ]);
    expect(texts('.budget-status__figures p')).toEqual([
      `المصرف حتى اليوم: ${formatMoney(0)}`,
      'المتبقي المتاح: —',
    ]);

    fireEvent.click(button('تعديل الميزانية العامة'));
    expect([limitField().value, currencyField().value]).toEqual(['5000000', 'SYP']);
    fireEvent.click(button('حفظ الميزانية'));
    await settle();
    const created = {
      id: 'bud-overall',
      type: 'overall',
      monthlyLimit: 5_000_000,
      currency: 'SYP',
      alertThresholdPercent: 80,
    };
    expect(backend.stored.data!.budgets).toEqual([homeBudget, created]);

    fireEvent.click(button('تعديل الميزانية العامة'));
    fireEvent.change(limitField(), { target: { value: '750.5' } });
    fireEvent.change(currencyField(), { target: { value: 'TRY' } });
    fireEvent.click(button('حفظ الميزانية'));
    await settle();
    expect(backend.stored.data!.budgets).toEqual([
      homeBudget,
      { ...created, monthlyLimit: 750.5, currency: 'TRY' },
    ]);
  });

  it('keeps the id and threshold of an overall budget stored under another id', async () => {
    const backend = await show((snapshot) => {
      snapshot.budgets = [{ ...usdBudget, id: 'demo-budget-all', alertThresholdPercent: 65 }];
    });
    fireEvent.click(button('تعديل الميزانية العامة'));
    fireEvent.change(limitField(), { target: { value: '120' } });
    fireEvent.click(button('حفظ الميزانية'));
    await settle();
    expect(backend.stored.data!.budgets).toEqual([
      { ...usdBudget, id: 'demo-budget-all', monthlyLimit: 120, alertThresholdPercent: 65 },
    ]);
  });

  it('edits the first of two stored overall budgets, the one it shows, and shows the edit', async () => {
    const second: Budget = { ...usdBudget, id: 'bud-second', monthlyLimit: 7, currency: 'SYP' };
    const backend = await show((snapshot) => {
      snapshot.budgets = [{ ...usdBudget, id: 'bud-first', currency: 'SYP' }, second];
    });
    expect(text('#budget-status-title')).toBe(`حالة الميزانية الشهرية العامة: ${formatMoney(100)}`);
    fireEvent.click(button('تعديل الميزانية العامة'));
    expect([limitField().value, currencyField().value]).toEqual(['100', 'SYP']);
    fireEvent.change(limitField(), { target: { value: '250' } });
    fireEvent.click(button('حفظ الميزانية'));
    await settle();
    expect(backend.stored.data!.budgets).toEqual([
      { ...usdBudget, id: 'bud-first', monthlyLimit: 250, currency: 'SYP' },
      second,
    ]);
    expect(text('#budget-status-title')).toBe(`حالة الميزانية الشهرية العامة: ${formatMoney(250)}`);
  });

  it('keeps the editor open when the save fails, and sends nothing for an empty limit', async () => {
    const backend = await show();
    fireEvent.click(button('تعديل الميزانية العامة'));
    fireEvent.change(limitField(), { target: { value: '' } });
    fireEvent.submit(limitField().form!);
    await settle();
    expect(backend.saves).toHaveLength(0);

    fireEvent.change(limitField(), { target: { value: '900000' } });
    backend.failNext('save', 'disk full');
    fireEvent.click(button('حفظ الميزانية'));
    await settle();
    expect(state().actionError).toBe(`${saveFailureLeadIn}disk full`);
    expect(limitField().value).toBe('900000');
  });

  it('masks the limit, the amount spent and the remainder while amounts are hidden', async () => {
    await show((snapshot) => {
      snapshot.security = { ...snapshot.security, hideAmountsOnHome: true };
      snapshot.budgets = [{ ...usdBudget, currency: 'SYP', monthlyLimit: 1000 }];
      snapshot.transactions = [storedTransaction({ amount: 250, amountInBase: 250 })];
    });
    expect(text('#budget-status-title')).toBe('حالة الميزانية الشهرية العامة: ••••');
    expect(texts('.budget-status__figures p')).toEqual([
      'المصرف حتى اليوم: •••• (٢٥%)',
      'المتبقي المتاح: ••••',
    ]);
  });

  it('draws no negative bar for a negative month', async () => {
    await show((snapshot) => {
      snapshot.budgets = [{ ...usdBudget, currency: 'SYP', monthlyLimit: 1000 }];
      snapshot.transactions = [storedTransaction({ amount: 1, amountInBase: -400 })];
    });
    expect((document.querySelector('.budget-status__bar > div') as HTMLElement).style.width).toBe(
      '0%',
    );
    expect(texts('.budget-status__figures p')[0]).toBe(
      `المصرف حتى اليوم: ${formatMoney(-400)} (\u061c-٤٠%)`,
    );
  });
});

describe('BudgetsView tabs', () => {
  it('follows the container’s tab and tells it the tab chosen', async () => {
    await show();
    act(() => state().setViewTab('ration'));
    expect(button('تموين وطاقة').getAttribute('aria-pressed')).toBe('true');
    expect(
      screen.getByRole('heading', { name: 'حاسبة تكاليف التموين والطاقة الشهرية' }),
    ).toBeTruthy();
    fireEvent.click(button('موزع الدخل (60/20)'));
    expect(state().viewTab).toBe('allocator');
    expect(
      screen.getByRole('heading', { name: 'أداة التوزيع الذكي للراتب والحوالات (60/20/10/10)' }),
    ).toBeTruthy();
    expect(texts('.budgets-hints li')).toHaveLength(3);
  });

  it('splits 200 USD at 130 into 15,600, 5,200, 2,600 and 2,600 SYP and previews the plan', async () => {
    const now = new Date(2026, 7, 10, 12);
    vi.useFakeTimers({ now, toFake: ['Date'] });
    await show();
    fireEvent.click(button('موزع الدخل (60/20)'));
    expect(texts('.allocator-share__amount')).toEqual([
      '١٥٬٦٠٠ ل.س',
      '٥٬٢٠٠ ل.س',
      '٢٬٦٠٠ ل.س',
      '٢٬٦٠٠ ل.س',
    ]);
    fireEvent.change(screen.getByLabelText('مبلغ الدخل / الحوالة'), { target: { value: '-10' } });
    fireEvent.change(screen.getByLabelText('العملة المستلمة'), { target: { value: 'SYP' } });
    expect(texts('.allocator-share__amount')[0]).toBe(formatMoney(-6));
    fireEvent.click(button('كشف متابعة / مشاركة'));
    const pre = screen.getByRole('dialog', { name: 'معاينة كشف المتابعة' }).querySelector('pre');
    expect(pre!.textContent).toBe(
      renderStatementText(allocationStatement('-10', 'SYP', state().exchangeRates)),
    );
  });
});

describe('BudgetsView ration planner', () => {
  async function showPlanner(change?: (snapshot: HouseholdSnapshot) => void) {
    const backend = await show(change);
    fireEvent.click(button('تموين وطاقة'));
    return backend;
  }
  const line = (name: string) =>
    screen.getByText(name, { selector: '.ration-line__name' }).closest('li') as HTMLElement;
  const lineNames = () => texts('.ration-line__name');

  it('starts at 2,555,000 SYP, about 19653.8 USD', async () => {
    await showPlanner();
    expect(text('.ration-total__value')).toBe('٢٬٥٥٥٬٠٠٠ ل.س');
    expect(text('.ration-total__usd')).toBe('≈ $١٩٬٦٥٣٫٨ USD');
    expect(text('.ration-line__price')).toBe(`1 × ${formatMoney(220_000)}`);
  });

  it('posts the bread line as an essential SYP expense each time "دفع" is pressed', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const backend = await showPlanner((snapshot) => {
      snapshot.wallets = [
        { id: 'wal-usd-1', name: 'دولار', currency: 'USD', balance: 0, icon: 'DollarSign' },
        ...snapshot.wallets,
      ];
    });
    const bread = 'ربطات خبز ومياه';
    fireEvent.click(within(line(bread)).getByRole('button', { name: 'دفع' }));
    await settle();
    const news = `تم تسجيل مصروف (${bread}) بقيمة ٢٢٥٬٠٠٠ ل.س بنجاح.`;
    expect(screen.getByRole('status').textContent).toBe(news);
    act(() => vi.advanceTimersByTime(3000));
    fireEvent.click(within(line(bread)).getByRole('button', { name: 'دفع' }));
    await settle();

    const { transactions, wallets } = backend.stored.data!;
    expect(transactions).toHaveLength(2);
    expect(transactions[0]).toMatchObject({
      type: 'expense',
      amount: 225_000,
      originalCurrency: 'SYP',
      amountInBase: 225_000,
      walletId: 'wal-syp',
      isEssential: true,
      notes: 'شراء تموين/احتياجات: ربطات خبز ومياه (30 ربطة/شهر)',
    });
    expect(wallets.find((w) => w.id === 'wal-syp')!.balance).toBe(-450_000);
    expect(lineNames()).toHaveLength(5);
    // The second success restarts the line's time: the first one's 6,000 ms end wipes nothing,
    // and the line empties 6,000 ms after the second.
    act(() => vi.advanceTimersByTime(3000));
    expect(screen.getByRole('status').textContent).toBe(news);
    act(() => vi.advanceTimersByTime(2999));
    expect(screen.getByRole('status').textContent).toBe(news);
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('status').textContent).toBe('');
  });

  it('disables every control of the view while a line is being posted', async () => {
    const backend = await showPlanner();
    const held = backend.hold('save');
    fireEvent.click(within(line('جرة غاز منزلية')).getByRole('button', { name: 'دفع' }));
    await act(() => held.reached);
    // A control inside a disabled group reports no disabled attribute of its own.
    const enabled = () =>
      Array.from(document.querySelectorAll<HTMLElement>('button, input, select'))
        .filter((control) => !control.matches(':disabled'))
        .map((control) => control.textContent);
    expect(enabled()).toEqual([]);
    expect(button('كشف متابعة / مشاركة').matches(':disabled')).toBe(true);
    expect(button('الميزانية العامة').matches(':disabled')).toBe(true);
    await act(async () => {
      held.release();
      await state().waitForPendingWrites();
    });
    expect(enabled()).toContain('كشف متابعة / مشاركة');
    expect(button('الميزانية العامة').matches(':disabled')).toBe(false);
  });

  it('refuses a payment without an SYP wallet and sets no status', async () => {
    const backend = await showPlanner((snapshot) => {
      snapshot.wallets = snapshot.wallets.filter((w) => w.currency !== 'SYP');
    });
    fireEvent.click(within(line('جرة غاز منزلية')).getByRole('button', { name: 'دفع' }));
    await settle();
    expect(backend.saves).toHaveLength(0);
    expect(state().actionError).toBe(
      `${saveFailureLeadIn}المحفظة المحددة غير موجودة. اختر محفظة موجودة للسداد.`,
    );
    expect(screen.getByRole('status').textContent).toBe('');
  });

  it('adds two lines within one millisecond and removes only the one asked for', async () => {
    vi.useFakeTimers({ now: new Date(2026, 7, 10, 12), toFake: ['Date'] });
    await showPlanner();
    const add = (name: string, quantity: string, price: string) => {
      fireEvent.change(screen.getByLabelText('اسم المادة (مثال: طحين)'), {
        target: { value: name },
      });
      fireEvent.change(screen.getByLabelText('الكمية'), { target: { value: quantity } });
      fireEvent.change(screen.getByLabelText('سعر الوحدة بالليرة'), { target: { value: price } });
      fireEvent.click(button('إضافة القائمة'));
    };
    add('طحين', '', '4000');
    add('سكر', '2.5', '10000');
    expect(lineNames().slice(5)).toEqual(['طحين', 'سكر']);
    expect(text('.ration-total__value')).toBe(formatMoney(2_555_000 + 4000 + 25_000));
    expect((screen.getByLabelText('الكمية') as HTMLInputElement).value).toBe('1');

    fireEvent.click(within(line('طحين')).getByRole('button', { name: 'إزالة طحين' }));
    expect(lineNames().slice(5)).toEqual(['سكر']);
    fireEvent.click(button('كشف متابعة / مشاركة'));
    const pre = screen.getByRole('dialog', { name: 'معاينة كشف المتابعة' }).querySelector('pre');
    expect(pre!.textContent).toBe(
      renderStatementText(
        rationStatement([
          ...defaultRationItems,
          { id: 'x', name: 'سكر', quantity: 2.5, unit: 'وحدة', unitPriceSYP: 10000, icon: '📦' },
        ]),
      ),
    );
  });

  it('adds nothing without a name or a price', async () => {
    await showPlanner();
    fireEvent.change(screen.getByLabelText('اسم المادة (مثال: طحين)'), {
      target: { value: 'طحين' },
    });
    fireEvent.click(button('إضافة القائمة'));
    expect(lineNames()).toHaveLength(5);
    expect((screen.getByLabelText('اسم المادة (مثال: طحين)') as HTMLInputElement).value).toBe(
      'طحين',
    );
  });
});
