import { describe, expect, it } from 'vitest';
import { testRate } from './testing/records';
import type { ExchangeRate } from './model';
import {
  convertCurrency,
  convertRounded,
  currencyDecimals,
  formatDecimal,
  formatMoney,
  formatPlainRate,
  formatRate,
  plainNumber,
  rateToSyp,
  type RateUse,
  roundToCents,
  roundToCurrency,
  showsNegative,
  toBaseAmount,
} from './money';

// Expected numbers come from the platform's own "ar-SY" data, never from hard-coded digits.
function arSy(value: number, minimumFractionDigits: number, maximumFractionDigits: number): string {
  return new Intl.NumberFormat('ar-SY', {
    useGrouping: true,
    minimumFractionDigits,
    maximumFractionDigits,
  }).format(value);
}

const arabicIndicDigit = /[\u0660-\u0669]/;

const rate = testRate;

describe('formatMoney', () => {
  it.each([
    [
      'a dollar amount with cents shows two decimals after "$ "',
      1234.5,
      'USD',
      `$ ${arSy(1234.5, 2, 2)}`,
    ],
    ['a whole dollar amount shows none', 1234, 'USD', `$ ${arSy(1234, 0, 0)}`],
    ['dollars keep at most two decimals', 1234.567, 'USD', `$ ${arSy(1234.57, 2, 2)}`],
    ['a lira amount is rounded, halves away from zero', 2.5, 'TRY', `${arSy(3, 0, 0)} ₺`],
    ['a pound amount ends in the pound sign', 1234567.4, 'SYP', `${arSy(1234567, 0, 0)} ل.س`],
    ['a negative half rounds away from zero', -2.5, 'SYP', `${arSy(-3, 0, 0)} ل.س`],
    ['an unrecognised code is shown as pounds', 12.6, 'EUR', `${arSy(13, 0, 0)} ل.س`],
  ])('%s', (_label, amount, currency, expected) => {
    expect(formatMoney(amount, currency)).toBe(expected);
  });

  it('treats an amount without a currency as pounds', () => {
    expect(formatMoney(1500)).toBe(`${arSy(1500, 0, 0)} ل.س`);
  });

  it('writes Arabic-Indic digits with the locale grouping', () => {
    const text = formatMoney(1234567, 'SYP');
    expect(text).toMatch(arabicIndicDigit);
    expect(text).not.toMatch(/[0-9]/);
    expect(text).toBe(`${arSy(1234567, 0, 0)} ل.س`);
    expect(arSy(1234567, 0, 0)).not.toBe(
      new Intl.NumberFormat('ar-SY', { useGrouping: false }).format(1234567),
    );
  });
});

describe('figures that round to zero', () => {
  const zeroes: [string, string][] = [
    ['SYP', `${arSy(0, 0, 0)} ل.س`],
    ['USD', `$ ${arSy(0, 0, 0)}`],
    ['TRY', `${arSy(0, 0, 0)} ₺`],
    ['EUR', `${arSy(0, 0, 0)} ل.س`],
  ];
  const cases = zeroes.flatMap(([currency, zero]) =>
    [-0, -0.004, 0.004, -1e-12, 1e-12, 100.1 - 100.1 - 1e-12].map(
      (value) => [currency, value, zero] as const,
    ),
  );

  it.each(cases)('shows %s %d as %s, not below zero', (currency, value, zero) => {
    expect(formatMoney(value, currency)).toBe(zero);
    expect(showsNegative(value, currency)).toBe(false);
  });

  it.each([
    // Pounds and lira show no decimals, so less than half a unit is 0.
    [-0.4, 'SYP', `${arSy(0, 0, 0)} ل.س`, false],
    [-0.5, 'SYP', `${arSy(-1, 0, 0)} ل.س`, true],
    [-0.49, 'TRY', `${arSy(0, 0, 0)} ₺`, false],
    [-0.006, 'USD', `$ ${arSy(-0.01, 2, 2)}`, true],
    [-3, 'USD', `$ ${arSy(-3, 0, 0)}`, true],
    // Dollars that round to whole cents of zero show whole.
    [125.99999999999999, 'USD', `$ ${arSy(126, 0, 0)}`, false],
    [-1.999, 'USD', `$ ${arSy(-2, 0, 0)}`, true],
    [1.0049, 'USD', `$ ${arSy(1, 0, 0)}`, false],
  ])('shows %d %s as %s, below zero: %s', (value, currency, text, negative) => {
    expect(formatMoney(value, currency)).toBe(text);
    expect(showsNegative(value, currency)).toBe(negative);
  });
});

describe('numbers beside amounts', () => {
  it.each([
    [130, '١٣٠'],
    [2.8, '٢٫٨'],
    [13500.25, '١٣٥٠٠٫٢٥'],
    [1.23456789, '١٫٢٣٤٥٦٧٨٩'],
  ])('writes the rate %d with all its digits, ungrouped, as %s', (rate, text) => {
    expect(formatPlainRate(rate)).toBe(text);
  });

  it.each([
    [2_555_000 / 130, '١٩٬٦٥٣٫٨'],
    [0.05, '٠٫١'],
    [-0.04, '٠٫٠'],
    [12, '١٢٫٠'],
  ])('writes %d with one decimal as %s', (value, text) => {
    expect(formatDecimal(value, 1)).toBe(text);
  });
});

describe('roundToCents', () => {
  it.each([
    [45 * 2.8, 126],
    [0.1 + 0.2, 0.3],
    [2500.505, 2500.51],
    [-0.001, 0],
    [-0.005, 0],
    [1e-12, 0],
  ])('rounds %d to %d', (value, expected) => {
    expect(roundToCents(value)).toBe(expected);
  });
});

