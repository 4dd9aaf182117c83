// Starts that cannot go on as usual, in the real program: a legacy migration file that the store
// refuses. Run under xvfb-run with QELVORA_BINARY, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktopTestFile, makePortableCopy, whenFolderSettles, whenPage } from './harness.mjs';
import { Driver } from './webdriver.mjs';

const { binary, roots } = desktopTestFile();
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const { identifier } = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));

// Starts the copy and answers the text of the page's start-up error screen once it shows; the
// window is then closed and the program waited for.
async function startUpError(copy) {
  const driver = await Driver.start(copy.env);
  try {
    const session = await driver.session(copy.exe);
    await session.loaded();
    const shown = await whenPage(
      session,
      `document.querySelector('.init-error__message')?.textContent`,
    );
    await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
    await whenFolderSettles(copy.run, () => !readdirSync(copy.run).includes(`${identifier}.sock`));
    return shown;
  } finally {
    await driver.stop();
  }
}

// A legacy file that reads as a backup but that the store's own checks refuse (the engine's JSON
// functions end a text at an escaped NUL, so an item's id no longer matches its row): each start
// used to archive another copy of the whole file and show the engine's text, for ever.
test('a legacy file the store refuses is archived once and its failure recorded', async () => {
  const copy = makePortableCopy('legacy', binary, roots);
  const backup = readFileSync(join(sourceDir, 'tests/fixtures/backup-valid.json'), 'utf8');
  const legacy = backup.replace('"wal-syp"', '"wal\\u0000syp"');
  assert.notEqual(legacy, backup);
  mkdirSync(join(copy.data, 'legacy'), { recursive: true });
  writeFileSync(join(copy.data, 'legacy', 'tauri-migration.json'), legacy);

  const shown = [];
  for (let start = 0; start < 3; start += 1) shown.push(await startUpError(copy));
  const backups = join(copy.data, 'Backups');
  const copies = readdirSync(backups).filter((name) => name.startsWith('qelvo_migration_'));
  assert.equal(copies.length, 1, copies.join(', '));
  assert.equal(readFileSync(join(backups, copies[0]), 'utf8'), legacy);
  for (const text of shown) {
    assert.match(text, /LEGACY_MIGRATION_FAILED: CHECK constraint failed/);
    assert.match(text, /initialization is blocked for this database\.$/);
  }
  assert.equal(new Set(shown).size, 1, 'every start shows the same recorded failure');
  assert.equal(readFileSync(join(copy.data, 'legacy', 'tauri-migration.json'), 'utf8'), legacy);
});
