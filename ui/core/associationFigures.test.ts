import { describe, expect, it } from 'vitest';
import { associationDraft, associationFigures, type AssociationInput } from './associationFigures';
import { testAssociation } from './testing/records';

const input = (fields: Partial<AssociationInput>): AssociationInput => ({
  title: 'جمعية الجيران',
  instalment: '50',
  currency: 'USD',
  count: '10',
  turn: '3',
  ...fields,
});

describe('associationFigures', () => {
  it('gives the payout, the amount paid so far and the progress', () => {
    expect(associationFigures(testAssociation({ paidInstallmentsCount: 3 }))).toEqual({
      payout: 500,
      paidSoFar: 150,
      progress: 30,
    });
  });

  it.each([
    ['halves up', { paidInstallmentsCount: 1, totalInstallments: 8 }, 13],
    [
      'halves up where binary division falls short',
      { paidInstallmentsCount: 23, totalInstallments: 40 },
      58,
    ],
    ['a count of 0 as 1', { paidInstallmentsCount: 1, totalInstallments: 0 }, 100],
    ['never past 100', { paidInstallmentsCount: 12, totalInstallments: 10 }, 100],
    ['never below 0 for a negative count', { paidInstallmentsCount: 2, totalInstallments: -4 }, 0],
    ['never below 0 for a negative number paid', { paidInstallmentsCount: -1 }, 0],
  ])('draws the progress %s', (_, fields, progress) => {
    expect(associationFigures(testAssociation(fields)).progress).toBe(progress);
  });
});

describe('associationDraft', () => {
  it.each([
    ['an empty count as 10', { count: '' }, 10, 3],
    ['a count of 0 as 10', { count: '0' }, 10, 3],
    ['a count of 7.9 as 7', { count: '7.9' }, 7, 3],
    ['a turn of 0 as 1', { turn: '0' }, 10, 1],
    ['an empty turn as 1', { turn: '' }, 10, 1],
    ['a negative count and a turn past it unchanged', { count: '-4', turn: '12' }, -4, 12],
  ])('stores %s', (_, fields, totalInstallments, myTurnOrder) => {
    const draft = associationDraft(input(fields));
    expect([draft.totalInstallments, draft.myTurnOrder]).toEqual([totalInstallments, myTurnOrder]);
  });

  it('sends the title as typed, the instalment as a decimal number, monthly and started now', () => {
    const now = new Date(2026, 7, 10, 12, 30);
    expect(associationDraft(input({ title: ' جمعية ', instalment: '12.5' }), now)).toEqual({
      title: ' جمعية ',
      payoutTurnAmount: 12.5,
      currency: 'USD',
      frequency: 'monthly',
      totalInstallments: 10,
      startDate: now.toISOString(),
      myTurnOrder: 3,
      expectedPayoutDate: '2026-08-10',
    });
  });

  it('expects the payout on the local day, also just after local midnight', () => {
    // In a zone ahead of UTC this moment still lies on the 9th in UTC.
    const justAfterMidnight = new Date(2026, 7, 10, 0, 5);
    expect(associationDraft(input({}), justAfterMidnight).expectedPayoutDate).toBe('2026-08-10');
    const lastMinute = new Date(2026, 7, 10, 23, 55);
    expect(associationDraft(input({}), lastMinute).expectedPayoutDate).toBe('2026-08-10');
  });
});
