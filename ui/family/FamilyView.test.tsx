// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { householdStore, saveFailureLeadIn } from '../core/householdStore';
import type { HouseholdSnapshot } from '../core/model';
import { settleWrites } from '../shell/testing/writes';
import { loadHousehold, storedTransaction } from '../shell/testing/household';
import { FamilyView } from './FamilyView';
import { memberDeletionCounts, memberSpending } from './familyRules';

vi.mock('../core/householdStore', async (original) =>
  (await import('../shell/testing/swappableStore')).withSwappableStore(await original()),
);

// The walks over all transactions, counted.
vi.mock('./familyRules', async (original) => {
  const rules = await original<typeof import('./familyRules')>();
  return {
    ...rules,
    memberSpending: vi.fn(rules.memberSpending),
    memberDeletionCounts: vi.fn(rules.memberDeletionCounts),
  };
});

afterEach(cleanup);

const state = () => householdStore.getState();
const card = (name: string) => screen.getByRole('article', { name });
const memberForm = () => screen.getByRole('form');
const field = (label: string) => within(memberForm()).getByLabelText(label) as HTMLInputElement;
const relation = () => within(memberForm()).getByLabelText('صلة القرابة *') as HTMLSelectElement;
const button = (name: string, scope: HTMLElement = document.body) =>
  within(scope).getByRole('button', { name }) as HTMLButtonElement;

const hala = { id: 'mem-1', name: 'هالة', relation: 'أم', isActive: true, notes: 'مؤونة البيت' };

async function show(change: (snapshot: HouseholdSnapshot) => void = () => undefined) {
  const backend = await loadHousehold((snapshot) => {
    snapshot.familyMembers = [hala];
    change(snapshot);
  });
  render(<FamilyView />);
  return backend;
}

