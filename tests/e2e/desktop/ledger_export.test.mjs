// The transaction log's exports in the real program: the CSV written through the scripted save
// dialog (QELVO_TEST_DIALOG) with exactly the bytes of the log's rows, the PDF printed by the web
// view with its header row on every page and no row cut, and a cancelled dialog. Run under
// xvfb-run with QELVORA_BINARY, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { makeHousehold } from '../../../bench/e2e-save/household.mjs';
import { desktopTestFile, makePortableCopy, whenHouseholdSettled, whenPage } from './harness.mjs';
import { Driver } from './webdriver.mjs';

const { binary, artifacts, roots } = desktopTestFile();

// A zone ahead of UTC: the rows show local times, the file names carry the UTC date.
const zone = 'Asia/Damascus';
const familyName = 'عائلة الاختبار';

// Sixty rows in stored order, each with a two-line description (payee and notes) that a cut row
// would spread over two pages; the first few carry the texts a spreadsheet must not misread.
function rows() {
  const special = ['=SUM(A1)', ' +1', '\u200f@x', 'قال "نعم"'];
  return Array.from({ length: 60 }, (_, i) => {
    const n = String(i + 1).padStart(3, '0');
    const usd = i % 3 === 1;
    return {
      id: `tx-e2e-${n}`,
      type: i % 5 === 0 ? 'income' : 'expense',
      amount: usd ? 12.5 + i : 1000 + i,
      originalCurrency: usd ? 'USD' : 'SYP',
      exchangeRate: usd ? 130 : 1,
      amountInBase: usd ? (12.5 + i) * 130 : 1000 + i,
      categoryId: i % 5 === 0 ? 'cat-inc-salary' : 'cat-home',
      walletId: usd ? 'wal-usd' : 'wal-syp',
      date: new Date(Date.UTC(2026, 8, 1 + (i % 28), 21, 30)).toISOString(),
      payeeOrSource: i < special.length ? special[i] : `ROW${n} alpha`,
      notes: `ROW${n} omega`,
    };
  });
}

// The CSV the log must write for these rows, built here on its own terms.
function expectedCsv(transactions, categoryNames) {
  const field = (text) => {
    const guarded = /^[\s\p{Cc}\p{Cf}]*[=+\-@]/u.test(text) || /^[\t\r\n]/.test(text);
    return `"${(guarded ? `'${text}` : text).replace(/"/g, '""')}"`;
  };
  const two = (n) => String(n).padStart(2, '0');
  const local = (iso) => {
    const parts = Object.fromEntries(
      new Intl.DateTimeFormat('en-GB', {
        timeZone: zone,
        year: 'numeric',
        month: '2-digit',
        day: '2-digit',
        hour: '2-digit',
        minute: '2-digit',
        hourCycle: 'h23',
      })
        .formatToParts(new Date(iso))
        .map((part) => [part.type, part.value]),
    );
    return `${parts.day}/${parts.month}/${parts.year} ${two(Number(parts.hour))}:${parts.minute}`;
  };
  const header = ['المعرف', 'النوع', 'المبلغ الأصلي', 'العملة', 'سعر الصرف', 'القيمة بالليرة السورية', 'التصنيف', 'الجهة/ملاحظات', 'التاريخ'];
  const lines = [header.map(field).join(',')];
  for (const t of transactions) {
    lines.push(
      [
        field(t.id),
        field(t.type === 'income' ? 'دخل' : 'مصروف'),
        String(t.amount),
        field(t.originalCurrency),
        String(t.exchangeRate),
        String(t.amountInBase),
        field(categoryNames.get(t.categoryId)),
        field(`${t.payeeOrSource}\n${t.notes}`),
        field(local(t.date)),
      ].join(','),
    );
  }
  return '\uFEFF' + lines.join('\r\n');
}

function pdfText(file) {
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
    .normalize('NFKC')
    .replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '');
}

const clickButton = (session, text) =>
  session.run(
    `const [text] = arguments;
     const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
     if (!button || button.disabled) return false;
     button.click();
     return true;`,
    text,
  );

const statusAfter = (session, start) =>
  whenPage(
    session,
    `(() => { const t = document.querySelector('.status-line')?.textContent ?? '';
       return t.startsWith(${JSON.stringify(start)}) ? t : null; })()`,
  );

