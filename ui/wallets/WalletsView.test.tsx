// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore } from '../core/householdStore';
import { zeroCreditTransferMessage } from '../core/ledger';
import type { Currency, HouseholdSnapshot } from '../core/model';
import { statusShownMs } from '../shell/StatusLine';
import { settleWrites } from '../shell/testing/writes';
import { loadHousehold, storedRate as rate, storedTransaction } from '../shell/testing/household';
import { WalletsView } from './WalletsView';
import { acknowledgementNeededMessage } from './WalletEditForm';
import { lastWalletMessage, walletInUseMessage } from './walletRules';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const state = () => householdStore.getState();
const wallet = (id: string) => state().wallets.find((w) => w.id === id)!;
const card = (name: string) => screen.getByRole('article', { name });
const form = (name: string) => screen.getByRole('form', { name });
const status = () => document.querySelector('.status-line')!.textContent;
const button = (name: string, scope: HTMLElement = document.body) =>
  within(scope).getByRole('button', { name }) as HTMLButtonElement;

async function show(change: (snapshot: HouseholdSnapshot) => void = () => undefined) {
  const backend = await loadHousehold(change);
  render(<WalletsView />);
  return backend;
}

const dollars100 = (snapshot: HouseholdSnapshot) => {
  snapshot.wallets = snapshot.wallets.map((w) => (w.id === 'wal-usd' ? { ...w, balance: 100 } : w));
  snapshot.exchangeRates = [rate('SYP', 1), rate('USD', 15000), rate('TRY', 2.8)];
};

function editWallet(name: string) {
  fireEvent.click(button('تعديل', card(name)));
  return form('تعديل المحفظة');
}

function chooseCurrency(scope: HTMLElement, currency: Currency) {
  fireEvent.change(within(scope).getByRole('combobox', { name: 'عملة المحفظة' }), {
    target: { value: currency },
  });
}

describe('WalletsView: adding', () => {
  it('adds the name as typed, a negative opening balance and the icon, and keeps the currency', async () => {
    const backend = await show();
    fireEvent.click(button('إضافة محفظة جديدة'));
    const add = form('إضافة محفظة أونلاين أو صندوق كاش جديد');
    fireEvent.change(within(add).getByRole('textbox', { name: 'اسم المحفظة' }), {
      target: { value: ' جيب ' },
    });
    chooseCurrency(add, 'TRY');
    fireEvent.change(within(add).getByRole('spinbutton', { name: 'الرصيد الافتتاحي' }), {
      target: { value: '-12.5' },
    });
    fireEvent.click(button('حفظ المحفظة', add));
    await settleWrites();
    expect(state().wallets.at(-1)).toMatchObject({
      name: ' جيب ',
      currency: 'TRY',
      balance: -12.5,
      icon: 'Coins',
    });
    expect(backend.saves.at(-1)!.data.transactions).toEqual([]);
    expect(screen.queryByRole('form')).toBeNull();
    expect(status()).toBe('');
    fireEvent.click(button('إضافة محفظة جديدة'));
    const again = form('إضافة محفظة أونلاين أو صندوق كاش جديد');
    expect(
      (within(again).getByRole('textbox', { name: 'اسم المحفظة' }) as HTMLInputElement).value,
    ).toBe('');
    expect(
      (within(again).getByRole('combobox', { name: 'عملة المحفظة' }) as HTMLSelectElement).value,
    ).toBe('TRY');
  });
});

