// The household's files in the real program are its user's alone, whatever the umask: the data
// folder, Backups and cache 0700; the database with its -wal and -shm, an automatic backup and a
// channel cache file 0600. A document saved elsewhere (through the scripted save dialog,
// QELVO_TEST_DIALOG) keeps what the umask gives any new file. A data folder left wider by an
// earlier run is narrowed at start. Run under xvfb-run with QELVORA_BINARY, like
// desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  desktopTestFile,
  makePortableCopy,
  startProgram,
  stopProgram,
  whenHouseholdSettled,
} from './harness.mjs';

const { binary, roots } = desktopTestFile();
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;

const backupText = readFileSync(join(sourceDir, 'tests/fixtures/backup-valid.json'), 'utf8');

const modeOf = (path) => statSync(path).mode & 0o7777;
const octal = (mode) => '0' + mode.toString(8).padStart(3, '0');

const cases = [
  { umask: 0o022, earlier: null },
  // An earlier run (or the user) left the folders open to the group and to everyone.
  { umask: 0o002, earlier: { '': 0o775, Backups: 0o777, cache: 0o755 } },
];

for (const { umask, earlier } of cases) {
  test(`under umask ${umask.toString(8).padStart(3, '0')} the household's files are private`, async (t) => {
    const copy = makePortableCopy('modes', binary, roots);
    copy.env.QELVO_TEST_DIALOG = join(copy.root, 'answers');
    writeFileSync(copy.env.QELVO_TEST_DIALOG, `path ${join(copy.out, 'summary')}\n`);
    if (earlier) {
      for (const [name, mode] of Object.entries(earlier)) {
        mkdirSync(join(copy.data, name), { recursive: true });
        chmodSync(join(copy.data, name), mode);
      }
    }
    // The driver, and so the program it starts, inherits this process's umask.
    const previous = process.umask(umask);
    t.after(() => process.umask(previous));
    const running = await startProgram(copy);
    t.after(() => stopProgram(copy, running));
    const { session } = running;
    await whenHouseholdSettled(session);

    const backup = await session.invoke('save_auto_backup', { content: backupText });
    assert.equal(backup.ok, true, JSON.stringify(backup));
    const cached = await session.invoke('save_channel_cache', { name: 'news', json: '{}' });
    assert.deepEqual(cached, { ok: true, value: null });
    const saved = await session.invoke('save_document', {
      kind: 'csv',
      content: 'a,b\r\n',
      defaultName: 'summary.csv',
    });
    assert.deepEqual(saved, { ok: true, value: join(copy.out, 'summary.csv') });

    const modes = (paths) => Object.fromEntries(paths.map((p) => [p, octal(modeOf(p))]));
    const database = join(copy.data, 'qelvo.sqlite');
    assert.deepEqual(
      modes([
        copy.data,
        join(copy.data, 'Backups'),
        join(copy.data, 'cache'),
        database,
        database + '-wal',
        database + '-shm',
        backup.value,
        join(copy.data, 'cache', 'news.json'),
        saved.value,
      ]),
      {
        [copy.data]: '0700',
        [join(copy.data, 'Backups')]: '0700',
        [join(copy.data, 'cache')]: '0700',
        [database]: '0600',
        [database + '-wal']: '0600',
        [database + '-shm']: '0600',
        [backup.value]: '0600',
        [join(copy.data, 'cache', 'news.json')]: '0600',
        // A document keeps what the umask leaves of read and write for all.
        [saved.value]: octal(0o666 & ~umask),
      },
    );
  });
}