test('the log exports its rows as CSV and PDF through the host', async (t) => {
  const copy = makePortableCopy('ledger', binary, roots);
  const dialogs = join(copy.root, 'dialogs');
  const prints = join(copy.root, 'prints');
  Object.assign(copy.env, { QELVO_TEST_DIALOG: dialogs, QELVO_TEST_PRINT: prints, TZ: zone });
  const dialog = (line) => appendFileSync(dialogs, line + '\n');

  const driver = await Driver.start(copy.env);
  const session = await driver.session(copy.exe).catch(async (error) => {
    await driver.stop();
    throw error;
  });
  // The program writes to the driver's error stream: it must be gone before the driver, or the
  // stream stays open and this file never ends.
  t.after(async () => {
    await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
    await session.end();
    await driver.stop();
  });
  await session.loaded();
  await whenHouseholdSettled(session);

  const household = makeHousehold(0);
  household.familyProfile = { ...household.familyProfile, name: familyName };
  household.transactions = rows();
  const stored = await session.runAsync(
    `const [data, done] = arguments;
     (async () => {
       const shell = window.__QELVO_SHELL__;
       const { revision } = await shell.invoke('load_snapshot', {});
       await shell.invoke('save_snapshot', { data, expectedRevision: revision });
       localStorage.setItem('qelvo_tour_seen', '1');
     })().then(() => done(true), (error) => done(String(error)));`,
    household,
  );
  assert.equal(stored, true);
  // Navigating waits for the new page, which loads the stored household.
  await session.navigate(await session.url());
  await whenPage(session, `document.querySelector('.splash')`);
  await session.run(`document.querySelector('.splash')?.click(); return true;`);
  await whenPage(session, `document.querySelector('.app-layout')`);
  await session.run(`window.__QELVO_HOUSEHOLD__.getState().setCurrentView('transactions'); return true;`);
  await whenPage(session, `document.querySelector('.log-row')`);

  await t.test('a cancelled save dialog writes nothing and says so', async () => {
    dialog('cancel');
    const before = readdirSync(copy.out);
    assert.equal(await clickButton(session, 'تصدير CSV'), true);
    assert.equal(await statusAfter(session, 'تم إلغاء'), 'تم إلغاء الحفظ؛ لم يُحفظ أي ملف.');
    assert.deepEqual(readdirSync(copy.out), before);
  });

  await t.test('the CSV holds exactly the rows shown', async () => {
    const target = join(copy.out, 'سجل.csv');
    dialog('path ' + target);
    // The name carries the UTC date of the moment of the export, which lies between these two.
    const utcDay = () => new Date().toISOString().slice(0, 10);
    const before = utcDay();
    assert.equal(await clickButton(session, 'تصدير CSV'), true);
    assert.equal(await statusAfter(session, 'تم حفظ'), `تم حفظ ملف CSV في: ${target}`);
    const after = utcDay();
    const names = new Map(household.categories.map((c) => [c.id, c.name]));
    const bytes = readFileSync(target);
    assert.deepEqual(bytes.subarray(0, 3), Buffer.from([0xef, 0xbb, 0xbf]));
    assert.equal(bytes.toString('utf8'), expectedCsv(household.transactions, names));
    const shown = JSON.parse(readFileSync(dialogs + '.log', 'utf8').trim().split('\n').at(-1));
    assert.equal(shown.dialog, 'save');
    assert.ok(
      [before, after].map((day) => `Qelvora_Transactions_${day}.csv`).includes(shown.suggestedName),
      shown.suggestedName,
    );
  });

  await t.test('the PDF repeats the header row on every page and cuts no row', async () => {
    const target = join(copy.out, 'سجل.pdf');
    dialog('path ' + target);
    appendFileSync(prints, 'print\n');
    const utcDay = () => new Date().toISOString().slice(0, 10);
    const before = utcDay();
    assert.equal(await clickButton(session, 'طباعة PDF'), true);
    assert.equal(await statusAfter(session, 'تم حفظ'), `تم حفظ ملف PDF في: ${target}`);
    const shown = JSON.parse(readFileSync(dialogs + '.log', 'utf8').trim().split('\n').at(-1));
    assert.ok(
      [before, utcDay()].map((day) => `Qelvora_Report_${day}.pdf`).includes(shown.suggestedName),
      shown.suggestedName,
    );
    assert.equal(readFileSync(target).subarray(0, 5).toString('latin1'), '%PDF-');
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      copyFileSync(target, join(artifacts, 'transactions-log.pdf'));
    }
    const text = pdfText(target);
    assert.ok(text.includes('سجل العمليات المالية'), 'the report title');
    assert.ok(text.includes(familyName.normalize('NFKC')), 'the family name');
    const pages = text.split('\f').filter((page) => page.trim() !== '');
    assert.ok(pages.length >= 3, `a 60-row log fills several pages, not ${pages.length}`);
    const header = 'المكافئ بالليرة'.normalize('NFKC');
    pages.forEach((page, index) => {
      if (/ROW\d{3}/.test(page)) assert.ok(page.includes(header), `header row on page ${index + 1}`);
    });
    for (let i = 5; i <= 60; i += 1) {
      const n = String(i).padStart(3, '0');
      const alpha = pages.findIndex((page) => page.includes(`ROW${n} alpha`));
      const omega = pages.findIndex((page) => page.includes(`ROW${n} omega`));
      assert.ok(alpha >= 0, `row ${n} is printed`);
      assert.equal(omega, alpha, `row ${n} stays on one page`);
    }
    // The page is as it was: the report is gone and the log is back.
    assert.equal(await session.run(`return document.getElementById('qelvo-financial-report');`), null);
  });
});