describe('WalletsView: a change of currency', () => {
  const usdWallet = 'محفظة الطوارئ ($ دولار)';

  it.each<[string, (edit: HTMLElement) => void, number]>([
    [
      'with the acknowledgement, the same number in the new currency',
      (edit) => fireEvent.click(within(edit).getByRole('checkbox')),
      100,
    ],
    [
      'with the conversion at 15,000, the converted balance',
      (edit) =>
        fireEvent.click(
          within(edit).getByRole('button', { name: /^حوّل الرصيد بسعر الصرف الحالي: / }),
        ),
      1500000,
    ],
  ])('of a wallet holding 100 USD to SYP is saved %s', async (_case, acknowledge, balance) => {
    await show(dollars100);
    const edit = editWallet(usdWallet);
    chooseCurrency(edit, 'SYP');
    const notice = edit.querySelector('.wallets-notice--danger')!;
    expect(notice.textContent).toBe(
      'تغيير العملة من USD إلى SYP' +
        'الرصيد المحفوظ $ ١٠٠ سيُقرأ كما هو بالعملة الجديدة، أي ١٠٠ ل.س — وهذا في الغالب ليس ما تقصده.' +
        'حوّل الرصيد بسعر الصرف الحالي: ١٬٥٠٠٬٠٠٠ ل.س' +
        'أقرّ بأن رقم الرصيد الحالي سيُعاد تفسيره بالعملة الجديدة دون تحويل.',
    );
    expect(button('حفظ التعديلات', edit).disabled).toBe(true);
    acknowledge(edit);
    const balanceField = within(edit).getByRole('spinbutton', {
      name: 'الرصيد الحالي',
    }) as HTMLInputElement;
    expect(balanceField.value).toBe(String(balance));
    expect(button('حفظ التعديلات', edit).disabled).toBe(false);
    fireEvent.click(button('حفظ التعديلات', edit));
    await settleWrites();
    expect(wallet('wal-usd')).toMatchObject({ currency: 'SYP', balance, icon: 'Banknote' });
    expect(status()).toBe('تم تحديث المحفظة بنجاح.');
    expect(screen.queryByRole('form')).toBeNull();
  });

  it('shows a visible label over each field of the filled edit form', async () => {
    await show(dollars100);
    const edit = editWallet(usdWallet);
    const labels = [...edit.querySelectorAll('label.form-field')].map((label) => [
      label.querySelector('.form-field__label')!.textContent,
      label.querySelector('input, select')!.getAttribute('aria-label'),
    ]);
    // Named by the visible text alone.
    expect(labels).toEqual([
      ['اسم المحفظة', null],
      ['عملة المحفظة', null],
      ['الرصيد الحالي', null],
    ]);
  });

  it('refuses a form sent without the acknowledgement and saves nothing', async () => {
    const backend = await show(dollars100);
    const edit = editWallet(usdWallet);
    chooseCurrency(edit, 'SYP');
    const saves = backend.saves.length;
    fireEvent.submit(edit);
    await settleWrites();
    expect(status()).toBe(acknowledgementNeededMessage);
    expect(backend.saves.length).toBe(saves);
    expect(wallet('wal-usd').currency).toBe('USD');
  });

  it('asks nothing of a wallet whose stored balance is 0, whatever the balance field holds', async () => {
    await show();
    const edit = editWallet(usdWallet);
    fireEvent.change(within(edit).getByRole('spinbutton', { name: 'الرصيد الحالي' }), {
      target: { value: '40' },
    });
    chooseCurrency(edit, 'TRY');
    expect(edit.querySelector('.wallets-notice')!.textContent).toBe(
      'تغيير العملة من USD إلى TRYالرصيد صفر، فلا أثر مالي لتغيير العملة.',
    );
    expect(within(edit).queryByRole('checkbox')).toBeNull();
    fireEvent.click(button('حفظ التعديلات', edit));
    await settleWrites();
    expect(wallet('wal-usd')).toMatchObject({ currency: 'TRY', balance: 40, icon: 'Coins' });
  });

  it('keeps the acknowledgement and the converted figure through a second change of currency', async () => {
    await show(dollars100);
    const edit = editWallet(usdWallet);
    chooseCurrency(edit, 'SYP');
    fireEvent.click(within(edit).getByRole('button', { name: /^حوّل الرصيد/ }));
    chooseCurrency(edit, 'TRY');
    expect((within(edit).getByRole('checkbox') as HTMLInputElement).checked).toBe(true);
    expect(
      (within(edit).getByRole('spinbutton', { name: 'الرصيد الحالي' }) as HTMLInputElement).value,
    ).toBe('1500000');
    fireEvent.click(button('حفظ التعديلات', edit));
    await settleWrites();
    expect(wallet('wal-usd')).toMatchObject({ currency: 'TRY', balance: 1500000 });
  });
});

