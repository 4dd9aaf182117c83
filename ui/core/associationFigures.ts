// What the associations view shows of each association and sends for a new one. The counts are
// shown as stored: neither the form nor the operations limit them.
import type { AssociationDraft } from './commitments';
import { formatIsoDate } from './dates';
import type { Association, Currency, DeepReadonly } from './model';
import { roundToCurrency } from './money';
import { wholeNumberOr } from './numberText';
import { barWidth, wholePercent } from './percent';

export interface AssociationFigures {
  /** Every instalment of the round: what the family receives at its turn. */
  payout: number;
  paidSoFar: number;
  /** Whole percent of the instalments paid, 0 to 100. */
  progress: number;
}

/**
 * What the family receives at its turn: the instalment times the number of instalments, rounded
 * once to the currency's decimals. The payout posted, the card and the statement all take this.
 */
export function associationPayout(
  association: Pick<
    DeepReadonly<Association>,
    'payoutTurnAmount' | 'totalInstallments' | 'currency'
  >,
): number {
  const payout = association.payoutTurnAmount * association.totalInstallments;
  const rounded = roundToCurrency(payout, association.currency);
  // A currency outside the table is left to the posting, which refuses it.
  return Number.isNaN(rounded) ? payout : rounded;
}

export function associationFigures(association: DeepReadonly<Association>): AssociationFigures {
  const { payoutTurnAmount, paidInstallmentsCount, totalInstallments } = association;
  return {
    payout: associationPayout(association),
    paidSoFar: paidInstallmentsCount * payoutTurnAmount,
    progress: barWidth(wholePercent(paidInstallmentsCount, totalInstallments)),
  };
}

/** What the family types for a new association. */
export interface AssociationInput {
  title: string;
  /** As typed. */
  instalment: string;
  currency: Currency;
  count: string;
  turn: string;
}

/**
 * The new association: monthly, started now, expected to pay out today. The expected date is
 * the family's own calendar day: taken in UTC, an association created shortly after midnight in
 * a zone ahead of UTC would name yesterday.
 */
export function associationDraft(
  input: AssociationInput,
  now: Date = new Date(),
): AssociationDraft {
  return {
    title: input.title,
    payoutTurnAmount: Number(input.instalment),
    currency: input.currency,
    frequency: 'monthly',
    totalInstallments: wholeNumberOr(input.count, 10),
    startDate: now.toISOString(),
    myTurnOrder: wholeNumberOr(input.turn, 1),
    expectedPayoutDate: formatIsoDate(now),
  };
}
