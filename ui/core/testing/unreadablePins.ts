// Stored PIN codes that nothing typed on the keypad can match, as restored backups, older data
// or other programs may hold them.
const salt = '00112233445566778899aabbccddeeff';
const hash = 'ab'.repeat(32);

export const unreadablePinCodes: readonly (readonly [label: string, code: string])[] = [
  ['three digits', '123'],
  ['seven digits', '1234567'],
  ['Arabic-Indic digits', '١٢٣٤'],
  ['digits with a space', '1234 '],
  ["another program's hash", '$2b$10$N9qo8uLOickgx2ZMRZoMyeIjZAgcfl7p92ldGxad68LJZdL17lhWy'],
  ['another algorithm', `pbkdf2-sha512$40000$${salt}$${hash}`],
  ['a hash above the iteration limit', `pbkdf2-sha256$1000001$${salt}$${hash}`],
  ['a hash in capitals', `pbkdf2-sha256$40000$${salt.toUpperCase()}$${hash.toUpperCase()}`],
  ['a cut-off hash', `pbkdf2-sha256$40000$${salt}$${hash.slice(0, 40)}`],
];
