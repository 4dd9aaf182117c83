import { pbkdf2Sync } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import {
  hashPin,
  isPlainPin,
  isReadablePin,
  judgeTypedDigits,
  pinHashIterations,
  pinMatches,
  storedPinState,
  withoutUnreadablePin,
} from './pin';
import { unreadablePinCodes } from './testing/unreadablePins';

const storedForm = /^pbkdf2-sha256\$(\d+)\$([0-9a-f]{32})\$([0-9a-f]{64})$/;

/** The stored text of a PIN, derived by Node's own PBKDF2 as an independent reference. */
function referenceHash(digits: string, saltHex: string, iterations: number): string {
  const hash = pbkdf2Sync(digits, Buffer.from(saltHex, 'hex'), iterations, 32, 'sha256');
  return `pbkdf2-sha256$${iterations}$${saltHex}$${hash.toString('hex')}`;
}

describe('isPlainPin', () => {
  it.each<[unknown, boolean]>([
    ['1234', true],
    ['12345', true],
    ['000000', true],
    ['123', false],
    ['1234567', false],
    ['12a4', false],
    ['١٢٣٤', false],
    ['1234\n', false],
    [' 1234', false],
    ['', false],
    [1234, false],
    [null, false],
  ])('%j gives %s', (text, expected) => {
    expect(isPlainPin(text)).toBe(expected);
  });
});

describe('hashPin', () => {
  it('writes PBKDF2-HMAC-SHA-256 with its count and a 16-byte salt, never digits', () => {
    const stored = hashPin('4821');
    const parts = storedForm.exec(stored);
    expect(parts).not.toBeNull();
    const [, iterations, salt] = parts!;
    expect(Number(iterations)).toBe(pinHashIterations);
    expect(isPlainPin(stored)).toBe(false);
    expect(stored).toBe(referenceHash('4821', salt, pinHashIterations));
  });

  it('takes a new salt every time', () => {
    const first = hashPin('4821', 10);
    const second = hashPin('4821', 10);
    expect(first).not.toBe(second);
    expect(storedForm.exec(first)![2]).not.toBe(storedForm.exec(second)![2]);
  });
});

describe('pinMatches', () => {
  const salt = '00112233445566778899aabbccddeeff';
  const stored = referenceHash('123456', salt, 1000);
  const tampered = stored.slice(0, -1) + (stored.endsWith('0') ? '1' : '0');

  it.each<[string, string, unknown, boolean]>([
    ['the right digits against a hash', '123456', stored, true],
    ['other digits against a hash', '123457', stored, false],
    ['a prefix of the digits', '12345', stored, false],
    ['plain digits from older data', '1234', '1234', true],
    ['other plain digits', '1235', '1234', false],
    ['an empty stored value', '', '', false],
    ['digits against an empty stored value', '1234', '', false],
    ['a text that is no stored form', '1234', 'sha256$1234', false],
    ['a hash with one changed digit', '123456', tampered, false],
    ['another algorithm name', '123456', stored.replace('pbkdf2-sha256', 'pbkdf2-sha1'), false],
    ['a zero count', '123456', stored.replace('$1000$', '$0$'), false],
    ['a stored value that is not a text', '1234', 1234, false],
  ])('%s', (_, digits, storedValue, expected) => {
    expect(pinMatches(digits, storedValue)).toBe(expected);
  });

  it('refuses a count beyond a million rather than hold the lock screen for seconds', () => {
    expect(pinMatches('1', referenceHash('1', salt, 1_000_000))).toBe(true);
    expect(pinMatches('1', referenceHash('1', salt, 1_000_001))).toBe(false);
    // Three derivations of a million rounds: seconds of work, more on a loaded machine.
  }, 120_000);

  it('reads the count recorded in the text, not the current one', () => {
    expect(pinMatches('0042', hashPin('0042', 2000))).toBe(true);
    expect(pinMatches('0042', hashPin('0042'))).toBe(true);
  });
});

describe('stored codes that nothing can match', () => {
  const security = (isPinEnabled: boolean, pinCode: string) => ({
    isPinEnabled,
    pinCode,
    hideAmountsOnHome: true,
  });

  it.each(unreadablePinCodes)('%s: unreadable, never matched, and stored as no PIN', (_, code) => {
    expect(isReadablePin(code)).toBe(false);
    expect(pinMatches('1234', code)).toBe(false);
    expect(storedPinState(security(true, code))).toBe('unreadable');
    expect(storedPinState(security(false, code))).toBe('none');
    expect(withoutUnreadablePin(security(true, code))).toStrictEqual(security(false, ''));
    expect(withoutUnreadablePin(security(false, code))).toStrictEqual(security(false, ''));
  });

  it.each<[string, string, boolean, string]>([
    ['plain digits', '0420', true, 'pin'],
    ['a hash of this program', hashPin('0420', 10), true, 'pin'],
    [
      'a hash at the iteration limit',
      `pbkdf2-sha256$1000000$${'0'.repeat(32)}$${'0'.repeat(64)}`,
      true,
      'pin',
    ],
    ['an empty code', '', true, 'none'],
    ['a code with the PIN off', '0420', false, 'none'],
  ])('%s: left as it is', (_, code, enabled, state) => {
    expect(storedPinState(security(enabled, code))).toBe(state);
    const settings = security(enabled, code);
    expect(withoutUnreadablePin(settings)).toBe(settings);
  });
});

describe('judgeTypedDigits', () => {
  // A low count keeps the table quick; the count is read from the stored text.
  const hashOf12345 = hashPin('12345', 2);

  it.each<[string, string, string, ReturnType<typeof judgeTypedDigits>]>([
    ['a plain PIN: shorter is still typing', '123', '1234', 'typing'],
    ['a plain PIN: its length decides', '1234', '1234', 'unlock'],
    ['a plain PIN: wrong at its length', '1243', '1234', 'wrong'],
    ['a plain PIN: longer is wrong at once', '12345', '1234', 'wrong'],
    ['a plain 6-digit PIN: still typing at 5', '12345', '123456', 'typing'],
    ['a hash: 4 digits that do not match go on', '1234', hashOf12345, 'typing'],
    ['a hash: the fifth digit unlocks', '12345', hashOf12345, 'unlock'],
    ['a hash: 6 digits without a match are wrong', '123456', hashOf12345, 'wrong'],
    ['an unreadable value: typing up to 5 digits', '1234', 'not a hash', 'typing'],
    ['an unreadable value never unlocks', '123456', 'not a hash', 'wrong'],
  ])('%s', (_, typed, stored, verdict) => {
    expect(judgeTypedDigits(typed, stored)).toBe(verdict);
  });
});