describe('FamilyView: members', () => {
  it('shows what each member spent in SYP, or dots while amounts are hidden', async () => {
    const change = (s: HouseholdSnapshot) => {
      s.transactions = [
        storedTransaction({ memberId: 'mem-1', amountInBase: 1000, isEssential: true }),
        storedTransaction({ memberId: 'mem-1', amountInBase: 250 }),
        storedTransaction({ memberId: 'mem-1', amountInBase: 9000, type: 'income' }),
      ];
    };
    await show(change);
    const figures = () =>
      Array.from(card('هالة').querySelectorAll('bdi'), (node) => node.textContent);
    expect(card('هالة').querySelector('.member-card__badge')!.textContent).toBe('ه');
    expect(card('هالة').querySelector('.member-card__notes')!.textContent).toBe('مؤونة البيت');
    expect(figures()).toEqual(['١٬٢٥٠ ل.س', '١٬٠٠٠ ل.س', '٢٥٠ ل.س']);
    cleanup();
    await show((s) => {
      change(s);
      s.security = { ...s.security, hideAmountsOnHome: true };
    });
    expect(figures()).toEqual(['••••', '••••', '••••']);
  });

  it('adds a member with its name as typed, then starts the next one at «ابن (مدرسة)»', async () => {
    await show();
    fireEvent.click(button('إضافة فرد جديد للأسرة'));
    expect(screen.getByRole('heading', { name: 'إضافة فرد جديد للأسرة', level: 2 })).toBeTruthy();
    expect(relation().value).toBe('ابن (مدرسة)');
    fireEvent.change(field('الاسم الثلاثي / الكنية *'), { target: { value: 'رامي الخطيب ' } });
    fireEvent.change(relation(), { target: { value: 'طفل' } });
    fireEvent.change(field('ملاحظات أو الصفة'), { target: { value: 'الروضة' } });
    fireEvent.click(button('حفظ بيانات الفرد'));
    await settleWrites();
    expect(state().familyMembers[1]).toMatchObject({
      name: 'رامي الخطيب ',
      relation: 'طفل',
      notes: 'الروضة',
      isActive: true,
    });
    expect(state().familyMembers[1].id).toMatch(/^mem-/);
    expect(screen.queryByRole('form')).toBeNull();
    expect(card('رامي الخطيب').querySelector('.member-card__relation')!.textContent).toBe(
      'طفل صغير',
    );
    fireEvent.click(button('إضافة فرد جديد للأسرة'));
    expect([
      field('الاسم الثلاثي / الكنية *').value,
      relation().value,
      field('ملاحظات أو الصفة').value,
    ]).toEqual(['', 'ابن (مدرسة)', '']);
  });

  it.each(['', '   '])('saves no member named «%s»', async (name) => {
    const backend = await show();
    const saves = backend.saves.length;
    fireEvent.click(button('إضافة فرد جديد للأسرة'));
    fireEvent.change(field('الاسم الثلاثي / الكنية *'), { target: { value: name } });
    fireEvent.submit(memberForm());
    await settleWrites();
    expect(backend.saves.length).toBe(saves);
    expect(screen.getByRole('form')).toBeTruthy();
  });

  it('edits a member, keeping a relation outside the list, and leaves edit mode', async () => {
    await show((s) => {
      s.familyMembers = [{ id: 'mem-4', name: 'ليلى', relation: 'ابنة (مدرسة)', isActive: true }];
    });
    fireEvent.click(within(card('ليلى')).getByRole('button', { name: 'تعديل بيانات فرد' }));
    expect(screen.getByRole('heading', { name: 'تعديل بيانات فرد' })).toBeTruthy();
    expect([
      field('الاسم الثلاثي / الكنية *').value,
      relation().value,
      field('ملاحظات أو الصفة').value,
    ]).toEqual(['ليلى', 'ابنة (مدرسة)', '']);
    fireEvent.change(field('ملاحظات أو الصفة'), { target: { value: 'الصف الخامس' } });
    fireEvent.click(button('حفظ بيانات الفرد'));
    await settleWrites();
    expect(state().familyMembers).toEqual([
      { id: 'mem-4', name: 'ليلى', relation: 'ابنة (مدرسة)', isActive: true, notes: 'الصف الخامس' },
    ]);
    fireEvent.click(button('إضافة فرد جديد للأسرة'));
    expect(screen.getByRole('heading', { name: 'إضافة فرد جديد للأسرة', level: 2 })).toBeTruthy();
    // The next member starts afresh, not at the edited member's relation.
    expect([field('الاسم الثلاثي / الكنية *').value, relation().value]).toEqual([
      '',
      'ابن (مدرسة)',
    ]);
  });

  it('keeps the form and its values when the save fails', async () => {
    const backend = await show();
    fireEvent.click(button('إضافة فرد جديد للأسرة'));
    fireEvent.change(field('الاسم الثلاثي / الكنية *'), { target: { value: 'رامي' } });
    backend.failNext('save', 'disk full');
    fireEvent.click(button('حفظ بيانات الفرد'));
    await settleWrites();
    expect(state().actionError).toBe(`${saveFailureLeadIn}disk full`);
    expect(field('الاسم الثلاثي / الكنية *').value).toBe('رامي');
  });

  it('deletes a member after «احذف», counting 3 transactions kept and 1 budget removed', async () => {
    await show((s) => {
      s.transactions = [
        storedTransaction({ memberId: 'mem-1' }),
        storedTransaction({ memberId: 'mem-1', type: 'income', categoryId: 'cat-inc-salary' }),
        storedTransaction({ memberId: 'mem-1' }),
        storedTransaction({}),
      ];
      s.budgets = [
        {
          id: 'bud-m',
          type: 'member',
          targetId: 'mem-1',
          monthlyLimit: 5,
          currency: 'SYP',
          alertThresholdPercent: 80,
        },
        {
          id: 'bud-overall',
          type: 'overall',
          monthlyLimit: 9,
          currency: 'SYP',
          alertThresholdPercent: 80,
        },
      ];
    });
    fireEvent.click(within(card('هالة')).getByRole('button', { name: 'حذف الفرد' }));
    const confirm = screen.getByRole('alertdialog', { name: 'حذف فرد من الأسرة' });
    expect(confirm.getAttribute('aria-labelledby')).toBe('member-delete-title');
    expect(
      Array.from(confirm.querySelectorAll('.typed-confirm__details p'), (p) => p.textContent),
    ).toEqual([
      'الفرد: هالة (أم)',
      'حركاته المسجّلة: 3 — تبقى بمبالغها وتواريخها في السجل كما هي، لكن لن يظهر اسم الفرد بجانبها.',
      'ميزانياته الشهرية: 1 — ستُحذف معه لأنها بلا صاحب.',
    ]);
    fireEvent.change(within(confirm).getByLabelText('اكتب كلمة «احذف» للتأكيد'), {
      target: { value: 'احذف' },
    });
    fireEvent.click(button('حذف نهائي', confirm));
    await settleWrites();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(state().familyMembers).toEqual([]);
    expect(state().budgets.map((b) => b.id)).toEqual(['bud-overall']);
    expect(state().transactions.filter((t) => t.memberId === 'mem-1')).toHaveLength(3);
  });
});

