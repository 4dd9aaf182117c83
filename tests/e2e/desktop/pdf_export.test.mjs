// PDF export in the real program: the web view prints its page into the file chosen in the
// scripted save dialog (QELVO_TEST_DIALOG), for real and through the scripted print engine
// (QELVO_TEST_PRINT), and print_document refuses. Checks the printed file with poppler's
// pdfinfo, pdftotext and pdftoppm. Run under xvfb-run with QELVORA_BINARY, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  appendFileSync,
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  watch,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { desktopTestFile, makePortableCopy, whenFolderSettles } from './harness.mjs';
import { Driver } from './webdriver.mjs';

const { binary, artifacts, roots } = desktopTestFile();
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const { identifier } = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));

// A portable copy in a fresh folder, with the dialog and print scripts beside it.
function portableCopy() {
  const copy = makePortableCopy('pdf', binary, roots);
  const dialogs = join(copy.root, 'dialogs');
  const prints = join(copy.root, 'prints');
  Object.assign(copy.env, { QELVO_TEST_DIALOG: dialogs, QELVO_TEST_PRINT: prints });
  return { ...copy, dialogs, prints };
}

// The log lines of a script ("<script>.log"), parsed.
function logged(script) {
  if (!existsSync(script + '.log')) return [];
  return readFileSync(script + '.log', 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

const ownedFiles = (folder) =>
  readdirSync(folder).filter((name) => name.startsWith('.qelvo-owned-'));

// What pdftotext reads, as letters: Arabic presentation forms folded to the plain letters and
// the direction marks it adds dropped.
function pdfText(file) {
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
    .normalize('NFKC')
    .replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '');
}

// The colour of the pixel at (x, y) of page 1 rendered at 18 dots per inch.
function pixelOfFirstPage(file, x, y) {
  const prefix = join(tmpdir(), `qelvo-pdf-page-${process.pid}`);
  execFileSync('pdftoppm', ['-r', '18', '-f', '1', '-l', '1', '-singlefile', file, prefix]);
  const image = readFileSync(prefix + '.ppm');
  rmSync(prefix + '.ppm');
  // "P6\n<width> <height>\n255\n" then RGB triples.
  const header = image.subarray(0, 32).toString('latin1').split(/\s+/);
  const width = Number(header[1]);
  const start = header.slice(0, 4).join('\n').length + 1;
  const at = start + (y * width + x) * 3;
  return [image[at], image[at + 1], image[at + 2]];
}

test('PDF export through the web view', async (t) => {
  const copy = portableCopy();
  const driver = await Driver.start(copy.env);
  t.after(() => driver.stop());
  const session = await driver.session(copy.exe);
  await session.loaded();

  const exportPdf = (defaultName) => session.invoke('export_pdf', { defaultName });
  const dialog = (line) => appendFileSync(copy.dialogs, line + '\n');
  const print = (line) => appendFileSync(copy.prints, line + '\n');

  await t.test('prints the page on A4 portrait, backgrounds and no header or footer', async () => {
    // The page to print: Arabic text on a coloured background, and print styles of its own.
    await session.run(`
      document.getElementById('root').style.display = 'none';
      const sheet = new CSSStyleSheet();
      sheet.replaceSync('@media print { .screen-only { display: none } }'
        + ' @media screen { .print-only { display: none } }');
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
      const page = document.createElement('main');
      page.id = 'printed';
      page.style.cssText =
        'background: rgb(20, 120, 90); color: white; min-height: 90vh; padding: 24px;';
      page.innerHTML = '<h1>كشف حساب الأسرة</h1><p>المصروفات الشهرية</p>'
        + '<p class="screen-only">SCREEN ONLY</p><p class="print-only">PRINT ONLY</p>';
      document.body.appendChild(page);
      return true;`);
    const target = join(copy.out, 'كشف.pdf');
    dialog('path ' + target);
    print('print');
    assert.deepEqual(await exportPdf('كشف'), { ok: true, value: target });

    assert.equal(readFileSync(target).subarray(0, 5).toString('latin1'), '%PDF-');
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      copyFileSync(target, join(artifacts, 'pdf-export.pdf'));
    }
    const info = execFileSync('pdfinfo', ['-f', '1', '-l', '100', target], { encoding: 'utf8' });
    const sizes = info.split('\n').filter((line) => /^Page +\d+ size:/.test(line));
    assert.ok(sizes.length >= 1, info);
    for (const line of sizes) assert.match(line, /size: +595(\.\d+)? x 842(\.\d+)? pts \(A4\)$/);
    for (const line of info.split('\n').filter((l) => /^Page +\d+ rot:/.test(l))) {
      assert.match(line, /rot: +0$/);
    }

    const text = pdfText(target);
    assert.ok(text.includes('كشف حساب الأسرة'), text);
    assert.ok(text.includes('المصروفات الشهرية'), text);
    assert.ok(text.includes('PRINT ONLY') && !text.includes('SCREEN ONLY'), text);
    // Nothing but the page: no date, title, address or page number lines.
    const lines = text.split('\n').map((line) => line.trim()).filter(Boolean);
    assert.deepEqual(
      lines.filter((line) => /\d|qelvo:|about:|localhost|Qelvora/.test(line)),
      [],
      text,
    );

    // The background is printed: the middle of the page has the page's colour (pdftoppm at
    // 18 dpi: an A4 page is 149 x 211 pixels).
    const [r, g, b] = pixelOfFirstPage(target, 74, 60);
    const near = (value, wanted) => Math.abs(value - wanted) < 12;
    assert.ok(near(r, 20) && near(g, 120) && near(b, 90), `${r},${g},${b}`);

    assert.deepEqual(ownedFiles(copy.out), []);
    const shown = logged(copy.dialogs).at(-1);
    assert.equal(shown.suggestedName, 'كشف.pdf');
    assert.deepEqual(shown.filter, { name: 'PDF', extensions: ['pdf'] });
  });

  await t.test('cancelling the dialog answers null and prints nothing', async () => {
    const printsBefore = logged(copy.prints).length;
    const filesBefore = readdirSync(copy.out).sort();
    dialog('cancel');
    assert.deepEqual(await exportPdf('report'), { ok: true, value: null });
    assert.equal(logged(copy.prints).length, printsBefore);
    assert.deepEqual(readdirSync(copy.out).sort(), filesBefore);
  });

  await t.test('replaces an existing PDF whole', async () => {
    const target = join(copy.out, 'old.pdf');
    writeFileSync(target, '%PDF-1.4 an older and much longer report than the new one');
    dialog('path ' + target);
    print('write %PDF-1.7 new');
    assert.deepEqual(await exportPdf('old'), { ok: true, value: target });
    assert.equal(readFileSync(target, 'latin1'), '%PDF-1.7 new');
    assert.deepEqual(ownedFiles(copy.out), []);
  });

  await t.test('a typed name gets ".pdf"; another extension is refused at once', async () => {
    dialog('path ' + join(copy.out, 'summary'));
    print('write %PDF-1.7 summary');
    assert.deepEqual(await exportPdf('report'), { ok: true, value: join(copy.out, 'summary.pdf') });
    assert.equal(readFileSync(join(copy.out, 'summary.pdf'), 'latin1'), '%PDF-1.7 summary');

    const printsBefore = logged(copy.prints).length;
    dialog('path ' + join(copy.out, 'summary.docx'));
    assert.deepEqual(await exportPdf('report'), {
      ok: false,
      error: 'Choose a .pdf file',
      type: 'string',
    });
    assert.equal(logged(copy.prints).length, printsBefore);
    assert.equal(existsSync(join(copy.out, 'summary.docx')), false);
  });

  await t.test('a failed print leaves the chosen file as it was, no temporary file', async () => {
    const target = join(copy.out, 'keep.pdf');
    writeFileSync(target, '%PDF-1.4 the user\'s file');
    const cases = [
      ['fail 5 Access is denied.', 'Access is denied. (0x00000005)'],
      ['unsuccessful', 'WebKit PDF printing failed'],
      ['write %PDF', 'WebKit did not produce a valid PDF header'],
      ['write %PDX-1.7', 'WebKit did not produce a valid PDF header'],
      ['drop', 'channel closed'],
      ['gone', 'the window has no web view to print'],
    ];
    for (const [line, error] of cases) {
      dialog('path ' + target);
      print(line);
      assert.deepEqual(await exportPdf('keep'), { ok: false, error, type: 'string' }, line);
      assert.equal(readFileSync(target, 'latin1'), '%PDF-1.4 the user\'s file', line);
      assert.deepEqual(ownedFiles(copy.out), [], line);
      const request = logged(copy.prints).at(-1);
      assert.equal(request.answer, line);
      assert.ok(request.print.startsWith(join(copy.out, '.qelvo-owned-')), request.print);
    }
  });

  await t.test('print_document always refuses', async () => {
    for (let i = 0; i < 2; i += 1) {
      assert.deepEqual(await session.invoke('print_document', {}), {
        ok: false,
        error: 'الطباعة النظامية المباشرة متاحة في نسخة أندرويد فقط.',
        type: 'string',
      });
    }
  });

  await t.test('a print running when the window goes away leaves nothing behind', async () => {
    const target = join(copy.out, 'never.pdf');
    dialog('path ' + target);
    print('never');
    const requests = logged(copy.prints).length;
    await session.run(`window.__export =
        window.__QELVO_SHELL__.invoke('export_pdf', { defaultName: 'never' });
      return true;`);
    await whenFolderSettles(copy.root, () => logged(copy.prints).length > requests);
    const temporary = logged(copy.prints).at(-1).print;
    assert.ok(existsSync(temporary), temporary);
    // The window may be gone before the driver hears back; only the ending counts.
    await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
    await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
    assert.deepEqual(ownedFiles(copy.out), []);
    assert.equal(existsSync(target), false);
  });
});
