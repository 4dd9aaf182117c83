import { describe, expect, it } from 'vitest';
import { decimalOrZero, wholeNumberOr } from './numberText';

describe('decimalOrZero', () => {
  it.each([
    ['12.5', 12.5],
    ['-3', -3],
    ['', 0],
    ['  ', 0],
    ['12abc', 0],
    ['Infinity', 0],
  ])('reads %j as %d', (text, value) => {
    expect(decimalOrZero(text)).toBe(value);
  });
});

describe('wholeNumberOr', () => {
  it.each([
    ['12', 12],
    ['3.99', 3],
    ['-2.5', -2],
    ['', 5],
    ['0.4', 5],
  ])('reads %j as %d', (text, value) => {
    expect(wholeNumberOr(text, 5)).toBe(value);
  });
});
