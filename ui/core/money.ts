// How money and rates are shown, rounded and converted, and the one place a currency's rate is
// looked up. Every conversion goes through SYP.
import { defaultRatesToSyp } from './defaults';
import type { Currency, ExchangeRate, List } from './model';

/** Decimals each currency is rounded to. */
export const currencyDecimals: Readonly<Record<Currency, number>> = Object.freeze({
  SYP: 0,
  USD: 2,
  TRY: 2,
});

type RateTable = List<ExchangeRate> | null | undefined;

const moneyLocale = 'ar-SY';

// Formatters are costly to build and the views format many amounts per render.
const wholeFormat = new Intl.NumberFormat(moneyLocale, {
  useGrouping: true,
  minimumFractionDigits: 0,
  maximumFractionDigits: 0,
  roundingMode: 'halfExpand',
  // A figure that is 0, or rounds to 0, shows as 0: never "-٠".
  signDisplay: 'negative',
});
const centsFormat = new Intl.NumberFormat(moneyLocale, {
  useGrouping: true,
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
  roundingMode: 'halfExpand',
  // A figure that is 0, or rounds to 0, shows as 0: never "-٠".
  signDisplay: 'negative',
});
const rateFormat = new Intl.NumberFormat(moneyLocale, {
  useGrouping: true,
  minimumFractionDigits: 0,
  maximumFractionDigits: 4,
  roundingMode: 'halfExpand',
  // A figure that is 0, or rounds to 0, shows as 0: never "-٠".
  signDisplay: 'negative',
});

// What the cents of a whole dollar amount read as ("٫٠٠").
const zeroCents = centsFormat
  .formatToParts(1)
  .filter((part) => part.type === 'decimal' || part.type === 'fraction')
  .map((part) => part.value)
  .join('');

/** The number of an amount as shown: dollars in cents unless they round to whole dollars. */
function amountNumberText(amount: number, currency: string): string {
  if (currency !== 'USD' || Number.isInteger(amount)) return wholeFormat.format(amount);
  const cents = centsFormat.format(amount);
  return cents.endsWith(zeroCents) ? wholeFormat.format(amount) : cents;
}

/**
 * An amount as the views show it: "$ " before dollars (two decimals unless whole), " ₺" after
 * lira, " ل.س" after Syrian pounds and any other code; only dollars carry decimals. An amount
 * that rounds to a whole number of the shown decimals is shown whole, and one that rounds to 0
 * carries no minus sign (a sum of -1e-12 is "٠ ل.س").
 */
export function formatMoney(amount: number, currency: string = 'SYP'): string {
  const number = amountNumberText(amount, currency);
  if (currency === 'USD') return `$ ${number}`;
  return currency === 'TRY' ? `${number} ₺` : `${number} ل.س`;
}

/**
 * True when `formatMoney` shows the amount below zero. A figure coloured by its sign asks this,
 * so that a sum shown as 0 is coloured as 0, whatever dust it carries.
 */
export function showsNegative(amount: number, currency: string = 'SYP'): boolean {
  // Asks the very text that is shown, so that colour and figure cannot choose apart.
  return amount < 0 && amountNumberText(amount, currency).includes('-');
}

/** An exchange rate in SYP, up to four decimals. */
export function formatRate(rate: number): string {
  return `${rateFormat.format(rate)} ل.س`;
}

// Every figure of the interface is written in these "ar-SY" forms (Arabic-Indic digits); only
// texts that spell out Latin digits or a code (a statement, a report's rate formula) do not.
const plainFormat = new Intl.NumberFormat(moneyLocale, {
  useGrouping: false,
  maximumFractionDigits: 20,
  signDisplay: 'negative',
});
const decimalFormats = new Map<number, Intl.NumberFormat>();

/** A whole number in the "ar-SY" form, grouped ("١٬٠٠٥"): the number of a percent. */
export function formatWholeNumber(value: number): string {
  return wholeFormat.format(value);
}

/**
 * A number with exactly the given decimals, grouped, halves away from zero: the dollar estimate
 * beside a total in pounds ("١٩٬٦٥٣٫٨").
 */
export function formatDecimal(value: number, decimals: number): string {
  let format = decimalFormats.get(decimals);
  if (!format) {
    format = new Intl.NumberFormat(moneyLocale, {
      useGrouping: true,
      minimumFractionDigits: decimals,
      maximumFractionDigits: decimals,
      roundingMode: 'halfExpand',
      signDisplay: 'negative',
    });
    decimalFormats.set(decimals, format);
  }
  return format.format(value);
}

/** A rate beside an amount: every digit it has, ungrouped ("بسعر ١٣٠", "٢٫٨"). */
export function formatPlainRate(rate: number): string {
  return plainFormat.format(rate);
}

// The one rounder: halves toward plus infinity, in plain double arithmetic (so 1.005 to two
// decimals gives 1); never a negative zero.
function roundToDecimals(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  return Math.round(value * factor) / factor + 0;
}

/**
 * Rounds to the currency's decimals (SYP 0, USD and TRY 2): what a wallet is credited and a
 * payment posted. NaN for a currency outside the table.
 */
export function roundToCurrency(value: number, currency: string): number {
  if (!Object.hasOwn(currencyDecimals, currency)) return Number.NaN;
  return roundToDecimals(value, currencyDecimals[currency as Currency]);
}

/**
 * Rounds to 0.01 whatever the currency: an SYP value fixed at posting (45 TRY at 2.8 is 126, not
 * 125.99999999999999), and a sum of such values before it is shown.
 */
export function roundToCents(value: number): number {
  return roundToDecimals(value, 2);
}

/**
 * What a rate is looked up for. The rules give each use its own answer when the table has no
 * rate for the currency, so the use is named here, never decided at the call site.
 */
export type RateUse =
  /** Converting an amount or pricing it in SYP: the reference rate; a rate of 0 stays 0. */
  | 'conversion'
  /** A rate a view shows: the reference rate, also when the table holds 0. */
  | 'display'
  /** The rate a form or a transfer proposes, and a debt's rate at creation: 1. */
  | 'proposal'
  /** A rate that is recorded or compared and must not be guessed (postings, statements): NaN. */
  | 'record';

/** The first entry of the table for the currency, if any. */
export function rateEntry(
  rates: RateTable,
  currency: string,
): List<ExchangeRate>[number] | undefined {
  return rates?.find((rate) => rate.code === currency);
}

/** SYP for one unit of the currency: the first table entry's rate, else the use's fallback. */
export function rateToSyp(rates: RateTable, currency: Currency, use: RateUse): number {
  const entry = rateEntry(rates, currency);
  switch (use) {
    case 'conversion':
      return entry?.rateToSYP ?? defaultRatesToSyp[currency];
    case 'display': {
      const rate = entry?.rateToSYP;
      return rate === undefined || rate === 0 ? defaultRatesToSyp[currency] : rate;
    }
    case 'proposal':
      return entry?.rateToSYP ?? 1;
    case 'record':
      return entry?.rateToSYP ?? Number.NaN;
  }
}

export function convertCurrency(
  amount: number,
  from: Currency,
  to: Currency,
  rates: RateTable,
): number {
  if (from === to) return amount;
  const toRate = rateToSyp(rates, to, 'conversion');
  if (toRate === 0) return 0;
  return (amount * rateToSyp(rates, from, 'conversion')) / toRate;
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
  return amount * rateToSyp(rates, currency, 'conversion');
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
