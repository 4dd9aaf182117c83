import type { Currency } from '../core/model';

/** The three currencies as the forms offer them, in their fixed order. */
export const currencyChoices: ReadonlyArray<readonly [Currency, string]> = Object.freeze([
  ['SYP', 'الليرة السورية (SYP)'],
  ['USD', 'الدولار الأمريكي (USD)'],
  ['TRY', 'الليرة التركية (TRY)'],
] as const);
