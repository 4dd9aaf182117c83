// How money and rates are shown, rounded and converted. Every conversion goes through SYP and
// falls back to the reference rates when the table has no rate for a currency.
import { defaultRatesToSyp } from './defaults';
import type { Currency, DeepReadonly, ExchangeRate } from './model';

/** Decimals each currency is rounded to. */
export const currencyDecimals: Readonly<Record<Currency, number>> = Object.freeze({
  SYP: 0,
  USD: 2,
  TRY: 2,
});

type RateTable = DeepReadonly<ExchangeRate[]> | null | undefined;

const moneyLocale = 'ar-SY';

// Formatters are costly to build and the views format many amounts per render.
const wholeFormat = new Intl.NumberFormat(moneyLocale, {
  useGrouping: true,
  minimumFractionDigits: 0,
  maximumFractionDigits: 0,
  roundingMode: 'halfExpand',
});
const centsFormat = new Intl.NumberFormat(moneyLocale, {
  useGrouping: true,
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
  roundingMode: 'halfExpand',
});
const rateFormat = new Intl.NumberFormat(moneyLocale, {
  useGrouping: true,
  minimumFractionDigits: 0,
  maximumFractionDigits: 4,
  roundingMode: 'halfExpand',
});

/**
 * An amount as the views show it: "$ " before dollars (two decimals unless whole), " ₺" after
 * lira, " ل.س" after Syrian pounds and any other code; only dollars carry decimals.
 */
export function formatMoney(amount: number, currency: string = 'SYP'): string {
  if (currency === 'USD') {
    const format = Number.isInteger(amount) ? wholeFormat : centsFormat;
    return `$ ${format.format(amount)}`;
  }
  const number = wholeFormat.format(amount);
  return currency === 'TRY' ? `${number} ₺` : `${number} ل.س`;
}

/** An exchange rate in SYP, up to four decimals. */
export function formatRate(rate: number): string {
  return `${rateFormat.format(rate)} ل.س`;
}

/**
 * Rounds to the currency's decimals with halves toward plus infinity, in plain double
 * arithmetic (so 1.005 USD gives 1); NaN for a currency outside the table.
 */
export function roundToCurrency(value: number, currency: string): number {
  if (!Object.hasOwn(currencyDecimals, currency)) return Number.NaN;
  const factor = 10 ** currencyDecimals[currency as Currency];
  return Math.round(value * factor) / factor;
}

/** SYP for one unit: the first table entry for the code, else the reference rate. */
function tableRateToSyp(currency: Currency, rates: RateTable): number {
  const entry = rates?.find((rate) => rate.code === currency);
  return entry?.rateToSYP ?? defaultRatesToSyp[currency];
}

export function convertCurrency(
  amount: number,
  from: Currency,
  to: Currency,
  rates: RateTable,
): number {
  if (from === to) return amount;
  const toRate = tableRateToSyp(to, rates);
  if (toRate === 0) return 0;
  return (amount * tableRateToSyp(from, rates)) / toRate;
}

/**
 * What an amount comes to in another currency, rounded to that currency's decimals: what a
 * transfer credits, and what a wallet's balance becomes when its currency is converted.
 */
export function convertRounded(
  amount: number,
  from: Currency,
  to: Currency,
  rates: RateTable,
): number {
  return roundToCurrency(convertCurrency(amount, from, to, rates), to);
}

/** The SYP value of an amount: at the given rate when it is above 0, else at the table's. */
export function toBaseAmount(
  amount: number,
  currency: Currency,
  rate?: number | null,
  rates?: RateTable,
): number {
  if (currency === 'SYP') return amount;
  if (typeof rate === 'number' && rate > 0) return amount * rate;
  return amount * tableRateToSyp(currency, rates);
}

/**
 * The rate a view shows for a currency: the table's, or the reference rate when the table has no
 * entry for it or holds 0 there.
 */
export function shownRateToSyp(rates: RateTable, currency: Currency): number {
  const rate = rates?.find((entry) => entry.code === currency)?.rateToSYP;
  return rate === undefined || rate === 0 ? defaultRatesToSyp[currency] : rate;
}

/**
 * A number in plain decimal form as a rate is shown beside an amount: the shortest digits that
 * read back as the same number, "." as the point, no grouping and no exponent (130, 2.8).
 */
export function plainNumber(value: number): string {
  const text = String(value);
  const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!match) return text;
  const [, sign, lead, rest = '', exponentText] = match;
  const digits = lead + rest;
  const exponent = Number(exponentText);
  if (exponent < 0) return `${sign}0.${'0'.repeat(-exponent - 1)}${digits}`;
  const point = exponent + 1;
  return point >= digits.length
    ? sign + digits + '0'.repeat(point - digits.length)
    : `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}
