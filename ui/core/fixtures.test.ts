import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { defaultSnapshot } from './defaults';

const fixtures = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures');

function fixtureText(name: string): string {
  return readFileSync(resolve(fixtures, name), 'utf8');
}

// The host's tests check these same files with its own validator.
describe('shared fixtures', () => {
  it('default-snapshot.json is exactly defaultSnapshot(), in key order', () => {
    expect(fixtureText('default-snapshot.json')).toBe(
      JSON.stringify(defaultSnapshot(), null, 2) + '\n',
    );
  });
});
