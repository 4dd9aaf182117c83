import { describe, expect, it } from 'vitest';
import type { Budget, FamilyMember, Transaction } from '../core/model';
import { storedTransaction } from '../shell/testing/household';
import {
  memberDeletionCounts,
  memberSpending,
  monthStartOptions,
  relationChoices,
  relationOptions,
  relationText,
} from './familyRules';

const members: FamilyMember[] = [
  { id: 'mem-1', name: 'هالة', relation: 'أم', isActive: true },
  { id: 'mem-2', name: 'ماهر', relation: 'ابن (جامعة)', isActive: true },
];

const row = (fields: Partial<Transaction>) => storedTransaction({ amountInBase: 0, ...fields });
let nextBudget = 0;

describe('memberSpending', () => {
  it('sums expenses in SYP over all time, splitting essential from the rest', () => {
    const figures = memberSpending(members, [
      row({ memberId: 'mem-1', amountInBase: 1000, isEssential: true }),
      row({ memberId: 'mem-1', amountInBase: 260, isEssential: false, originalCurrency: 'USD' }),
      // Without `isEssential` an expense counts as one that could be cut.
      row({ memberId: 'mem-1', amountInBase: 40 }),
      // Income, a transfer, no member and a member who is gone count nowhere.
      row({ memberId: 'mem-1', amountInBase: 5000, type: 'income' }),
      row({ memberId: 'mem-1', amountInBase: 700, type: 'transfer' }),
      row({ amountInBase: 300 }),
      row({ memberId: 'mem-gone', amountInBase: 900 }),
    ]);
    expect(Object.fromEntries(figures)).toEqual({
      'mem-1': { total: 1300, essential: 1000, optional: 300 },
      'mem-2': { total: 0, essential: 0, optional: 0 },
    });
  });
});

describe('memberDeletionCounts', () => {
  it('counts transactions of every type and only the member budgets of that member', () => {
    const transactions = [
      row({ memberId: 'mem-1' }),
      row({ memberId: 'mem-1', type: 'income' }),
      row({ memberId: 'mem-1', type: 'transfer' }),
      row({ memberId: 'mem-2' }),
    ];
    const budget = (fields: Partial<Budget>): Budget => ({
      id: `bud-${(nextBudget += 1)}`,
      type: 'member',
      monthlyLimit: 1,
      currency: 'SYP',
      alertThresholdPercent: 80,
      ...fields,
    });
    const budgets = [
      budget({ targetId: 'mem-1' }),
      budget({ targetId: 'mem-2' }),
      budget({ type: 'category', targetId: 'mem-1' }),
      budget({ type: 'overall' }),
    ];
    expect(memberDeletionCounts('mem-1', transactions, budgets)).toEqual({
      transactions: 3,
      budgets: 1,
    });
  });
});

describe('relations', () => {
  it('offers the eight values and shows their texts', () => {
    expect(relationOptions('ابن (مدرسة)')).toBe(relationChoices);
    expect(relationText('أب')).toBe('أب (رب الأسرة)');
    expect(relationText('طفل')).toBe('طفل صغير');
  });

  it('offers a stored relation outside the list as one more entry, shown as it is', () => {
    expect(relationOptions('ابنة (مدرسة)')).toEqual([
      ...relationChoices,
      ['ابنة (مدرسة)', 'ابنة (مدرسة)'],
    ]);
    expect(relationText('ابنة (مدرسة)')).toBe('ابنة (مدرسة)');
  });
});

describe('monthStartOptions', () => {
  const listed = [
    ['1', 'اليوم الأول من الشهر (1)'],
    ['15', 'منتصف الشهر (15)'],
    ['25', 'يوم تسلم الراتب (25)'],
  ];

  it.each([
    [15, listed],
    [5, [listed[0], ['5', '5'], listed[1], listed[2]]],
    [28, [...listed, ['28', '28']]],
  ])('for day %d', (day, options) => {
    expect(monthStartOptions(day)).toEqual(options);
  });
});
