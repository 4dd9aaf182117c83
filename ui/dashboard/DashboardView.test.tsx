// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import type { Budget } from '../core/model';
import { formatMoney, formatRate } from '../core/money';
import { loadHousehold, storedTransaction } from '../shell/testing/household';
import { DashboardView, walletChipName } from './DashboardView';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

const eightDots = '••••••••';

/** The household's overall budget of this many SYP a month. */
const overallBudget = (monthlyLimit: number): Budget => ({
  id: 'bud-overall',
  type: 'overall',
  monthlyLimit,
  currency: 'SYP',
  alertThresholdPercent: 80,
});

afterEach(cleanup);

async function showWith(hidden: boolean) {
  await loadHousehold((snapshot) => {
    snapshot.security = { ...snapshot.security, hideAmountsOnHome: hidden };
    snapshot.budgets = [overallBudget(1000)];
    snapshot.debtsPayable = [
      {
        id: 'debt-1',
        creditorName: 'أبو سمير',
        originalAmount: 10,
        currency: 'USD',
        rateAtCreation: 130,
        paidAmount: 0,
        remainingAmount: 10,
        startDate: '2026-01-01',
        dueDate: '2026-12-01',
        status: 'active',
      },
    ];
    snapshot.transactions = [
      storedTransaction({
        id: 'tx-usd',
        amount: 2,
        originalCurrency: 'USD',
        exchangeRate: 130,
        amountInBase: 260,
        walletId: 'wal-usd',
        payeeOrSource: 'صيدلية',
      }),
      storedTransaction({
        id: 'tx-transfer',
        type: 'transfer',
        amountInBase: 5000,
        notes: 'تحويل',
      }),
      storedTransaction({
        id: 'tx-income',
        type: 'income',
        categoryId: 'cat-inc-salary',
        amount: 900,
        amountInBase: 900,
      }),
    ];
  });
  render(<DashboardView />);
}

