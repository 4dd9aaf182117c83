// What the family view works out without drawing: each member's spending, what deleting a
// member touches, and the lists of its two choice boxes.
import type { Budget, FamilyMember, List, Transaction } from '../core/model';

export interface MemberSpending {
  total: number;
  essential: number;
  optional: number;
}

/**
 * Each member's expenses over all time, in SYP at the value fixed when posted. An expense
 * without `isEssential` counts as one that could be cut; income counts nowhere, nor do
 * transactions of a member who no longer exists.
 */
export function memberSpending(
  members: List<FamilyMember>,
  transactions: List<Transaction>,
): Map<string, MemberSpending> {
  const figures = new Map<string, MemberSpending>(
    members.map((member) => [member.id, { total: 0, essential: 0, optional: 0 }]),
  );
  for (const transaction of transactions) {
    if (transaction.type !== 'expense' || transaction.memberId === undefined) continue;
    const figure = figures.get(transaction.memberId);
    if (!figure) continue;
    figure.total += transaction.amountInBase;
    if (transaction.isEssential === true) figure.essential += transaction.amountInBase;
    else figure.optional += transaction.amountInBase;
  }
  return figures;
}

export interface MemberDeletionCounts {
  /** Of any type; they stay in the log. */
  transactions: number;
  /** Member budgets set for the member; they go with it. */
  budgets: number;
}

export function memberDeletionCounts(
  memberId: string,
  transactions: List<Transaction>,
  budgets: List<Budget>,
): MemberDeletionCounts {
  return {
    transactions: transactions.filter((t) => t.memberId === memberId).length,
    budgets: budgets.filter((b) => b.type === 'member' && b.targetId === memberId).length,
  };
}

/** The relation list: the value stored, then the text shown. */
export const relationChoices: ReadonlyArray<readonly [string, string]> = [
  ['أب', 'أب (رب الأسرة)'],
  ['أم', 'أم'],
  ['ابن (جامعة)', 'ابن (جامعة)'],
  ['ابن (مدرسة)', 'ابن (مدرسة)'],
  ['ابنة', 'ابنة'],
  ['طفل', 'طفل صغير'],
  ['جد / جدة', 'جد / جدة'],
  ['فرد آخر', 'فرد آخر'],
];

/** Where the member form's relation starts, and returns after each save. */
export const defaultRelation = 'ابن (مدرسة)';

/**
 * The relation list for a form holding the given relation: a stored relation the list does not
 * hold (older or demonstration data) is offered as one more entry, so the list shows what will
 * be saved.
 */
export function relationOptions(relation: string): ReadonlyArray<readonly [string, string]> {
  return relationChoices.some(([value]) => value === relation)
    ? relationChoices
    : [...relationChoices, [relation, relation]];
}

/** A relation as a member card shows it. */
export function relationText(relation: string): string {
  return relationChoices.find(([value]) => value === relation)?.[1] ?? relation;
}

const monthStartChoices: ReadonlyArray<readonly [string, string]> = [
  ['1', 'اليوم الأول من الشهر (1)'],
  ['15', 'منتصف الشهر (15)'],
  ['25', 'يوم تسلم الراتب (25)'],
];

/**
 * The list of the financial month's first day, for the day the month figures use: a day the
 * list does not hold (set in a backup) is offered as one more entry holding that number.
 */
export function monthStartOptions(effectiveDay: number): ReadonlyArray<readonly [string, string]> {
  const day = String(effectiveDay);
  return monthStartChoices.some(([value]) => value === day)
    ? monthStartChoices
    : [...monthStartChoices, [day, day] as const].sort(([a], [b]) => Number(a) - Number(b));
}