describe('FamilyView: walks over the transactions', () => {
  it('works the figures out once per change of the data, not on each keystroke', async () => {
    const backend = await show((s) => {
      s.transactions = [storedTransaction({ memberId: 'mem-1', amountInBase: 700 })];
    });
    const total = () => card('هالة').querySelector('.member-card__total-value')!.textContent;
    vi.mocked(memberSpending).mockClear();
    vi.mocked(memberDeletionCounts).mockClear();
    for (const text of ['آ', 'آل', 'آل س']) {
      fireEvent.change(screen.getByLabelText('اسم الأسرة'), { target: { value: text } });
    }
    fireEvent.click(button('إضافة فرد جديد للأسرة'));
    fireEvent.change(field('ملاحظات أو الصفة'), { target: { value: 'الروضة' } });
    expect(memberSpending).not.toHaveBeenCalled();

    await act(() =>
      state().addTransaction({
        type: 'expense',
        amount: 50,
        originalCurrency: 'SYP',
        categoryId: 'cat-home',
        walletId: 'wal-syp',
        date: new Date().toISOString(),
        memberId: 'mem-1',
      }),
    );
    expect(memberSpending).toHaveBeenCalledTimes(1);
    expect(total()).toBe('٧٥٠ ل.س');

    // The confirmation counts once, and not again when a failed deletion redraws the view.
    fireEvent.click(within(card('هالة')).getByRole('button', { name: 'حذف الفرد' }));
    expect(memberDeletionCounts).toHaveBeenCalledTimes(1);
    const confirm = screen.getByRole('alertdialog', { name: 'حذف فرد من الأسرة' });
    fireEvent.change(within(confirm).getByLabelText('اكتب كلمة «احذف» للتأكيد'), {
      target: { value: 'احذف' },
    });
    backend.failNext('save', 'disk full');
    fireEvent.click(button('حذف نهائي', confirm));
    await settleWrites();
    expect(state().actionError).toBe(`${saveFailureLeadIn}disk full`);
    expect(memberDeletionCounts).toHaveBeenCalledTimes(1);
    expect(memberSpending).toHaveBeenCalledTimes(1);
  });
});

describe('FamilyView: the profile', () => {
  const nameBox = () => screen.getByLabelText('اسم الأسرة') as HTMLInputElement;

  it('saves a box exactly as typed when it loses the focus, an empty name included', async () => {
    const backend = await show();
    const saves = backend.saves.length;
    fireEvent.blur(nameBox());
    await settleWrites();
    expect(backend.saves.length).toBe(saves);
    for (const text of ['', ' عائلة الخطيب ']) {
      fireEvent.change(nameBox(), { target: { value: text } });
      fireEvent.blur(nameBox());
      await settleWrites();
      expect(state().familyProfile.name).toBe(text);
      expect(nameBox().value).toBe(text);
    }
    fireEvent.change(screen.getByLabelText('رب الأسرة / المستخدم الرئيسي'), {
      target: { value: 'سامر' },
    });
    fireEvent.blur(screen.getByLabelText('رب الأسرة / المستخدم الرئيسي'));
    await settleWrites();
    expect(state().familyProfile).toMatchObject({ name: ' عائلة الخطيب ', primaryUser: 'سامر' });
  });

  it('keeps a text whose save failed in its box and tries again at the next loss of focus', async () => {
    const backend = await show();
    fireEvent.change(nameBox(), { target: { value: 'آل سليم' } });
    backend.failNext('save', 'disk full');
    fireEvent.blur(nameBox());
    await settleWrites();
    expect(state().familyProfile.name).toBe('عائلة سليم');
    expect(nameBox().value).toBe('آل سليم');
    fireEvent.blur(nameBox());
    await settleWrites();
    expect(state().familyProfile.name).toBe('آل سليم');
  });

  it('keeps what was typed while a save of the box ran, until that text is saved too', async () => {
    const backend = await show();
    fireEvent.change(nameBox(), { target: { value: 'آل' } });
    const held = backend.hold('save');
    fireEvent.blur(nameBox());
    await held.reached;
    fireEvent.change(nameBox(), { target: { value: 'آل سليم' } });
    held.release();
    await settleWrites();
    expect(state().familyProfile.name).toBe('آل');
    expect(nameBox().value).toBe('آل سليم');
    fireEvent.blur(nameBox());
    await settleWrites();
    expect(state().familyProfile.name).toBe('آل سليم');
  });

  it('shows a stored month start day outside the list as one more entry, selected', async () => {
    await show((s) => {
      s.familyProfile = { ...s.familyProfile, monthStartDay: 5 };
    });
    const list = screen.getByLabelText('بداية الدورة المالية الشهرية') as HTMLSelectElement;
    expect(list.value).toBe('5');
    expect(Array.from(list.options, (o) => o.textContent)).toEqual([
      'اليوم الأول من الشهر (1)',
      '5',
      'منتصف الشهر (15)',
      'يوم تسلم الراتب (25)',
    ]);
    fireEvent.change(list, { target: { value: '25' } });
    await settleWrites();
    expect(state().familyProfile.monthStartDay).toBe(25);
    expect(Array.from(list.options, (o) => o.value)).toEqual(['1', '15', '25']);
  });

  it('shows a day that counts as 1 as the first entry, and the base currency', async () => {
    await show((s) => {
      s.familyProfile = { ...s.familyProfile, monthStartDay: 40 };
    });
    expect((screen.getByLabelText('بداية الدورة المالية الشهرية') as HTMLSelectElement).value).toBe(
      '1',
    );
    expect(screen.getByText('العملة الأساسية: SYP')).toBeTruthy();
  });
});