describe('WalletsView: deleting', () => {
  it.each<[string, (snapshot: HouseholdSnapshot) => void, string, string]>([
    [
      'the only wallet',
      (s) => void (s.wallets = s.wallets.slice(0, 1)),
      'صندوق البيت (ليرة سورية)',
      lastWalletMessage,
    ],
    [
      'a wallet with an expense',
      (s) => void (s.transactions = [storedTransaction({ walletId: 'wal-syp' })]),
      'صندوق البيت (ليرة سورية)',
      walletInUseMessage,
    ],
    [
      'the source of a transfer',
      (s) => void (s.transactions = [storedTransaction({ type: 'transfer', walletId: 'wal-syp' })]),
      'صندوق البيت (ليرة سورية)',
      walletInUseMessage,
    ],
  ])('refuses %s in the status line, for 3,500 ms', async (_case, change, name, message) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const backend = await show(change);
    const saves = backend.saves.length;
    fireEvent.click(button('حذف', card(name)));
    expect(status()).toBe(message);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    act(() => vi.advanceTimersByTime(statusShownMs - 1));
    expect(status()).toBe(message);
    act(() => vi.advanceTimersByTime(1));
    expect(status()).toBe('');
    expect(backend.saves.length).toBe(saves);
  });

  it('deletes a wallet that only received a transfer once «احذف» is typed', async () => {
    await show((s) => {
      s.wallets = s.wallets.map((w) => (w.id === 'wal-try' ? { ...w, balance: 464.29 } : w));
      s.transactions = [
        storedTransaction({ type: 'transfer', walletId: 'wal-usd', notes: 'إلى التركية' }),
      ];
    });
    fireEvent.click(button('حذف', card('محفظة الليرة التركية (₺)')));
    const confirm = screen.getByRole('alertdialog', { name: 'حذف محفظة' });
    expect(confirm.getAttribute('aria-labelledby')).toBe('wallet-delete-title');
    expect(confirm.querySelector('.typed-confirm__details')!.textContent).toBe(
      'سيتم حذف المحفظة «محفظة الليرة التركية (₺)» برصيدها ٤٦٤ ₺. لا ترتبط بها أي حركة مالية، والحذف نهائي ولا يمكن التراجع عنه.',
    );
    const confirmButton = button('حذف نهائي', confirm);
    expect(confirmButton.disabled).toBe(true);
    fireEvent.change(within(confirm).getByLabelText('اكتب كلمة «احذف» للتأكيد'), {
      target: { value: 'احذف' },
    });
    fireEvent.click(confirmButton);
    await settleWrites();
    expect(state().wallets.map((w) => w.id)).toEqual(['wal-syp', 'wal-usd']);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(status()).toBe('تم حذف المحفظة بنجاح.');
  });
});

