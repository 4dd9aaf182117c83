// Ids made at run time: a type prefix, a hyphen and a random version-4 UUID.

/** Recurring expenses and receivables share "rec". */
export type IdPrefix = 'tx' | 'rem' | 'mem' | 'wal' | 'cat' | 'rec' | 'ann' | 'debt' | 'assoc';

export function makeId(prefix: IdPrefix): string {
  // randomUUID draws from the platform's cryptographic generator and writes lower-case hex.
  return `${prefix}-${globalThis.crypto.randomUUID()}`;
}
