// Starts that cannot go on as usual, in the real program: a legacy migration file that the store
// refuses, and a database that another program holds locked (during the start and during a save).
// Run under xvfb-run with QELVORA_BINARY, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import {
  desktopTestFile,
  makePortableCopy,
  reloadWithHousehold,
  startProgram,
  stopProgram,
  whenFolderSettles,
  whenHouseholdSettled,
  whenPage,
} from './harness.mjs';
import { Driver } from './webdriver.mjs';

const { binary, artifacts, roots } = desktopTestFile();
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const settings = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));
const { identifier } = settings;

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

// How long another program holds the database in the tests below: several times the engine's
// own wait of 5 s, so that only waiting beyond it gets through.
const heldFor = 30_000;

// Another program (the sqlite3 shell) takes the write lock of `file` and keeps it until
// `release()`.
async function holdDatabase(file) {
  const holder = spawn('sqlite3', [file], { stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  holder.stdout.on('data', (chunk) => {
    output += chunk;
  });
  holder.stderr.on('data', (chunk) => {
    output += chunk;
  });
  holder.stdin.write(
    ".timeout 10000\nBEGIN EXCLUSIVE;\nUPDATE meta SET revision=revision;\nSELECT 'held';\n",
  );
  await new Promise((resolve, reject) => {
    const ended = () => reject(new Error(`sqlite3 ended: ${output}`));
    holder.on('exit', ended);
    holder.stdout.on('data', () => {
      if (!output.includes('held')) return;
      holder.off('exit', ended);
      resolve();
    });
  });
  return {
    async release() {
      holder.stdin.end('COMMIT;\n');
      const [code] = await once(holder, 'exit');
      assert.equal(code, 0, output);
      assert.doesNotMatch(output, /Error/);
    },
  };
}

function storedName(file) {
  const read = spawnSync('sqlite3', [
    file,
    "SELECT json_extract(payload,'$.name') FROM settings WHERE name='familyProfile'",
  ]);
  assert.equal(read.status, 0, String(read.stderr));
  return String(read.stdout).trim();
}

test('a database another program holds is waited for, at the start and during a save', async (t) => {
  const copy = makePortableCopy('busy', binary, roots);
  const database = join(copy.data, 'qelvo.sqlite');
  {
    const running = await startProgram(copy);
    await reloadWithHousehold(running.session, (data) => {
      data.familyProfile = { ...data.familyProfile, name: 'عائلة سليم', isConfigured: true };
    });
    await whenHouseholdSettled(running.session);
    await stopProgram(copy, running);
  }
  assert.equal(storedName(database), 'عائلة سليم');

  await t.test('the start waits, says so, and goes on once the lock is gone', async () => {
    const script = join(copy.root, 'wait-dialog');
    writeFileSync(script, 'Escape\n');
    const held = await holdDatabase(database);
    const child = spawn(copy.exe, [], {
      env: { ...copy.env, QELVO_TEST_ERROR_DIALOG: script, QELVO_TEST_STARTUP_TRACE: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    const exited = once(child, 'exit');
    try {
      await whenFolderSettles(
        copy.root,
        () => existsSync(script + '.log') && readFileSync(script + '.log', 'utf8').includes('\n'),
        heldFor,
      );
      await delay(heldFor);
      assert.doesNotMatch(stderr, /qelvo-trace window-shown/, 'no window while the file is held');
      await held.release();
      await new Promise((resolve, reject) => {
        const check = () => {
          if (stderr.includes('qelvo-trace load_snapshot-answered')) resolve();
        };
        child.stderr.on('data', check);
        exited.then(() => reject(new Error(`ended: ${stderr}`)));
        check();
      });
    } finally {
      child.kill('SIGTERM');
      await exited;
    }
    const lines = stderr.split('\n').filter((line) => line && !line.startsWith('qelvo-trace '));
    assert.deepEqual(lines, []);
    const dialogs = readFileSync(script + '.log', 'utf8')
      .split('\n')
      .filter(Boolean)
      .map(JSON.parse);
    assert.deepEqual(dialogs, [
      {
        title: settings.productNameAr,
        heading: 'ينتظر البرنامج قاعدة بيانات الأسرة',
        details:
          `\u200f\u2066database is locked\u2069\n\nمجلد البيانات: \u2066${copy.data}\u2069\n\n` +
          'يستخدم برنامج آخر الملف qelvo.sqlite الآن ويمنع الكتابة فيه. سيتابع البرنامج البدء وحده ' +
          'حين يتركه ذلك البرنامج. الملف سليم ولم يُغيَّر.',
      },
    ]);
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, 'database-wait-dialog.png'), readFileSync(script + '.png'));
    }
    assert.equal(storedName(database), 'عائلة سليم');
  });

  await t.test('a save waits for the lock and then stores the change', async () => {
    const running = await startProgram(copy);
    try {
      await whenHouseholdSettled(running.session);
      const stored = await running.session.invoke('load_snapshot', {});
      assert.equal(stored.ok, true, JSON.stringify(stored));
      const data = stored.value.data;
      data.familyProfile = { ...data.familyProfile, name: 'عائلة الانتظار' };
      const held = await holdDatabase(database);
      await running.session.run(
        `window.__heldSave = window.__QELVO_SHELL__.invoke('save_snapshot', arguments[0]).then(
           (value) => ({ ok: true, value }),
           (error) => ({ ok: false, error }));
         return true;`,
        { data, expectedRevision: stored.value.revision },
      );
      await delay(heldFor);
      await held.release();
      const saved = await running.session.runAsync('window.__heldSave.then(arguments[0]);');
      assert.deepEqual(saved, { ok: true, value: stored.value.revision + 1 });
      const loaded = await running.session.invoke('load_snapshot', {});
      assert.equal(loaded.value.data.familyProfile.name, 'عائلة الانتظار');
      assert.equal(
        await running.session.run(
          `return document.querySelector('.action-alert')?.textContent ?? null;`,
        ),
        null,
      );
    } finally {
      await stopProgram(copy, running);
    }
    assert.equal(storedName(database), 'عائلة الانتظار');
  });
});
