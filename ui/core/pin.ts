// The PIN is kept only as a salted, deliberately slow hash. The lock screen checks at every key
// press and must answer at once, so the derivation is synchronous; its cost comes from the
// iteration count instead. The stored text names its algorithm, count and salt, so a later change
// of the count still reads the hashes written before it.
import { pbkdf2 } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, hexToBytes, randomBytes } from '@noble/hashes/utils.js';

const scheme = 'pbkdf2-sha256';
/** About 50 ms per derivation in the web view on the machine it was tuned on. */
export const pinHashIterations = 40_000;
// A stored text asking for more than this is refused instead of freezing the lock screen.
const maxIterations = 1_000_000;
const saltBytes = 16;
const hashBytes = 32;

const storedPattern = /^pbkdf2-sha256\$([1-9][0-9]{0,6})\$([0-9a-f]{32})\$([0-9a-f]{64})$/;

/** True for exactly 4, 5 or 6 ASCII digits: the PIN as typed, or as older data stored it. */
export function isPlainPin(text: unknown): text is string {
  return typeof text === 'string' && /^[0-9]{4,6}$/.test(text);
}

function derive(digits: string, salt: Uint8Array, iterations: number): Uint8Array {
  return pbkdf2(sha256, digits, salt, { c: iterations, dkLen: hashBytes });
}

/** The stored form of a PIN: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". */
export function hashPin(digits: string, iterations: number = pinHashIterations): string {
  const salt = randomBytes(saltBytes);
  const hash = derive(digits, salt, iterations);
  return `${scheme}$${iterations}$${bytesToHex(salt)}$${bytesToHex(hash)}`;
}

/** Compares without stopping at the first difference, so timing tells nothing about the hash. */
function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i += 1) difference |= a[i] ^ b[i];
  return difference === 0;
}

/** The parts of a stored hash this program reads; null for any other text. */
function readHash(stored: string): { iterations: number; salt: string; hash: string } | null {
  const parts = storedPattern.exec(stored);
  if (parts === null) return null;
  const iterations = Number(parts[1]);
  if (iterations > maxIterations) return null;
  return { iterations, salt: parts[2], hash: parts[3] };
}

/**
 * True when some typed digits could match the stored value: plain digits from older data, or a
 * hash in the form this program writes, within the iteration limit.
 */
export function isReadablePin(stored: unknown): boolean {
  return typeof stored === 'string' && (isPlainPin(stored) || readHash(stored) !== null);
}

/**
 * What the stored security settings mean for the lock: "none" when no PIN is enabled or the code
 * is empty, "pin" for a PIN that can be typed, and "unreadable" for an enabled code that nothing
 * typed can ever match (a PIN of the wrong length, another program's hash), which must not shut
 * the family out.
 */
export function storedPinState(security: unknown): 'none' | 'pin' | 'unreadable' {
  if (typeof security !== 'object' || security === null) return 'none';
  const { isPinEnabled, pinCode } = security as { isPinEnabled?: unknown; pinCode?: unknown };
  if (isPinEnabled !== true || pinCode === '') return 'none';
  return isReadablePin(pinCode) ? 'pin' : 'unreadable';
}

/**
 * The settings as they are stored when they come from a backup or older data: a code that nothing
 * can match becomes no PIN at all. Anything else is given back as it is.
 */
export function withoutUnreadablePin<T>(security: T): T {
  if (typeof security !== 'object' || security === null) return security;
  const { pinCode } = security as { pinCode?: unknown };
  if (typeof pinCode !== 'string' || pinCode === '' || isReadablePin(pinCode)) return security;
  return { ...security, isPinEnabled: false, pinCode: '' };
}

/**
 * True when the typed digits are the PIN of the stored value: equal texts for plain digits from
 * older data, otherwise the same hash with the stored salt and count. An empty or unreadable
 * stored value matches nothing.
 */
export function pinMatches(digits: string, stored: unknown): boolean {
  if (typeof digits !== 'string' || typeof stored !== 'string') return false;
  if (isPlainPin(stored)) return digits === stored;
  const parts = readHash(stored);
  if (parts === null) return false;
  const hash = derive(digits, hexToBytes(parts.salt), parts.iterations);
  return sameBytes(hash, hexToBytes(parts.hash));
}

/** A PIN has at most this many digits; the keypad takes no more. */
export const maxTypedDigits = 6;

export type TypedDigitsVerdict = 'typing' | 'unlock' | 'wrong';

/**
 * What the digits typed so far mean against the stored PIN. A plain PIN from older data has a
 * known length, so it is decided exactly there. A hash hides the length: every length a PIN may
 * have is tried, and only the longest decides a wrong entry.
 */
export function judgeTypedDigits(typed: string, stored: string): TypedDigitsVerdict {
  if (isPlainPin(stored)) {
    if (typed.length < stored.length) return 'typing';
    if (typed.length > stored.length) return 'wrong';
    return pinMatches(typed, stored) ? 'unlock' : 'wrong';
  }
  if (typed.length >= 4 && pinMatches(typed, stored)) return 'unlock';
  return typed.length >= maxTypedDigits ? 'wrong' : 'typing';
}
