// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import type { Currency, ExchangeRate } from '../core/model';
import { settleWrites } from '../shell/testing/writes';
import { loadHousehold, storedRate as rate, storedTransaction } from '../shell/testing/household';
import {
  ExchangeRatesDialog,
  invalidRateMessage,
  manualRateSource,
  rateSaveFailedMessage,
} from './ExchangeRatesDialog';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(cleanup);

const state = () => householdStore.getState();
const dialog = () => screen.getByRole('dialog', { name: 'أسعار الصرف والحاسبة الفورية' });
const rateStatus = () => dialog().querySelector('.status-line')!;
const usdInput = () =>
  within(dialog()).getByRole('spinbutton', { name: 'تحديث سعر الدولار ($)' }) as HTMLInputElement;

async function open(rates?: ExchangeRate[]) {
  const backend = await loadHousehold((snapshot) => {
    if (rates) snapshot.exchangeRates = rates;
    snapshot.transactions = [
      storedTransaction({
        id: 'tx-old',
        amount: 2,
        originalCurrency: 'USD',
        exchangeRate: 130,
        amountInBase: 260,
        walletId: 'wal-usd',
      }),
    ];
  });
  render(<ExchangeRatesDialog />);
  act(() => state().setIsExchangeModalOpen(true));
  return backend;
}

async function saveUsd(text: string) {
  fireEvent.change(usdInput(), { target: { value: text } });
  fireEvent.submit(usdInput().form!);
  await settleWrites();
}

describe('ExchangeRatesDialog: the rates', () => {
  it('shows each rate with its buy and sell, the reference rate for a missing or zero one', async () => {
    await open([rate('SYP', 1), rate('USD', 0), rate('TRY', 3, { buyRate: 2.9, sellRate: 3.1 })]);
    const card = (name: string) => within(dialog()).getByRole('region', { name });
    expect(card('$ USD / SYP').textContent).toBe('$ USD / SYP١٣٠ ل.سشراء: ١٣٠ ل.س | مبيع: ١٣٠ ل.س');
    expect(card('₺ TRY / SYP').textContent).toBe('₺ TRY / SYP٣ ل.سشراء: ٢٫٩ ل.س | مبيع: ٣٫١ ل.س');
  });

  it.each(['0', '-3', ''])('refuses the rate «%s» and saves nothing', async (text) => {
    const backend = await open();
    const saves = backend.saves.length;
    await saveUsd(text);
    expect(rateStatus().textContent).toBe(invalidRateMessage);
    expect(rateStatus().className).toContain('status-line--error');
    expect(backend.saves.length).toBe(saves);
    // Typing clears it.
    fireEvent.change(usdInput(), { target: { value: '1' } });
    expect(rateStatus().textContent).toBe('');
  });

  it('stores 14,500 as rate, buy and sell, adds one unread reminder and leaves old rows as they were', async () => {
    await open();
    const reminders = state().reminders.length;
    await saveUsd('14500');
    expect(state().exchangeRates.find((r) => r.code === 'USD')).toMatchObject({
      rateToSYP: 14500,
      buyRate: 14500,
      sellRate: 14500,
      source: manualRateSource,
      isManual: true,
    });
    expect(state().reminders.length).toBe(reminders + 1);
    expect(state().reminders[0]).toMatchObject({ type: 'exchange', isRead: false, isSystem: true });
    expect(state().transactions[0]).toMatchObject({ exchangeRate: 130, amountInBase: 260 });
    expect(rateStatus().textContent).toBe(
      'تم حفظ سعر USD: ١٤٬٥٠٠ ل.س للشراء والمبيع. العمليات السابقة لم تتغير.',
    );
    expect(rateStatus().className).toContain('status-line--success');
    expect(usdInput().value).toBe('');
  });

  it('says a failed save in the dialog while the banner has the reason', async () => {
    const backend = await open();
    backend.failNext('save', 'disk full');
    await saveUsd('150');
    expect(rateStatus().textContent).toBe(rateSaveFailedMessage);
    expect(state().actionError).toBe(`${saveFailureLeadIn}disk full`);
    expect(usdInput().value).toBe('150');
  });

  it('keeps what was typed between openings and clears the status when closed', async () => {
    await open();
    fireEvent.change(usdInput(), { target: { value: '140' } });
    const tryInput = within(dialog()).getByRole('spinbutton', { name: 'تحديث سعر التركي (₺)' });
    fireEvent.submit((tryInput as HTMLInputElement).form!);
    expect(rateStatus().textContent).toBe(invalidRateMessage);
    fireEvent.click(within(dialog()).getByRole('button', { name: 'إغلاق' }));
    expect(state().isExchangeModalOpen).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => state().setIsExchangeModalOpen(true));
    expect(rateStatus().textContent).toBe('');
    expect(usdInput().value).toBe('140');
  });
});

describe('ExchangeRatesDialog: the calculator', () => {
  const result = () => dialog().querySelector('.rates-calculator__result bdi')!.textContent;
  const choose = (name: string, value: string) =>
    fireEvent.change(within(dialog()).getByRole('combobox', { name }), { target: { value } });

  it('starts at 100 USD to SYP', async () => {
    await open();
    expect(result()).toBe('١٣٬٠٠٠ ل.س');
  });

  it.each<[string, string, Currency, Currency, ExchangeRate[] | undefined, string]>([
    [
      '100 USD to TRY, unrounded, shown whole',
      '100',
      'USD',
      'TRY',
      undefined,
      // 4,642.857… unrounded, shown without decimals.
      '٤٬٦٤٣ ₺',
    ],
    ['an amount to its own currency, unchanged', '7.5', 'USD', 'USD', undefined, '$ ٧٫٥٠'],
    ['an unreadable amount as 0', 'abc', 'USD', 'SYP', undefined, '٠ ل.س'],
    ['a negative amount', '-2', 'USD', 'SYP', undefined, '\u061c-٢٦٠ ل.س'],
    [
      'through the reference rate of a missing currency',
      '1',
      'TRY',
      'USD',
      [rate('SYP', 1), rate('USD', 140)],
      '$ ٠٫٠٢',
    ],
    [
      'to a currency whose rate is 0, as 0',
      '100',
      'USD',
      'TRY',
      [rate('SYP', 1), rate('USD', 130), rate('TRY', 0)],
      '٠ ₺',
    ],
  ])('converts %s', async (_case, amount, from, to, rates, shown) => {
    await open(rates);
    fireEvent.change(within(dialog()).getByRole('spinbutton', { name: 'المبلغ المراد تحويله' }), {
      target: { value: amount },
    });
    choose('من العملة', from);
    choose('إلى العملة', to);
    expect(result()).toBe(shown);
  });
});
