// The settings dialog's backups and replacements in the real program: a backup file saved through
// the scripted save dialog (QELVO_TEST_DIALOG) and restored through the scripted open dialog, a
// restore the host refuses at the save, and a reset. The stored data is read back through
// load_snapshot. Run under xvfb-run with QELVORA_BINARY, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  afterNextPaint,
  clickButton,
  desktopTestFile,
  makePortableCopy,
  reloadWithHousehold,
  startProgram,
  stopProgram,
  typeInto,
  whenPage,
} from './harness.mjs';

const { binary, artifacts, roots } = desktopTestFile();

const settings = '.settings-dialog';
const layer = '[role="alertdialog"][aria-labelledby="replace-title"]';

async function stored(session) {
  const answer = await session.invoke('load_snapshot', {});
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
}

// The dialog's message once it reads `text` (the message box shows every message of the dialog).
function messageShown(session, text) {
  return whenPage(
    session,
    `document.querySelector('${settings} .status-line')?.textContent === ${JSON.stringify(text)}`,
  );
}

// The replacement layer's failure line, once it shows.
function layerAlert(session) {
  return whenPage(session, `document.querySelector('${layer} [role="alert"]')?.textContent`);
}

async function click(session, scope, label) {
  assert.equal(await clickButton(session, scope, label), true, `no enabled button ${label}`);
}

// Opens a replacement's layer to its second step and types its word.
async function confirmStep(session, word) {
  await whenPage(session, `document.querySelector('${layer}')`);
  await click(session, layer, 'متابعة إلى التأكيد');
  await whenPage(session, `document.getElementById('replace-confirmation')`);
  assert.equal(await typeInto(session, '#replace-confirmation', word), true);
}

