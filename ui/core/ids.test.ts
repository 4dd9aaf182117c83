import { describe, expect, it } from 'vitest';
import { makeId } from './ids';

describe('makeId', () => {
  it.each(['tx', 'rem', 'mem', 'wal', 'cat', 'rec', 'ann', 'debt', 'assoc'] as const)(
    'writes %s, a hyphen and a lower-case version-4 UUID',
    (prefix) => {
      expect(makeId(prefix)).toMatch(
        new RegExp(
          `^${prefix}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$`,
        ),
      );
    },
  );

  it('does not repeat itself', () => {
    const ids = new Set(Array.from({ length: 2000 }, () => makeId('tx')));
    expect(ids.size).toBe(2000);
  });
});
