// The exit dialog and the lock screen in the real program: the window's close button opens the
// dialog, closing without a manual copy writes an automatic backup (the newest seven are kept) and
// ends the program; a household with a PIN starts on the lock screen. Run under xvfb-run with
// QELVORA_BINARY and QELVO_SEND_CLOSE_REQUEST, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  watch,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  afterNextPaint,
  clickButton,
  desktopTestFile,
  makePortableCopy,
  reloadWithHousehold,
  startProgram,
  stopProgram,
  whenFolderSettles,
  whenHouseholdSettled,
  whenPage,
} from './harness.mjs';

const { binary, artifacts, roots } = desktopTestFile();
const closeRequester = process.env.QELVO_SEND_CLOSE_REQUEST;
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const { identifier } = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));

if (!closeRequester) throw new Error('QELVO_SEND_CLOSE_REQUEST must name the close-request helper');

const backupName = /^qelvo_backup_(\d+)\.json$/;

function portableCopy() {
  const copy = makePortableCopy('exit', binary, roots);
  return { ...copy, backups: join(copy.data, 'Backups') };
}

async function runDirectly(exe, env, args = []) {
  const child = spawn(exe, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const [code] = await once(child, 'exit');
  return { code, stderr };
}

function automaticBackups(copy) {
  if (!existsSync(copy.backups)) return [];
  return readdirSync(copy.backups)
    .filter((name) => backupName.test(name))
    .sort();
}

async function storedSnapshot(session) {
  const answer = await session.invoke('load_snapshot', {});
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
}

/** The window's close button, then "إغلاق بدون نسخة يدوية"; resolves once the program is gone. */
async function closeWithoutManualCopy(copy, running, screenshotName) {
  const asked = await runDirectly(closeRequester, copy.env, [String(running.pid)]);
  assert.equal(asked.code, 0, asked.stderr);
  const title = await whenPage(
    running.session,
    `document.querySelector('[role="dialog"][aria-labelledby="exit-title"]') &&
     document.getElementById('exit-title').textContent`,
  );
  assert.equal(title, 'تأكيد إغلاق التطبيق');
  if (artifacts && screenshotName) {
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, screenshotName), await running.session.screenshot());
  }
  // The window may be gone before the driver hears back; only the ending counts.
  await clickButton(running.session, '.exit-dialog', 'إغلاق بدون نسخة يدوية').catch(() => {});
  await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
  await running.driver.stop();
}

test('closing through the exit dialog', async (t) => {
  const copy = portableCopy();
  let firstBackup = null;

  await t.test('the close button opens the dialog; closing writes one automatic backup', async () => {
    const running = await startProgram(copy);
    const stored = await storedSnapshot(running.session);
    const before = Date.now();
    await closeWithoutManualCopy(copy, running, 'exit-dialog.png');

    const names = automaticBackups(copy);
    assert.equal(names.length, 1, names.join(', '));
    const stamp = Number(backupName.exec(names[0])[1]);
    assert.ok(stamp >= before && stamp <= Date.now(), `stamp ${stamp}`);
    const backup = JSON.parse(readFileSync(join(copy.backups, names[0]), 'utf8'));
    assert.deepEqual(Object.keys(backup), [
      'app',
      'version',
      'developer',
      'exportedAt',
      'schemaVersion',
      'data',
    ]);
    assert.equal(backup.version, '1.2.0');
    assert.equal(backup.schemaVersion, 1);
    assert.deepEqual(backup.data, stored.data);
    firstBackup = join(copy.backups, names[0]);
  });

  await t.test('the backup is read by the host as a backup: it imports into a new copy', async () => {
    assert.ok(firstBackup, 'the first case wrote a backup');
    const fresh = portableCopy();
    mkdirSync(join(fresh.data, 'legacy'), { recursive: true });
    copyFileSync(firstBackup, join(fresh.data, 'legacy', 'tauri-migration.json'));
    const running = await startProgram(fresh);
    const imported = await storedSnapshot(running.session);
    const backup = JSON.parse(readFileSync(firstBackup, 'utf8'));
    assert.deepEqual(imported.data, backup.data);
    await closeWithoutManualCopy(fresh, running);
  });

  await t.test('after nine closings exactly the newest seven automatic backups remain', async () => {
    const written = [automaticBackups(copy)[0]];
    for (let run = 2; run <= 9; run += 1) {
      const running = await startProgram(copy);
      const known = new Set(automaticBackups(copy));
      await closeWithoutManualCopy(copy, running);
      const added = automaticBackups(copy).filter((name) => !known.has(name));
      assert.equal(added.length, 1, `run ${run}: ${added.join(', ')}`);
      written.push(added[0]);
      assert.equal(automaticBackups(copy).length, Math.min(run, 7), `after run ${run}`);
    }
    assert.deepEqual(automaticBackups(copy), written.slice(2).sort());
  });
});

