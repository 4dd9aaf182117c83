// The reports view in the real program: the financial report and a statement saved as PDF files
// through the scripted save dialog (QELVO_TEST_DIALOG) and the real print engine, read back with
// poppler's pdftotext and pdftoppm; the statement's text copied to the clipboard and read back
// through the page; the view's charts on the window's screenshot. Run under xvfb-run with
// QELVORA_BINARY, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  appendFileSync,
  copyFileSync,
  mkdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  afterNextPaint,
  desktopTestFile,
  makePortableCopy,
  pressButton,
  startProgram,
  stopProgram,
  whenPage,
} from './harness.mjs';

const { binary, artifacts, roots } = desktopTestFile();

const familyName = 'عائلة سامر — سيناريو تجريبي';
const markupPayee = '<b>x</b>';
const markupCreditor = '<i>Abu Samir</i>';

// What pdftotext reads, as letters: Arabic presentation forms folded to the plain letters and
// the direction marks it adds dropped.
function pdfText(file) {
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
    .normalize('NFKC')
    .replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '');
}

// Whether markup was printed as its own letters. pdftotext writes a right-to-left line in visual
// order, which can move the closing ">" to the other end; the tags' letters are there only when
// the text was escaped (markup would print a bare "x").
function printedAsText(text, markup) {
  return text.includes(markup.slice(0, -1));
}

