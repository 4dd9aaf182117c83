// Whole percents as the views show them, and the width a bar may draw.
import { formatWholeNumber } from './money';

/** A finite number as the exact decimal it is written as: digits × 10^exponent. */
interface ExactDecimal {
  digits: bigint;
  exponent: number;
}

const numberText = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/;

// The shortest text that reads back as the number is the decimal the family typed or the
// operations stored (1.005, 1306500); its exact value, not the nearest binary fraction, is what
// a half is judged on.
function exactDecimal(value: number): ExactDecimal {
  const match = numberText.exec(String(value));
  if (!match) throw new Error(`Not a finite number: ${String(value)}`);
  const [, sign, whole, fraction = '', exponent = '0'] = match;
  const digits = BigInt(`${sign}${whole}${fraction}`);
  return { digits, exponent: Number(exponent) - fraction.length };
}

function scaled(value: ExactDecimal, exponent: number): bigint {
  return value.digits * 10n ** BigInt(value.exponent - exponent);
}

/** ⌊n ÷ d⌋ for d > 0. */
function floorDivide(n: bigint, d: bigint): bigint {
  const quotient = n / d;
  return n % d !== 0n && n < 0n ? quotient - 1n : quotient;
}

/**
 * A part of a whole in whole percent, halves going up (toward plus infinity, so 100.5 gives 101
 * and -0.5 gives 0); a whole of 0 counts as 1. Computed exactly on the decimals the numbers are
 * written as: dividing first in binary turns 1,005 of 1,000 into 100.49999999999999.
 */
export function wholePercent(part: number, whole: number): number {
  const divisor = whole === 0 ? 1 : whole;
  if (!Number.isFinite(part) || !Number.isFinite(divisor)) {
    return Math.floor((part / divisor) * 100 + 0.5);
  }
  const p = exactDecimal(part);
  const w = exactDecimal(divisor);
  const exponent = Math.min(p.exponent, w.exponent);
  const partDigits = scaled(p, exponent);
  const wholeDigits = scaled(w, exponent);
  // ⌊100·p/w + 1/2⌋ = ⌊(200·p + w) / (2·w)⌋, with the divisor made positive.
  const sign = wholeDigits < 0n ? -1n : 1n;
  const percent = floorDivide(sign * (200n * partDigits + wholeDigits), sign * 2n * wholeDigits);
  return Number(percent);
}

/** A whole percent as the views write it: its number in "ar-SY" digits and "%" ("٢٩%"). */
export function formatPercent(percent: number): string {
  return `${formatWholeNumber(percent)}%`;
}

/**
 * The width of a bar for a percent: 0 to 100. Stored amounts and counts are not limited, so a
 * percent can lie outside; a bar never draws past its track nor a negative width.
 */
export function barWidth(percent: number): number {
  return Number.isNaN(percent) ? 0 : Math.max(0, Math.min(100, percent));
}
