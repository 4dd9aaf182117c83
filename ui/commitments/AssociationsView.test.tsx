// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import type { Association } from '../core/model';
import { formatMoney } from '../core/money';
import { testAssociation } from '../core/testing/records';
import { buildStatement, renderStatementText } from '../core/statements';
import { loadHousehold } from '../shell/testing/household';
import { AssociationsView } from './AssociationsView';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const state = () => householdStore.getState();

async function show(associations: Association[] = [], { hidden = false } = {}) {
  const backend = await loadHousehold((snapshot) => {
    snapshot.associations = associations;
    snapshot.security = { ...snapshot.security, hideAmountsOnHome: hidden };
  });
  render(<AssociationsView />);
  return backend;
}

async function press(name: string, within: HTMLElement = document.body) {
  fireEvent.click(
    Array.from(within.querySelectorAll('button')).find((b) => b.textContent === name)!,
  );
  await act(async () => {
    await state()
      .waitForPendingWrites()
      .catch(() => undefined);
  });
}

const card = (title: string) => screen.getByRole('article', { name: title });
const cardText = (title: string, selector: string) =>
  Array.from(card(title).querySelectorAll(selector)).map((node) => node.textContent);
const barWidth = (title: string) =>
  (card(title).querySelector('.progress-bar__fill') as HTMLElement).style.width;

function fillForm(fields: Record<string, string>) {
  for (const [name, value] of Object.entries(fields)) {
    fireEvent.change(screen.getByLabelText(name), { target: { value } });
  }
}

