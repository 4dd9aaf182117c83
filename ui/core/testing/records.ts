// Records for tests: a rate table entry and a savings association; the fields given replace these.
import type { Association, Currency, ExchangeRate } from '../model';

export function testRate(
  code: Currency,
  rateToSYP: number,
  fields: Partial<ExchangeRate> = {},
): ExchangeRate {
  return {
    id: `rate-${code.toLowerCase()}`,
    code,
    rateToSYP,
    updatedAt: '',
    source: '',
    isManual: true,
    ...fields,
  };
}

/** An association of ten monthly instalments of 50 USD, the family's turn the third. */
export function testAssociation(fields: Partial<Association> = {}): Association {
  return {
    id: 'assoc-kin',
    title: 'جمعية الأقارب',
    payoutTurnAmount: 50,
    currency: 'USD',
    frequency: 'monthly',
    totalInstallments: 10,
    startDate: '2026-08-01T09:00:00.000Z',
    myTurnOrder: 3,
    expectedPayoutDate: '2026-08-01',
    paidInstallmentsCount: 0,
    isPayoutReceived: false,
    ...fields,
  };
}
