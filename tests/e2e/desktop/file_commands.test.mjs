// The host's file commands in the real program: automatic backups written into the data folder's
// Backups folder with their rotation, the channel cache, and documents saved and backup files
// read through the scripted dialogs (QELVO_TEST_DIALOG). Run under xvfb-run with QELVORA_BINARY,
// like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { desktopTestFile, makePortableCopy } from './harness.mjs';
import { Driver } from './webdriver.mjs';

const { binary, roots } = desktopTestFile();
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;

const { identifier } = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));

// A portable copy in a fresh folder, with a dialog script beside it.
function portableCopy() {
  const copy = makePortableCopy('files', binary, roots);
  const answers = join(copy.root, 'answers');
  copy.env.QELVO_TEST_DIALOG = answers;
  return {
    ...copy,
    answers,
    log: answers + '.log',
    backups: join(copy.data, 'Backups'),
    cache: join(copy.data, 'cache'),
  };
}

// Starts the program through the driver; the program and the driver end with the test `t`.
async function start(t, copy) {
  const driver = await Driver.start(copy.env);
  t.after(() => driver.stop());
  const session = await driver.session(copy.exe);
  await session.loaded();
  const pid = Number(readFileSync(join(copy.run, `${identifier}.lock`), 'utf8').trim());
  t.after(() => process.kill(pid, 'SIGTERM'));
  return session;
}

const backupText = readFileSync(join(sourceDir, 'tests/fixtures/backup-valid.json'), 'utf8');

function shownDialogs(copy) {
  if (!existsSync(copy.log)) return [];
  return readFileSync(copy.log, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

test('automatic backups', async (t) => {
  const copy = portableCopy();
  const session = await start(t, copy);

  await t.test('a backup is written unchanged into Backups and older ones are rotated', async () => {
    for (const stamp of [1, 2, 3, 4, 5]) {
      writeFileSync(join(copy.backups, `qelvo_backup_${stamp}.json`), 'old');
    }
    const content = ' ' + backupText + '\r\n';
    const before = Date.now();
    const answer = await session.invoke('save_auto_backup', { content, keep: 3 });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const name = answer.value.slice(copy.backups.length + 1);
    assert.equal(answer.value, join(copy.backups, name));
    const stamp = Number(/^qelvo_backup_(\d+)\.json$/.exec(name)[1]);
    assert.ok(stamp >= before && stamp <= Date.now(), `stamp ${stamp}`);
    assert.equal(readFileSync(answer.value, 'utf8'), content);
    assert.deepEqual(readdirSync(copy.backups).sort(), [
      name,
      'qelvo_backup_4.json',
      'qelvo_backup_5.json',
    ]);
  });

  await t.test('a text that is no backup is refused and nothing changes', async () => {
    const names = readdirSync(copy.backups).sort();
    const answer = await session.invoke('save_auto_backup', { content: '{}' });
    assert.deepEqual(answer, {
      ok: false,
      error: 'INVALID_BACKUP: schemaVersion must be the number 1',
      type: 'string',
    });
    assert.deepEqual(readdirSync(copy.backups).sort(), names);
  });
});

test('channel cache', async (t) => {
  const copy = portableCopy();
  const session = await start(t, copy);

  const text = ' {"items" : [1.50, "عربي"]}\r\n';
  assert.deepEqual(await session.invoke('load_channel_cache', { name: 'products' }), {
    ok: true,
    value: null,
  });
  assert.deepEqual(await session.invoke('save_channel_cache', { name: 'products', json: text }), {
    ok: true,
    value: null,
  });
  assert.equal(readFileSync(join(copy.cache, 'products.json'), 'utf8'), text);
  assert.deepEqual(await session.invoke('load_channel_cache', { name: 'products' }), {
    ok: true,
    value: text,
  });
  assert.deepEqual(await session.invoke('save_channel_cache', { name: 'Products', json: '{}' }), {
    ok: false,
    error: 'Unknown cache channel',
    type: 'string',
  });
  assert.deepEqual(await session.invoke('save_channel_cache', { name: 'news', json: '{} x' }), {
    ok: false,
    error: 'trailing characters at line 1 column 4',
    type: 'string',
  });
  assert.equal(existsSync(join(copy.cache, 'news.json')), false);
});

test('documents and backup files through the scripted dialogs', async (t) => {
  const copy = portableCopy();
  const picked = join(copy.out, 'picked.json');
  writeFileSync(picked, '\uFEFF' + backupText);
  writeFileSync(
    copy.answers,
    [`path ${join(copy.out, 'summary')}`, 'cancel', `path ${picked}`, 'drop'].join('\n') + '\n',
  );
  const session = await start(t, copy);

  const csv = 'التاريخ,المبلغ\r\n2026-09-10,1.50\r\n';
  assert.deepEqual(
    await session.invoke('save_document', {
      kind: 'csv',
      content: csv,
      defaultName: 'statement.txt',
    }),
    { ok: true, value: join(copy.out, 'summary.csv') },
  );
  assert.equal(readFileSync(join(copy.out, 'summary.csv'), 'utf8'), csv);

  // Refused before any dialog: the log keeps its one line.
  assert.deepEqual(
    await session.invoke('save_document', { kind: 'JSON', content: '{}', defaultName: 'b' }),
    { ok: false, error: 'kind must be json or csv', type: 'string' },
  );
  assert.equal(shownDialogs(copy).length, 1);

  assert.deepEqual(await session.invoke('read_backup', {}), { ok: true, value: null });
  assert.deepEqual(await session.invoke('read_backup', {}), {
    ok: true,
    value: { name: 'picked.json', contents: '\uFEFF' + backupText },
  });
  assert.deepEqual(await session.invoke('read_backup', {}), {
    ok: false,
    error: 'channel closed',
    type: 'string',
  });
  assert.deepEqual(
    shownDialogs(copy).map((shown) => [shown.dialog, shown.suggestedName, shown.filter]),
    [
      ['save', 'statement.csv', { name: 'CSV', extensions: ['csv'] }],
      ['open', undefined, { name: 'JSON', extensions: ['json'] }],
      ['open', undefined, { name: 'JSON', extensions: ['json'] }],
      ['open', undefined, { name: 'JSON', extensions: ['json'] }],
    ],
  );
});
