import { describe, expect, it } from 'vitest';
import { deepFreeze, freezePlainData } from './deepFreeze';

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

describe('freezePlainData', () => {
  it('freezes every object of parsed data, already frozen ones and what they hold included', () => {
    const value = JSON.parse('{"a":[{"b":1,"c":[2,{"d":null}]}],"e":{"f":{"g":"x"}},"h":[]}');
    const inner = { n: 1 };
    value.e.frozen = Object.freeze({ inner });
    expect(freezePlainData(value)).toBe(value);
    const all = [value, value.a, value.a[0], value.a[0].c, value.a[0].c[1], value.e, value.e.f];
    expect([...all, value.h, value.e.frozen, inner].every(Object.isFrozen)).toBe(true);
    expect(() => {
      'use strict';
      value.a[0].b = 2;
    }).toThrow(TypeError);
    expect(value.a[0].b).toBe(1);
  });

  it('passes non-objects through', () => {
    expect([freezePlainData(1), freezePlainData('a'), freezePlainData(null)]).toEqual([
      1,
      'a',
      null,
    ]);
  });
});