// The household's database was lost (or emptied) while its automatic backups stayed in Backups:
// the program starts on a new, empty database, says where the backups are and how to restore
// one, and its exit does not push any of them out of the seven kept for a household still empty.
test('a new, empty database beside automatic backups', async (t) => {
  const copy = portableCopy();
  mkdirSync(copy.backups, { recursive: true });
  const backupText = readFileSync(join(sourceDir, 'tests/fixtures/backup-valid.json'), 'utf8');
  const earlier = Array.from({ length: 7 }, (_, i) => `qelvo_backup_${1788000000000 + i}.json`);
  for (const name of earlier) writeFileSync(join(copy.backups, name), backupText);

  await t.test('points to the restore in settings, and its exit keeps the seven backups', async () => {
    const running = await startProgram(copy);
    const notice = () =>
      whenPage(
        running.session,
        `document.querySelector('.restore-notice [role="status"]')?.textContent`,
      );
    const expected =
      'بدأ البرنامج بقاعدة بيانات جديدة فارغة، وفي مجلد النسخ الاحتياطية التلقائية نسخ من ' +
      `بياناتك السابقة: ${copy.backups}. لاستعادة إحداها افتح الإعدادات واختر «استعادة نسخة ملف JSON».`;
    assert.equal(await notice(), expected);
    // First-run setup done: the household still holds nothing of its own, the notice stays.
    await reloadWithHousehold(running.session, (data) => {
      data.familyProfile = { ...data.familyProfile, name: 'عائلة سليم', isConfigured: true };
    });
    assert.equal(await notice(), expected);
    assert.deepEqual(await running.session.invoke('get_data_paths', {}), {
      ok: true,
      value: {
        database: join(copy.data, 'qelvo.sqlite'),
        backups: copy.backups,
        cache: join(copy.data, 'cache'),
        newDatabaseWithBackups: true,
      },
    });
    if (artifacts) {
      await afterNextPaint(running.session);
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, 'restore-notice.png'), await running.session.screenshot());
    }
    await closeWithoutManualCopy(copy, running);
    assert.deepEqual(automaticBackups(copy), earlier);
  });

  await t.test('the next start, on the household it saved, says nothing of it', async () => {
    const running = await startProgram(copy);
    try {
      const paths = await running.session.invoke('get_data_paths', {});
      assert.equal(paths.ok, true);
      assert.equal('newDatabaseWithBackups' in paths.value, false);
    } finally {
      await stopProgram(copy, running);
    }
  });
});

// When the page does not take the close request (it is loading again, or it stopped listening),
// the window still does not go while a save runs: the close waits for the save's answer. Another
// connection holds the database's write lock meanwhile, so the save cannot end on its own.
test('a close that the page does not take waits for the running save', async (t) => {
  const copy = portableCopy();
  copy.env.QELVO_TEST_STARTUP_TRACE = '1';
  const running = await startProgram(copy);
  const { session, driver, pid } = running;
  t.after(() => driver.stop());
  await whenHouseholdSettled(session);
  const stored = await storedSnapshot(session);
  assert.deepEqual(await session.invoke('shell:event|unlisten', { event: 'close-requested' }), {
    ok: true,
    value: null,
  });

  const holder = spawn('sqlite3', [join(copy.data, 'qelvo.sqlite')], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  t.after(() => holder.kill());
  let said = '';
  holder.stdout.on('data', (chunk) => {
    said += chunk;
  });
  holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  await new Promise((resolve) => {
    const look = () => (said.includes('held') ? resolve() : holder.stdout.once('data', look));
    look();
  });

  // The earlier saves (the page's defaults) are in the trace already.
  const count = (event) => driver.log.split(`qelvo-trace ${event} `).length - 1;
  const received = count('save_snapshot-received');
  const answered = count('save_snapshot-answered');
  await session.run(
    `window.__QELVO_SHELL__.invoke('save_snapshot', arguments[0]).catch(() => {}); return true;`,
    { data: stored.data, expectedRevision: stored.revision },
  );
  await driver.output(() => count('save_snapshot-received') > received);
  const asked = await runDirectly(closeRequester, copy.env, [String(pid)]);
  assert.equal(asked.code, 0, asked.stderr);
  await driver.output(() => count('close-waits') === 1);
  // Still there, its page still running, while the save waits.
  assert.equal(await session.run('return document.querySelector(".app-layout") !== null;'), true);
  assert.equal(count('save_snapshot-answered'), answered);

  holder.stdin.end('ROLLBACK;\n');
  await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
  await driver.stop();
  // The save answered the page before the window went with it.
  assert.equal(count('save_snapshot-answered'), answered + 1);
  // The last connection to close (the holder's or the program's) checkpoints the log and holds
  // the database meanwhile: the read waits for that instead of failing as busy.
  const revision = spawnSync('sqlite3', [
    '-cmd',
    '.timeout 5000',
    join(copy.data, 'qelvo.sqlite'),
    'SELECT revision FROM meta;',
  ]);
  assert.equal(String(revision.stdout).trim(), String(stored.revision + 1), String(revision.stderr));
});

test('a household with a PIN starts on the lock screen', async () => {
  const copy = portableCopy();
  const running = await startProgram(copy);
  const { session } = running;
  try {
    // Older data kept the digits themselves; the program still accepts them. The tour would
    // open above the lock screen; this device has seen it already.
    await reloadWithHousehold(session, (data) => {
      data.familyProfile = { ...data.familyProfile, isConfigured: true };
      data.security = { ...data.security, isPinEnabled: true, pinCode: '2580' };
    });
    const heading = await whenPage(
      session,
      `document.querySelector('.lock-screen h2')?.textContent`,
    );
    assert.equal(heading, 'Qelvora مغلق');
    assert.equal(
      await session.run(
        `return document.querySelector('.app-header').closest('[inert]') !== null &&
                document.querySelector('.sidebar').closest('[inert]') !== null;`,
      ),
      true,
    );
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, 'lock-screen.png'), await session.screenshot());
    }

    for (const digit of '2580') {
      assert.equal(await clickButton(session, '.lock-screen__keypad', digit), true, digit);
    }
    await whenPage(
      session,
      `!document.querySelector('.lock-screen') && !document.querySelector('[inert]') &&
       !document.querySelector('.saving-status')`,
    );
    // The digits are replaced by their salted hash in the stored data.
    const after = await storedSnapshot(session);
    assert.equal(after.data.security.isPinEnabled, true);
    assert.match(after.data.security.pinCode, /^pbkdf2-sha256\$/);
  } finally {
    await stopProgram(copy, running);
  }
});