describe('AssociationsView', () => {
  it('records a 50 USD association of 10 and follows three instalments to 30 %', async () => {
    const backend = await show();
    fireEvent.click(screen.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }));
    fillForm({
      'اسم الجمعية (مثال: جمعية الأقارب)': 'جمعية الجيران',
      'قيمة الدفعة الفردية': '50',
      العملة: 'USD',
    });
    await press('حفظ الجمعية');
    expect(screen.queryByRole('form')).toBeNull();
    const title = 'جمعية الجيران';
    expect(cardText(title, '.association-card__amounts p')).toEqual([
      'مبلغ القبض: $ ٥٠٠',
      'الدفعة: $ ٥٠',
    ]);
    expect(card(title).querySelector('.association-card__turn')!.textContent).toBe(
      'ترتيب الاستلام: الدور رقم (3) من أصل 10',
    );

    for (let paid = 0; paid < 3; paid += 1) await press('دفع القسط', card(title));
    expect(barWidth(title)).toBe('30%');
    expect(cardText(title, '.association-card__progress p')).toEqual([
      'الدفعات المسددة: 3 من 10',
      'إجمالي المدفوع: $ ١٥٠',
    ]);
    const { wallets, transactions } = backend.stored.data!;
    expect(wallets.find((w) => w.id === 'wal-usd')!.balance).toBe(-150);
    expect(transactions[0]).toMatchObject({
      type: 'expense',
      amount: 50,
      walletId: 'wal-usd',
      refType: 'association',
      notes: 'دفعة جمعية: جمعية الجيران (الدفعة رقم 3 من 10)',
    });
  });

  it.each([
    ['an empty count as 10', '', '3', 10, 3],
    ['a count of 0 as 10', '0', '3', 10, 3],
    ['a count of 7.9 as 7', '7.9', '3', 7, 3],
    ['a turn of 0 as 1', '10', '0', 10, 1],
  ])('stores %s', async (_, count, turn, totalInstallments, myTurnOrder) => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }));
    fillForm({
      'اسم الجمعية (مثال: جمعية الأقارب)': 'جمعية',
      'قيمة الدفعة الفردية': '1000',
      'عدد الدفعات/الأشهر الكلي': count,
      'ترتيب استلام الأسرة للمبلغ': turn,
    });
    await press('حفظ الجمعية');
    expect(state().associations[0]).toMatchObject({ totalInstallments, myTurnOrder });
  });

  it('sends nothing without a title or an instalment, and keeps the currency, count and turn after a save', async () => {
    const backend = await show();
    fireEvent.click(screen.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }));
    fillForm({ 'قيمة الدفعة الفردية': '10', العملة: 'TRY', 'عدد الدفعات/الأشهر الكلي': '6' });
    fireEvent.submit(screen.getByRole('form', { name: 'تسجيل جمعية مالية أسرية جديدة' }));
    await act(async () => state().waitForPendingWrites());
    expect(backend.saves).toHaveLength(0);

    fillForm({ 'اسم الجمعية (مثال: جمعية الأقارب)': 'جمعية الزملاء' });
    await press('حفظ الجمعية');
    expect(backend.saves).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }));
    const value = (name: string) => (screen.getByLabelText(name) as HTMLInputElement).value;
    expect(
      [
        'اسم الجمعية (مثال: جمعية الأقارب)',
        'قيمة الدفعة الفردية',
        'العملة',
        'عدد الدفعات/الأشهر الكلي',
        'ترتيب استلام الأسرة للمبلغ',
      ].map(value),
    ).toEqual(['', '', 'TRY', '6', '3']);
  });

  it('expects the payout on the local day of an association made just after midnight', async () => {
    const justAfterMidnight = new Date(2026, 7, 10, 0, 5);
    vi.useFakeTimers({ now: justAfterMidnight, toFake: ['Date'] });
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }));
    fillForm({ 'اسم الجمعية (مثال: جمعية الأقارب)': 'جمعية', 'قيمة الدفعة الفردية': '5' });
    await press('حفظ الجمعية');
    expect(state().associations[0]).toMatchObject({
      startDate: justAfterMidnight.toISOString(),
      expectedPayoutDate: '2026-08-10',
    });
  });

  it('receives the whole payout after 2 of 10, then refuses further instalments', async () => {
    const backend = await show([testAssociation({ paidInstallmentsCount: 2 })]);
    await press('قبض واستلام الجمعية', card('جمعية الأقارب'));
    expect(backend.stored.data!.transactions[0]).toMatchObject({
      type: 'income',
      amount: 500,
      originalCurrency: 'USD',
      walletId: 'wal-usd',
      categoryId: 'cat-inc-salary',
    });
    expect(backend.stored.data!.wallets.find((w) => w.id === 'wal-usd')!.balance).toBe(500);
    expect(within(card('جمعية الأقارب')).queryByText('قبض واستلام الجمعية')).toBeNull();
    expect(within(card('جمعية الأقارب')).getByText('تم استلام القبضة')).toBeTruthy();

    const saves = backend.saves.length;
    await press('دفع القسط', card('جمعية الأقارب'));
    expect(backend.saves).toHaveLength(saves);
    expect(state().actionError).toBe(
      `${saveFailureLeadIn}تم قبض مبلغ هذه الجمعية مسبقًا؛ لا تُسجَّل أقساط جديدة بعد القبض.`,
    );
  });

  it('posts the payout it shows, instalment times count rounded once, and draws 23 of 40 at 58', async () => {
    const backend = await show([
      testAssociation({
        currency: 'SYP',
        payoutTurnAmount: 2500.5,
        totalInstallments: 40,
        paidInstallmentsCount: 23,
      }),
    ]);
    expect(barWidth('جمعية الأقارب')).toBe('58%');
    expect(cardText('جمعية الأقارب', '.association-card__amounts p')[0]).toBe(
      `مبلغ القبض: ${formatMoney(100_020)}`,
    );
    await press('قبض واستلام الجمعية', card('جمعية الأقارب'));
    expect(backend.stored.data!.transactions[0]).toMatchObject({ type: 'income', amount: 100_020 });
    expect(backend.stored.data!.wallets.find((w) => w.id === 'wal-syp')!.balance).toBe(100_020);
  });

  it('refuses the eleventh instalment of ten with the operation’s text', async () => {
    const backend = await show([testAssociation({ paidInstallmentsCount: 10 })]);
    await press('دفع القسط', card('جمعية الأقارب'));
    expect(backend.saves).toHaveLength(0);
    expect(state().actionError).toBe(
      `${saveFailureLeadIn}اكتمل عدد أقساط الجمعية (10 دفعات). لا يمكن تسجيل دفعة إضافية.`,
    );
    expect(barWidth('جمعية الأقارب')).toBe('100%');
  });

  it('remembers one wallet for every card and offers none where the currency has no wallet', async () => {
    const backend = await show([
      testAssociation({
        id: 'assoc-syp',
        title: 'جمعية الحي',
        currency: 'SYP',
        payoutTurnAmount: 1000,
      }),
      testAssociation({
        id: 'assoc-try',
        title: 'جمعية تركية',
        currency: 'TRY',
        payoutTurnAmount: 20,
      }),
    ]);
    await act(async () => {
      await state().addWallet({
        name: 'صندوق الطوارئ',
        currency: 'SYP',
        balance: 0,
        icon: 'Banknote',
      });
      await state().deleteWallet('wal-try');
    });
    const spare = state().wallets.at(-1)!.id;
    const syp = within(card('جمعية الحي')).getByRole('combobox', { name: 'المحفظة' });
    fireEvent.change(syp, { target: { value: spare } });
    await press('دفع القسط', card('جمعية الحي'));
    expect(backend.stored.data!.transactions[0].walletId).toBe(spare);

    const lira = within(card('جمعية تركية')).getByRole('combobox', { name: 'المحفظة' });
    expect(Array.from((lira as HTMLSelectElement).options).map((o) => [o.value, o.text])).toEqual([
      ['', 'أنشئ محفظة بنفس العملة'],
    ]);
    await press('دفع القسط', card('جمعية تركية'));
    expect(state().actionError).toBe(
      `${saveFailureLeadIn}المحفظة المحددة غير موجودة. اختر محفظة موجودة للسداد.`,
    );
  });

  it('masks the amounts while they are hidden and keeps the counts and the bar', async () => {
    await show([testAssociation({ paidInstallmentsCount: 4 })], { hidden: true });
    expect(cardText('جمعية الأقارب', '.association-card__amounts p')).toEqual([
      'مبلغ القبض: ••••',
      'الدفعة: ••••',
    ]);
    expect(cardText('جمعية الأقارب', '.association-card__progress p')).toEqual([
      'الدفعات المسددة: 4 من 10',
      'إجمالي المدفوع: ••••',
    ]);
    expect(barWidth('جمعية الأقارب')).toBe('40%');
  });

  it('disables every button and field of the view while one posting runs', async () => {
    const backend = await show([testAssociation()]);
    fireEvent.click(screen.getByRole('button', { name: 'إضافة جمعية مالية جديدة' }));
    const held = backend.hold('save');
    fireEvent.click(within(card('جمعية الأقارب')).getByRole('button', { name: 'دفع القسط' }));
    await act(() => held.reached);
    // A control inside a disabled group reports no disabled attribute of its own.
    const controls = () =>
      Array.from(document.querySelectorAll<HTMLElement>('button, input, select')).map((control) => [
        control.textContent || control.getAttribute('aria-label'),
        control.matches(':disabled'),
      ]);
    expect(controls().filter(([, disabled]) => !disabled)).toEqual([]);
    expect(controls().map(([name]) => name)).toEqual(
      expect.arrayContaining([
        'إضافة جمعية مالية جديدة',
        'كشف متابعة / مشاركة',
        'حفظ الجمعية',
        'كشف هذه الجمعية ومشاركته',
        'دفع القسط',
        'قبض واستلام الجمعية',
      ]),
    );
    await act(async () => {
      held.release();
      await state().waitForPendingWrites();
    });
    expect(controls().filter(([, disabled]) => disabled)).toEqual([]);
  });

  it('previews the statement of one association, and of the whole section', async () => {
    const now = new Date(2026, 7, 10, 12);
    vi.useFakeTimers({ now, toFake: ['Date'] });
    await show([
      testAssociation({ paidInstallmentsCount: 1 }),
      testAssociation({ id: 'assoc-2', title: 'جمعية ثانية' }),
    ]);
    const previewText = () =>
      screen.getByRole('dialog', { name: 'معاينة كشف المتابعة' }).querySelector('pre')!.textContent;
    fireEvent.click(
      within(card('جمعية الأقارب')).getByRole('button', { name: 'كشف هذه الجمعية ومشاركته' }),
    );
    expect(previewText()).toBe(
      renderStatementText(buildStatement(state(), 'associations', 'assoc-kin', now)),
    );
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق المعاينة' }));
    fireEvent.click(screen.getByRole('button', { name: 'كشف متابعة / مشاركة' }));
    expect(previewText()).toBe(
      renderStatementText(buildStatement(state(), 'associations', undefined, now)),
    );
  });
});
