import { describe, expect, it } from 'vitest';
import { barWidth, formatPercent, wholePercent } from './percent';

/** The exact reference: (a / 10^s) of (b / 10^t) in whole percent, halves up, for b > 0. */
function referencePercent(a: bigint, s: number, b: bigint, t: number): number {
  const numerator = 200n * a * 10n ** BigInt(t) + b * 10n ** BigInt(s);
  const denominator = 2n * b * 10n ** BigInt(s);
  const quotient = numerator / denominator;
  return Number(numerator % denominator !== 0n && numerator < 0n ? quotient - 1n : quotient);
}

function decimal(digits: bigint, scale: number): number {
  return Number(`${digits}e-${scale}`);
}

// A small deterministic generator, so that a failing pair can be replayed.
function generator(seed: number): (below: number) => number {
  let state = seed >>> 0;
  return (below) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return Math.floor((state / 2 ** 32) * below);
  };
}

describe('whole percents', () => {
  it.each([
    // Halves that dividing first in binary rounds down.
    [1005, 1000, 101],
    [57, 200, 29],
    [23, 40, 58],
    [1_306_500, 1_300_000, 101],
    [1.005, 1, 101],
    [0.125, 1, 13],
    [1, 8, 13],
    // Halves go toward plus infinity, also below zero.
    [-0.5, 100, 0],
    [-1.5, 100, -1],
    [1, -8, -12],
    [-3, 10, -30],
    // Ordinary roundings.
    [1, 3, 33],
    [2, 3, 67],
    [950_000, 1_000_000, 95],
    [1_000_001, 1_000_000, 100],
    [1_010_000, 1_000_000, 101],
    [1, 200, 1],
    [0.3, 0.1, 300],
    [1e-7, 1e-9, 10_000],
    // A whole of 0 counts as 1.
    [1, 0, 100],
    [0, 0, 0],
    [-0, 5, 0],
  ])('gives %d of %d as %d percent', (part, whole, percent) => {
    expect(wholePercent(part, whole)).toBe(percent);
  });

  it.each([
    [Number.NaN, 10, Number.NaN],
    [5, Number.NaN, Number.NaN],
    [Number.POSITIVE_INFINITY, 10, Number.POSITIVE_INFINITY],
    [5, Number.POSITIVE_INFINITY, 0],
  ])('passes %d of %d through as %d', (part, whole, percent) => {
    expect(wholePercent(part, whole)).toBe(percent);
  });

  it('agrees with the exact fraction on ten thousand random pairs, half of them exact halves', () => {
    const next = generator(43);
    const wrong: string[] = [];
    for (let i = 0; i < 10_000; i += 1) {
      const b = BigInt(1 + next(10_000_000));
      const t = next(3);
      let a: bigint;
      let s: number;
      if (i % 2 === 0) {
        // part = whole × (2k + 1) / 200: a percent of exactly k + ½.
        const k = BigInt(next(300) - 50);
        a = b * (2n * k + 1n) * 5n;
        s = t + 3;
      } else {
        a = BigInt(next(2_000_000_000) - 200_000_000);
        s = next(4);
      }
      const part = decimal(a, s);
      const whole = decimal(b, t);
      const expected = referencePercent(a, s, b, t);
      if (wholePercent(part, whole) !== expected) wrong.push(`${part} of ${whole}: ${expected}`);
    }
    expect(wrong).toEqual([]);
  });
});

describe('formatPercent', () => {
  it.each([
    [29, '٢٩%'],
    [1005, '١٬٠٠٥%'],
    [-20, '\u061c-٢٠%'],
    [-0, '٠%'],
  ])('writes %d as %s', (percent, text) => {
    expect(formatPercent(percent)).toBe(text);
  });
});

describe('bars', () => {
  it.each([
    [-30, 0],
    [55, 55],
    [101, 100],
    [Number.NaN, 0],
  ])('draws %d percent %d wide', (percent, width) => {
    expect(barWidth(percent)).toBe(width);
  });
});