describe('WalletsView: transfers', () => {
  const withTryWallet = (s: HouseholdSnapshot) => {
    s.wallets = s.wallets.map((w) => (w.id === 'wal-usd' ? { ...w, balance: 50 } : w));
  };

  function openTransfer(source: string, target: string) {
    fireEvent.click(button('تحويل بين المحافظ'));
    const transfer = form('تحويل رصيد من محفظة إلى أخرى');
    fireEvent.change(within(transfer).getByRole('combobox', { name: 'من المحفظة (الخصم)' }), {
      target: { value: source },
    });
    fireEvent.change(within(transfer).getByRole('combobox', { name: 'إلى المحفظة (الإيداع)' }), {
      target: { value: target },
    });
    return transfer;
  }

  const typeAmount = (transfer: HTMLElement, amount: string) =>
    fireEvent.change(within(transfer).getByRole('spinbutton', { name: 'المبلغ المراد تحويله' }), {
      target: { value: amount },
    });

  it('credits 10 USD at 130 as 464.29 TRY at 2.8 and records 10 USD at 130, 1,300 in SYP', async () => {
    const backend = await show(withTryWallet);
    const transfer = openTransfer('wal-usd', 'wal-try');
    expect(transfer.querySelector('.wallets-notice__lead')!.textContent).toBe(
      'يصل إلى «محفظة الليرة التركية (₺)»: —',
    );
    typeAmount(transfer, '10');
    expect(transfer.querySelector('.wallets-notice__lead')!.textContent).toBe(
      'يصل إلى «محفظة الليرة التركية (₺)»: ٤٦٤ ₺',
    );
    fireEvent.change(
      within(transfer).getByRole('textbox', { name: 'ملاحظة على الحركة (اختياري)' }),
      {
        target: { value: '  مصروف السفر ' },
      },
    );
    fireEvent.click(button('تنفيذ التحويل وتحويل العملة', transfer));
    await settleWrites();
    expect(wallet('wal-usd').balance).toBe(40);
    expect(wallet('wal-try').balance).toBe(464.29);
    const [row] = backend.saves.at(-1)!.data.transactions;
    expect(row).toMatchObject({
      type: 'transfer',
      amount: 10,
      originalCurrency: 'USD',
      exchangeRate: 130,
      amountInBase: 1300,
      walletId: 'wal-usd',
      notes: 'مصروف السفر: من محفظة الطوارئ ($ دولار) إلى محفظة الليرة التركية (₺)',
    });
    expect(status()).toBe('تم التحويل بين المحفظتين وسُجّلت الحركة.');
    // Amount and note are cleared; the wallets chosen stay.
    const again = openTransfer('wal-usd', 'wal-try');
    expect(
      (within(again).getByRole('spinbutton', { name: 'المبلغ المراد تحويله' }) as HTMLInputElement)
        .value,
    ).toBe('');
  });

  it('warns of a transfer above the balance and then drives the source negative', async () => {
    await show(withTryWallet);
    const transfer = openTransfer('wal-usd', 'wal-syp');
    typeAmount(transfer, '50');
    expect(transfer.querySelector('.wallets-notice__warning')).toBeNull();
    typeAmount(transfer, '80');
    expect(transfer.querySelector('.wallets-notice__warning')!.textContent).toBe(
      'المبلغ يتجاوز رصيد «محفظة الطوارئ ($ دولار)»؛ سيصبح رصيدها سالبًا.',
    );
    fireEvent.click(button('تنفيذ التحويل وتحويل العملة', transfer));
    await settleWrites();
    expect(wallet('wal-usd').balance).toBe(-30);
    expect(wallet('wal-syp').balance).toBe(10400);
  });

  it.each<[string, string, string, string]>([
    ['an amount of 0', 'wal-usd', '0', 'أدخل مبلغًا صالحًا أكبر من صفر.'],
    ['a negative amount', 'wal-usd', '-5', 'أدخل مبلغًا صالحًا أكبر من صفر.'],
    ['the same wallet twice', 'wal-syp', '5', 'محفظة المصدر والوجهة واحدة؛ اختر محفظتين مختلفتين.'],
  ])('refuses %s in the status line', async (_case, target, amount, message) => {
    const backend = await show(withTryWallet);
    const transfer = openTransfer('wal-syp', target);
    typeAmount(transfer, amount);
    expect(button('تنفيذ التحويل وتحويل العملة', transfer).disabled).toBe(true);
    const saves = backend.saves.length;
    fireEvent.submit(transfer);
    await settleWrites();
    expect(status()).toBe(message);
    expect(backend.saves.length).toBe(saves);
  });

  it('refuses a transfer whose credit rounds to nothing and leaves both wallets as they were', async () => {
    const backend = await show((s) => {
      s.wallets = s.wallets.map((w) => (w.id === 'wal-syp' ? { ...w, balance: 10 } : w));
      s.exchangeRates = [rate('SYP', 1), rate('USD', 13000), rate('TRY', 2.8)];
    });
    const transfer = openTransfer('wal-syp', 'wal-usd');
    typeAmount(transfer, '0.6');
    expect(transfer.querySelector('.wallets-notice__lead')!.textContent).toBe(
      'يصل إلى «محفظة الطوارئ ($ دولار)»: $ ٠',
    );
    const saves = backend.saves.length;
    fireEvent.click(button('تنفيذ التحويل وتحويل العملة', transfer));
    await settleWrites();
    expect(status()).toBe(zeroCreditTransferMessage);
    expect(backend.saves.length).toBe(saves);
    expect([wallet('wal-syp').balance, wallet('wal-usd').balance]).toEqual([10, 0]);
    expect(state().transactions).toEqual([]);
  });

  it('gives a later message of the status line its full 3,500 ms', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await show((s) => void (s.transactions = [storedTransaction({ walletId: 'wal-syp' })]));
    fireEvent.click(button('حذف', card('صندوق البيت (ليرة سورية)')));
    expect(status()).toBe(walletInUseMessage);
    act(() => vi.advanceTimersByTime(3000));
    const transfer = openTransfer('wal-syp', 'wal-usd');
    fireEvent.submit(transfer);
    expect(status()).toBe('أدخل مبلغًا صالحًا أكبر من صفر.');
    act(() => vi.advanceTimersByTime(statusShownMs - 1));
    expect(status()).toBe('أدخل مبلغًا صالحًا أكبر من صفر.');
    act(() => vi.advanceTimersByTime(1));
    expect(status()).toBe('');
  });

  it('shows the red box for the same wallet twice instead of a preview', async () => {
    await show();
    const transfer = openTransfer('wal-usd', 'wal-usd');
    expect(transfer.querySelector('.wallets-notice')!.textContent).toBe(
      'اختر محفظتين مختلفتين؛ التحويل من المحفظة إلى نفسها لا معنى له.',
    );
  });
});