describe('DashboardView', () => {
  it('shows eight dots in every money place while amounts are hidden, the rates readable', async () => {
    await showWith(true);
    const rateButton = screen.getByRole('button', { name: /سعر الصرف المعتمد:/ });
    const onRateButton = within(rateButton)
      .getAllByText(/./, { selector: 'bdi' })
      .map((n) => n.textContent);
    expect(onRateButton).toEqual([`$ ${formatRate(130)}`, `₺ ${formatRate(2.8)}`]);
    const text = document.body.textContent ?? '';
    // Total, three chips, four cards, spent and limit, one category, two debt totals, and the
    // three recent amounts with the one SYP value beneath a dollar amount.
    expect(text.split(eightDots).length - 1).toBe(1 + 3 + 4 + 2 + 1 + 2 + 4);
    expect(text.replace(rateButton.textContent ?? '', '')).not.toMatch(/ل\.س|₺|\$ /);
    expect(text).toContain('نسبة الاستهلاك: ٢٦%');
    expect(text).toContain('سداد فاتورة دورية (');
  });

  it('shows the figures, the transfer with its sign and a protected edit button', async () => {
    await showWith(false);
    expect(screen.getByText('المصروف الحالي:', { exact: false }).textContent).toBe(
      `المصروف الحالي: ${formatMoney(260)}`,
    );
    expect(screen.getByText(/^ديون على الأسرة/).nextSibling?.textContent).toBe(formatMoney(1300));
    const rows = document.querySelectorAll('.dashboard-recent__row');
    expect(
      Array.from(rows).map((row) => row.querySelector('.dashboard-recent__amount')?.textContent),
    ).toEqual([`-${formatMoney(2, 'USD')}`, `⇄ ${formatMoney(100)}`, `+${formatMoney(900)}`]);
    const protectedButton = within(rows[1] as HTMLElement).getByRole('button');
    expect(protectedButton).toHaveProperty('disabled', true);
    expect(protectedButton.title).toBe('هذه الحركة محمية؛ تُدار من قسمها الأصلي');
    fireEvent.click(within(rows[0] as HTMLElement).getByRole('button', { name: 'تعديل العملية' }));
    expect(householdStore.getState().editingTransaction?.id).toBe('tx-usd');
    fireEvent.click(screen.getByRole('button', { name: 'عرض جميع العمليات (3) ←' }));
    expect(householdStore.getState().currentView).toBe('transactions');
  });

  it.each([
    [950_000, '٩٥%', '95%', 'danger', 'تحذير: اقترب من الميزانية'],
    [1_000_001, '١٠٠%', '100%', 'danger', 'تحذير: اقترب من الميزانية'],
    [1_010_000, '١٠١%', '100%', 'danger', 'تم تجاوز الحد المحدد!'],
    [780_000, '٧٨%', '78%', 'warning', 'الميزانية آمنة وفي الحدود'],
  ])(
    'a budget of 1,000,000 with %d spent shows %s, a bar of %s, %s, and the badge "%s"',
    async (spent, usage, width, level, badge) => {
      await loadHousehold((snapshot) => {
        snapshot.budgets = [overallBudget(1_000_000)];
        snapshot.transactions = [storedTransaction({ amount: spent, amountInBase: spent })];
      });
      render(<DashboardView />);
      const bar = document.querySelector<HTMLElement>('.dashboard-budget__bar')!;
      expect([bar.className, bar.style.width]).toEqual([
        `dashboard-budget__bar dashboard-budget__bar--${level}`,
        width,
      ]);
      const shown = document.querySelector('.dashboard-budget__badge')!;
      expect([shown.className, shown.textContent]).toEqual([
        `dashboard-budget__badge dashboard-budget__badge--${level}`,
        badge,
      ]);
      expect(screen.getByText(/^نسبة الاستهلاك:/).textContent).toBe(`نسبة الاستهلاك: ${usage}`);
      expect(screen.getByText(/^الحد المحدد:/).textContent).toBe(
        `الحد المحدد: ${formatMoney(1_000_000)}`,
      );
    },
  );

  it('draws no bar below zero or past its track, whatever the stored amounts', async () => {
    await loadHousehold((snapshot) => {
      snapshot.budgets = [overallBudget(100)];
      snapshot.transactions = [
        storedTransaction({ categoryId: 'cat-home', amountInBase: 500 }),
        storedTransaction({ categoryId: 'cat-health', amountInBase: -700 }),
      ];
    });
    render(<DashboardView />);
    const widths = (selector: string) =>
      Array.from(document.querySelectorAll<HTMLElement>(selector)).map((bar) => bar.style.width);
    expect(widths('.dashboard-budget__bar')).toEqual(['0%']);
    expect(widths('.dashboard-top__bar')).toEqual(['0%', '100%']);
  });

  it("paints a category's bar in its colour, a colour holding more than a colour not at all", async () => {
    await loadHousehold((snapshot) => {
      snapshot.categories = snapshot.categories.map((category) =>
        category.id === 'cat-home'
          ? { ...category, color: 'red; background-image: url(https://example.org/x)' }
          : category.id === 'cat-health'
            ? { ...category, color: '#10b981' }
            : category,
      );
      snapshot.transactions = [
        storedTransaction({ categoryId: 'cat-health', amountInBase: 300 }),
        storedTransaction({ categoryId: 'cat-home', amountInBase: 100 }),
      ];
    });
    render(<DashboardView />);
    const bars = Array.from(document.querySelectorAll<HTMLElement>('.dashboard-top__bar'));
    expect(bars.map((bar) => bar.getAttribute('style'))).toEqual([
      'width: 75%; background-color: rgb(16, 185, 129);',
      'width: 25%;',
    ]);
  });

  it('invites the first entry when there is none', async () => {
    await loadHousehold();
    render(<DashboardView />);
    expect(screen.getByText('لا توجد عمليات مسجلة حتى الآن.')).toBeTruthy();
    expect(screen.getByText('لم تحدد ميزانية عامة بعد.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'اضغط هنا لتسجيل أول مصروف أو دخل' }));
    expect(householdStore.getState().isQuickAddOpen).toBe(true);
  });

  it.each([
    ['صندوق البيت (ليرة سورية)', 'صندوق'],
    ['محفظة', 'محفظة'],
  ])('names the wallet %s on its chip as %s', (name, chip) => {
    expect(walletChipName(name)).toBe(chip);
  });
});