describe('formatRate', () => {
  it.each([
    [130, arSy(130, 0, 0)],
    [2.8, arSy(2.8, 0, 1)],
    [1.23456, arSy(1.2346, 4, 4)],
    [13500.5, arSy(13500.5, 1, 1)],
  ])('shows %s with up to four decimals and the pound sign', (value, number) => {
    expect(formatRate(value)).toBe(`${number} ل.س`);
  });
});

describe('roundToCurrency', () => {
  it('rounds to SYP 0, USD 2 and TRY 2 decimals', () => {
    expect(currencyDecimals).toStrictEqual({ SYP: 0, USD: 2, TRY: 2 });
  });

  it.each([
    [4642.857, 'TRY', 4642.86],
    [2.8, 'SYP', 3],
    [2.5, 'SYP', 3],
    [-2.5, 'SYP', -2],
    [0.125, 'USD', 0.13],
    [-0.125, 'USD', -0.12],
    [1.005, 'USD', 1],
    [100, 'USD', 100],
    [-0.4, 'SYP', 0],
    [-0.001, 'TRY', 0],
  ])('rounds %s %s to %s, halves going up', (value, currency, expected) => {
    expect(roundToCurrency(value, currency)).toBe(expected);
  });

  it('gives no number for a currency outside the table', () => {
    expect(roundToCurrency(10, 'EUR')).toBeNaN();
    expect(roundToCurrency(10, 'toString')).toBeNaN();
  });
});

describe('rateToSyp', () => {
  const tables: [string, ExchangeRate[] | undefined][] = [
    ['no table', undefined],
    ['no entry', [rate('SYP', 1)]],
    ['a rate of 0', [rate('USD', 0)]],
    ['a rate of 150 before another entry', [rate('USD', 150), rate('USD', 999)]],
  ];
  // One column per use, in the order of the tables above.
  const answers: [RateUse, number[]][] = [
    ['conversion', [130, 130, 0, 150]],
    ['display', [130, 130, 130, 150]],
    ['proposal', [1, 1, 0, 150]],
    ['record', [Number.NaN, Number.NaN, 0, 150]],
  ];
  it.each(
    answers.flatMap(([use, rates]) =>
      tables.map(([label, table], i) => [use, label, table, rates[i]] as const),
    ),
  )('for %s with %s gives %d', (use, _label, table, expected) => {
    expect(rateToSyp(table, 'USD', use)).toBe(expected);
  });
});

describe('convertCurrency', () => {
  it('falls back to the reference rates when the table is empty or absent', () => {
    expect(convertCurrency(100, 'USD', 'TRY', [])).toBe((100 * 130) / 2.8);
    expect(convertCurrency(100, 'USD', 'SYP', undefined)).toBe(13000);
  });

  it('uses the first table entry of each currency', () => {
    const rates = [rate('USD', 150), rate('USD', 999), rate('TRY', 3)];
    expect(convertCurrency(2, 'USD', 'TRY', rates)).toBe(100);
    expect(convertCurrency(300, 'SYP', 'USD', rates)).toBe(2);
  });

  it('falls back for an entry that has no rate', () => {
    const missing = { ...rate('USD', 1), rateToSYP: undefined } as unknown as ExchangeRate;
    expect(convertCurrency(1, 'USD', 'SYP', [missing])).toBe(130);
  });

  it('gives 0 for a target rate of 0 and uses a source rate of 0 unchanged', () => {
    expect(convertCurrency(100, 'USD', 'TRY', [rate('TRY', 0)])).toBe(0);
    expect(convertCurrency(100, 'USD', 'TRY', [rate('USD', 0)])).toBe(0);
  });

  it('returns the amount unchanged between equal currencies', () => {
    expect(convertCurrency(7.5, 'TRY', 'TRY', [rate('TRY', 0)])).toBe(7.5);
  });
});

describe('convertRounded', () => {
  const table = [rate('USD', 130), rate('TRY', 2.8)];
  it.each<[number, ExchangeRate['code'], ExchangeRate['code'], number]>([
    [10, 'USD', 'TRY', 464.29],
    [100, 'USD', 'SYP', 13000],
    [1000, 'SYP', 'USD', 7.69],
    [1.005, 'USD', 'USD', 1],
    [-100, 'USD', 'SYP', -13000],
  ])('%d %s in %s is %d', (amount, from, to, expected) => {
    expect(convertRounded(amount, from, to, table)).toBe(expected);
  });
});

describe('toBaseAmount', () => {
  it.each([
    ['pounds stay as they are', 500, 'SYP', 7, undefined, 500],
    ['a given rate above 0 is used', 10, 'USD', 150, [rate('USD', 140)], 1500],
    ['a rate of 0 takes the table rate', 10, 'USD', 0, [rate('USD', 140)], 1400],
    ['no rate and no table take the reference rate', 10, 'USD', undefined, undefined, 1300],
    ['a negative rate takes the reference rate', 10, 'TRY', -1, [], 28],
    ['a NaN rate takes the table rate', 10, 'TRY', Number.NaN, [rate('TRY', 3)], 30],
  ] as const)('%s', (_label, amount, currency, given, rates, expected) => {
    expect(toBaseAmount(amount, currency, given, rates)).toBe(expected);
  });
});

describe('plainNumber', () => {
  it.each([
    [130, '130'],
    [2.8, '2.8'],
    [-5, '-5'],
    [1e21, '1000000000000000000000'],
    [1.25e22, '12500000000000000000000'],
    [1.5e-7, '0.00000015'],
    [-2.5e-8, '-0.000000025'],
  ])('%d is written %s', (value, expected) => {
    expect(plainNumber(value)).toBe(expected);
  });
});