describe('WalletsView: hidden amounts', () => {
  it('masks the cards, the transfer lists and the credited amount, not the edit notice', async () => {
    await show((s) => {
      dollars100(s);
      s.security = { ...s.security, hideAmountsOnHome: true };
    });
    expect(
      card('محفظة الطوارئ ($ دولار)').querySelector('.wallet-card__balance')!.textContent,
    ).toBe('••••');
    fireEvent.click(button('تحويل بين المحافظ'));
    const transfer = form('تحويل رصيد من محفظة إلى أخرى');
    const options = within(transfer)
      .getByRole('combobox', { name: 'من المحفظة (الخصم)' })
      .querySelectorAll('option');
    expect(Array.from(options, (option) => option.textContent)).toEqual([
      'صندوق البيت (ليرة سورية) (••••)',
      'محفظة الطوارئ ($ دولار) (••••)',
      'محفظة الليرة التركية (₺) (••••)',
    ]);
    fireEvent.change(within(transfer).getByRole('spinbutton', { name: 'المبلغ المراد تحويله' }), {
      target: { value: '3' },
    });
    expect(transfer.querySelector('.wallets-notice__lead')!.textContent).toBe(
      'يصل إلى «محفظة الطوارئ ($ دولار)»: ••••',
    );
    const edit = editWallet('محفظة الطوارئ ($ دولار)');
    chooseCurrency(edit, 'SYP');
    expect(edit.textContent).toContain('الرصيد المحفوظ $ ١٠٠ سيُقرأ');
    expect(edit.textContent).toContain('حوّل الرصيد بسعر الصرف الحالي: ١٬٥٠٠٬٠٠٠ ل.س');
  });
});
