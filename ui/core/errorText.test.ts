import { describe, expect, it } from 'vitest';
import { busyDatabaseMessage, errorText } from './errorText';

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['a host text unchanged', 'Backup lock is poisoned', 'Backup lock is poisoned'],
    ["a locked database in the family's words", 'database is locked', busyDatabaseMessage],
    ['a longer text as it is', 'database is locked!', 'database is locked!'],
    ['a name of the map itself as it is', 'constructor', 'constructor'],
    ['an error by its message', new TypeError('نوع الرابط غير مسموح.'), 'نوع الرابط غير مسموح.'],
    ['an error-like object by its message', { name: 'AbortError', message: 'aborted' }, 'aborted'],
    ['a number by its text', 42, '42'],
    ['null by its text', null, 'null'],
    ['an object without a prototype', Object.create(null), '[object Object]'],
  ])('gives %s', (_, error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});