test('backups, restores and a reset through the settings dialog', async (t) => {
  const copy = makePortableCopy('settings', binary, roots);
  const dialogs = join(copy.root, 'dialogs');
  copy.env.QELVO_TEST_DIALOG = dialogs;
  const answerDialog = (line) => appendFileSync(dialogs, line + '\n');
  // Every dialog shown so far, as the scripted dialogs log them.
  const dialogsShown = () =>
    readFileSync(dialogs + '.log', 'utf8')
      .split('\n')
      .filter((line) => line !== '')
      .map((line) => JSON.parse(line));

  const running = await startProgram(copy);
  t.after(() => stopProgram(copy, running));
  const { session } = running;

  // A configured household with one expense, on a device that has seen the tour.
  await reloadWithHousehold(session, (data) => {
    data.familyProfile = { ...data.familyProfile, name: 'عائلة الاختبار', isConfigured: true };
    data.transactions = [
      {
        id: 'tx-e2e-1',
        type: 'expense',
        amount: 2500,
        originalCurrency: 'SYP',
        exchangeRate: 1,
        amountInBase: 2500,
        categoryId: 'cat-home',
        walletId: 'wal-syp',
        date: '2026-09-01T09:00:00.000Z',
        payeeOrSource: 'سوق الخضار',
      },
    ];
  });
  await whenPage(session, `document.querySelector('.app-layout')`);

  // The sidebar's item opens the dialog; a PIN is set in it.
  await click(session, '.sidebar', 'الإعدادات والأمان');
  await whenPage(session, `document.querySelector('${settings}')`);
  if (artifacts) {
    mkdirSync(artifacts, { recursive: true });
    await afterNextPaint(session);
    writeFileSync(join(artifacts, 'settings-dialog.png'), await session.screenshot());
  }
  await typeInto(session, `${settings} input[placeholder="رمز PIN جديد (4-6 أرقام)"]`, '2468');
  await click(session, settings, 'تفعيل PIN');
  await messageShown(session, 'تم حفظ إعدادات الأمان.');

  const backupFile = join(copy.out, 'family-backup.json');
  let backup;

  await t.test('a backup file holds the stored data', async () => {
    answerDialog('path ' + backupFile);
    await click(session, settings, 'تحميل نسخة احتياطية');
    await messageShown(session, 'تم حفظ النسخة الاحتياطية والتحقق من كتابتها.');
    backup = JSON.parse(readFileSync(backupFile, 'utf8'));
    const now = await stored(session);
    assert.deepEqual(backup.data, now.data);
    const [save] = dialogsShown();
    assert.equal(save.dialog, 'save');
    assert.match(save.suggestedName, /^qelvora_backup_\d{13}\.json$/);
    assert.equal(save.answer, 'path ' + backupFile);
    assert.match(backup.data.security.pinCode, /^pbkdf2-sha256\$/);
  });

  await t.test('restoring the file brings the data back under a new revision', async () => {
    await session.runAsync(
      `const done = arguments[arguments.length - 1];
       const state = window.__QELVO_HOUSEHOLD__.getState();
       state.updateFamilyProfile({ name: 'اسم تغير بعد النسخة' })
         .then(() => state.deleteTransaction('tx-e2e-1'))
         .then(() => done(true), (error) => done(String(error)));`,
    );
    const changed = await stored(session);
    assert.equal(changed.data.transactions.length, 0);

    answerDialog('path ' + backupFile);
    await click(session, settings, 'استعادة نسخة ملف JSON');
    const file = await whenPage(
      session,
      `[...document.querySelectorAll('${layer} p')].find((p) => p.textContent.startsWith('الملف: '))?.textContent`,
    );
    assert.equal(file, 'الملف: family-backup.json');
    assert.deepEqual(dialogsShown()[1], {
      dialog: 'open',
      filter: { name: 'JSON', extensions: ['json'] },
      answer: 'path ' + backupFile,
    });
    await confirmStep(session, 'استعادة');
    await click(session, layer, 'تنفيذ دون نسخة جديدة');
    await messageShown(session, 'تمت استعادة النسخة الاحتياطية بنجاح.');

    const restored = await stored(session);
    assert.equal(restored.revision, changed.revision + 1);
    assert.deepEqual(restored.data, backup.data);
    assert.equal(
      await session.run(
        `return document.querySelector('.sidebar').textContent.includes('عائلة الاختبار');`,
      ),
      true,
    );
  });

  await t.test(
    'a file the host refuses leaves the data and the revision as they were',
    async () => {
      const before = await stored(session);
      // The interface's check names only a wallet's name, currency and balance; the host's every
      // field.
      const refused = structuredClone(backup);
      delete refused.data.wallets[0].icon;
      refused.data.familyProfile.name = 'لن تُحفظ';
      const refusedFile = join(copy.out, 'refused.json');
      writeFileSync(refusedFile, JSON.stringify(refused, null, 2));
      answerDialog('path ' + refusedFile);
      await click(session, settings, 'استعادة نسخة ملف JSON');
      await confirmStep(session, 'استعادة');
      await click(session, layer, 'تنفيذ دون نسخة جديدة');

      assert.equal(await layerAlert(session), 'تعذر تنفيذ العملية؛ احتفظ بالنسخة الاحتياطية.');
      const banner = await whenPage(
        session,
        `document.querySelector('.action-alert__text')?.textContent`,
      );
      assert.equal(
        banner,
        'لم يتم حفظ التغييرات، بقيت البيانات السابقة دون تغيير. ' +
          'INVALID_SNAPSHOT: wallets[0].icon: expected string; no data was changed',
      );
      if (artifacts) {
        await afterNextPaint(session);
        writeFileSync(join(artifacts, 'restore-refused.png'), await session.screenshot());
      }
      const after = await stored(session);
      assert.equal(after.revision, before.revision);
      assert.deepEqual(after.data, before.data);
      await click(session, layer, 'إلغاء والاحتفاظ ببياناتي');
      await click(session, '.action-alert', 'إغلاق');
    },
  );

  await t.test('a folder chosen for a backup or a restore is refused, and nothing is written beside it', async () => {
    mkdirSync(join(copy.out, 'old-backups'));
    const tree = () => [readdirSync(copy.root).sort(), readdirSync(copy.out).sort()];
    const before = tree();
    const saveRefused = 'تعذر حفظ النسخة الاحتياطية: اختر ملفًا، لا مجلدًا.';
    answerDialog('path ' + copy.out + '/');
    await click(session, settings, 'تحميل نسخة احتياطية');
    await messageShown(session, saveRefused);
    answerDialog('path ' + copy.out);
    await click(session, settings, 'استعادة نسخة ملف JSON');
    await messageShown(session, 'اختر ملفًا، لا مجلدًا.');
    if (artifacts) {
      await afterNextPaint(session);
      writeFileSync(join(artifacts, 'restore-folder-refused.png'), await session.screenshot());
    }
    answerDialog('path ' + join(copy.out, 'old-backups'));
    await click(session, settings, 'تحميل نسخة احتياطية');
    await messageShown(session, saveRefused);
    assert.deepEqual(tree(), before);
    assert.deepEqual(readdirSync(join(copy.out, 'old-backups')), []);
  });

  await t.test('a cancelled backup before a reset replaces nothing', async () => {
    const before = await stored(session);
    answerDialog('cancel');
    await click(session, settings, 'تصفير ومسح كافة البيانات');
    await confirmStep(session, 'تصفير');
    await click(session, layer, 'حفظ نسخة احتياطية ثم التنفيذ');
    assert.equal(
      await layerAlert(session),
      'ألغي حفظ النسخة الاحتياطية؛ لم يتم استبدال أي بيانات.',
    );
    const after = await stored(session);
    assert.equal(after.revision, before.revision);
    assert.deepEqual(after.data, before.data);
  });

  await t.test('a reset keeps the categories and the PIN', async () => {
    const before = await stored(session);
    await click(session, layer, 'تنفيذ دون نسخة جديدة');
    await messageShown(session, 'تم تصفير بيانات العمل.');
    const after = await stored(session);
    assert.equal(after.revision, before.revision + 1);
    assert.deepEqual(after.data.categories, before.data.categories);
    assert.deepEqual(after.data.security, before.data.security);
    assert.deepEqual(after.data.transactions, []);
    assert.equal(after.data.familyProfile.isConfigured, false);
    // First-run setup opens over the settings; the lock does not.
    await whenPage(session, `document.querySelector('.onboarding-dialog')`);
    assert.equal(
      await session.run(`return document.querySelector('.lock-screen') === null;`),
      true,
    );
  });
});
