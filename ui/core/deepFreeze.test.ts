import { describe, expect, it } from 'vitest';
import { deepFreeze } from './deepFreeze';

describe('deepFreeze', () => {
  it('freezes every object inside and returns the same value', () => {
    const value = { a: [{ b: 1 }], c: { d: { e: 'x' } } };
    expect(deepFreeze(value)).toBe(value);
    expect([value, value.a, value.a[0], value.c, value.c.d].every(Object.isFrozen)).toBe(true);
  });

  it('passes non-objects through', () => {
    expect([deepFreeze(1), deepFreeze('a'), deepFreeze(null), deepFreeze(undefined)]).toEqual([
      1,
      'a',
      null,
      undefined,
    ]);
  });

  it('leaves what an already frozen object holds alone', () => {
    const inner = { n: 1 };
    const outer = Object.freeze({ inner });
    deepFreeze({ outer });
    expect(Object.isFrozen(inner)).toBe(false);
  });
});