// Every colour of page 1 rendered at 72 dots per inch, with how many pixels have it.
function coloursOfFirstPage(file) {
  const prefix = join(tmpdir(), `qelvo-report-page-${process.pid}`);
  execFileSync('pdftoppm', ['-r', '72', '-f', '1', '-l', '1', '-singlefile', file, prefix]);
  const image = readFileSync(prefix + '.ppm');
  rmSync(prefix + '.ppm');
  // "P6\n<width> <height>\n255\n" then RGB triples.
  const header = image.subarray(0, 32).toString('latin1').split(/\s+/);
  const start = header.slice(0, 4).join('\n').length + 1;
  const counts = new Map();
  for (let at = start; at + 2 < image.length; at += 3) {
    const key = (image[at] << 16) | (image[at + 1] << 8) | image[at + 2];
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}

// How many pixels lie within a few steps of a colour written #rrggbb.
function pixelsNear(counts, hex) {
  const wanted = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  let total = 0;
  for (const [key, count] of counts) {
    const rgb = [key >> 16, (key >> 8) & 255, key & 255];
    if (rgb.every((value, i) => Math.abs(value - wanted[i]) <= 6)) total += count;
  }
  return total;
}

// The category palette of the donut, in slice order.
const palette = [
  '#3b82f6',
  '#f59e0b',
  '#10b981',
  '#ef4444',
  '#8b5cf6',
  '#ec4899',
  '#06b6d4',
  '#64748b',
];

// How many pixels of each palette colour a window picture (PNG) holds inside the donut's slices,
// read back by the page itself.
function donutColoursOn(session, shot) {
  return session.runAsync(
    `const [data, colours, done] = arguments;
     const box = document.querySelector('.report-chart--donut .recharts-pie').getBoundingClientRect();
     const image = new Image();
     image.onload = () => {
       const canvas = document.createElement('canvas');
       canvas.width = image.width;
       canvas.height = image.height;
       const context = canvas.getContext('2d');
       context.drawImage(image, 0, 0);
       const pixels = context.getImageData(box.left, box.top, box.width, box.height).data;
       const wanted = colours.map((hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)));
       const counts = wanted.map(() => 0);
       for (let at = 0; at < pixels.length; at += 4) {
         wanted.forEach((rgb, n) => {
           if (rgb.every((value, i) => Math.abs(pixels[at + i] - value) <= 4)) counts[n] += 1;
         });
       }
       done(counts);
     };
     image.onerror = () => done(colours.map(() => 0));
     image.src = 'data:image/png;base64,' + data;`,
    shot.toString('base64'),
    palette,
  );
}

test('reports and statements in the real program', async (t) => {
  const copy = makePortableCopy('reports', binary, roots);
  const dialogs = join(copy.root, 'dialogs');
  const prints = join(copy.root, 'prints');
  Object.assign(copy.env, { QELVO_TEST_DIALOG: dialogs, QELVO_TEST_PRINT: prints });
  const running = await startProgram(copy);
  t.after(() => stopProgram(copy, running));
  const { session } = running;

  // The demonstration data, a payee and a creditor whose names look like markup, and the view.
  const ready = await session.runAsync(
    `const [payee, creditor, done] = arguments;
     const store = window.__QELVO_HOUSEHOLD__;
     (async () => {
       localStorage.setItem('qelvo_tour_seen', '1');
       await store.getState().loadDemoDataset();
       store.getState().setIsOnboardingOpen(false);
       store.getState().setIsTourOpen(false);
       await store.getState().addTransaction({
         type: 'expense', amount: 12500, originalCurrency: 'SYP', categoryId: 'cat-health',
         walletId: store.getState().wallets.find((w) => w.currency === 'SYP').id,
         date: new Date().toISOString(), payeeOrSource: payee });
       await store.getState().addDebtPayable({
         creditorName: creditor, originalAmount: 1234567.891, currency: 'SYP',
         startDate: '2026-01-15', dueDate: '2026-12-01' });
       store.getState().setCurrentView('reports');
       return store.getState().familyProfile.name;
     })().then((name) => done({ ok: true, name }), (error) => done({ ok: false, error: String(error) }));`,
    markupPayee,
    markupCreditor,
  );
  assert.deepEqual(ready, { ok: true, name: familyName });
  await whenPage(session, `document.querySelector('.report-chart--donut .recharts-pie-sector')`);

  const saveAnswer = (target) => {
    appendFileSync(dialogs, `path ${target}\n`);
    appendFileSync(prints, 'print\n');
  };
  const keep = (file, name) => {
    if (!artifacts) return;
    mkdirSync(artifacts, { recursive: true });
    copyFileSync(file, join(artifacts, name));
  };

  await t.test('draws the donut in the palette on the window', async () => {
    // The driver reads the picture the window last showed, which can lag what the page has
    // drawn by a few frames: the picture is looked at again, frame by frame, until the donut is
    // on it or the time is up.
    const deadline = Date.now() + 20_000;
    let shot;
    let found;
    do {
      await afterNextPaint(session);
      shot = await session.screenshot();
      found = await donutColoursOn(session, shot);
    } while (!found.every((count) => count > 30) && Date.now() < deadline);
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, 'reports-view.png'), shot);
    }
    // Every slice of the demonstration month in its palette colour, inside the donut's drawing.
    assert.ok(
      found.every((count) => count > 30),
      JSON.stringify(Object.fromEntries(palette.map((hex, n) => [hex, found[n]]))),
    );
  });

  await t.test('saves the financial report as a PDF file', async () => {
    const target = join(copy.out, 'report.pdf');
    saveAnswer(target);
    await pressButton(session, '.reports-view__exports', 'تصدير تقرير PDF / طباعة');
    const message = await whenPage(
      session,
      `document.querySelector('.reports-view .status-line--success')?.textContent`,
    );
    assert.equal(message, `تم حفظ ملف PDF في: ${target}`);
    keep(target, 'financial-report.pdf');

    const text = pdfText(target);
    assert.ok(text.includes('تقرير تحليلي مالي شامل — تقرير مالي أسري'), text);
    // pdftotext lays a line out in visual order, so the label's colon may move: the name is looked
    // for alone.
    assert.ok(text.includes(familyName), text);
    assert.ok(printedAsText(text, markupPayee), text);
    // The report alone: nothing of the view around it.
    assert.ok(!text.includes('مركز كشوف المتابعة'), text);

    // The summary's colours print as on screen: the income in green, the expense in red, the
    // header's rule in blue.
    const colours = coloursOfFirstPage(target);
    for (const hex of ['#16a34a', '#dc2626', '#0284c7']) {
      assert.ok(pixelsNear(colours, hex) > 20, `${hex}: ${pixelsNear(colours, hex)}`);
    }
  });

  await t.test('saves a statement as a PDF file and copies its text', async () => {
    await pressButton(session, '.reports-statements', 'الديون المستحقة علينا');
    await whenPage(session, `document.querySelector('.statement-preview')`);

    await pressButton(session, '.statement-preview__actions', 'نسخ النص');
    const copied = await whenPage(
      session,
      `document.querySelector('.statement-preview .status-line')?.textContent`,
    );
    assert.equal(copied, 'تم نسخ نص الكشف كاملًا إلى الحافظة.');
    // Read back as a user would: pasted with Control+V into a text box of the page.
    await session.run(
      `const box = document.createElement('textarea');
       box.id = 'e2e-paste';
       document.querySelector('.statement-preview').appendChild(box);
       return true;`,
    );
    await session.type('#e2e-paste', '\uE009v');
    const pasted = await whenPage(session, `document.getElementById('e2e-paste').value`);
    const shown = await session.run(
      `document.getElementById('e2e-paste').remove();
       return document.querySelector('.statement-preview__text pre').textContent;`,
    );
    assert.equal(pasted, shown);
    assert.ok(pasted.startsWith('Qelvora\n\nكشف متابعة — الديون المستحقة علينا\n\n'), pasted);
    assert.ok(pasted.includes(`الجهة: ${markupCreditor}`), pasted);

    const target = join(copy.out, 'statement.pdf');
    saveAnswer(target);
    await pressButton(session, '.statement-preview__actions', 'حفظ PDF');
    const saved = await whenPage(
      session,
      `document.querySelector('.statement-preview .status-line')?.textContent.startsWith('تم حفظ PDF')
         && document.querySelector('.statement-preview .status-line').textContent`,
    );
    assert.equal(saved, `تم حفظ PDF في: ${target}`);
    keep(target, 'statement.pdf');
    const text = pdfText(target);
    assert.ok(text.includes('كشف متابعة — الديون المستحقة علينا'), text);
    assert.ok(printedAsText(text, markupCreditor), text);
    assert.ok(text.includes('1,234,567.89'), text);
    assert.ok(!text.includes('معاينة كشف المتابعة'), text);
  });
});
