// Every screen in the program's own engine, at the window's size and at a phone's: axe-core run
// inside the real program on every view and main dialog (no serious or critical violation, the
// rule of the browser suite), no text drawn with a tanween its engine displaces, and the forms
// the interface uses drawn with their letters in place. One program start per size; the screens
// are visited in one session. Run under xvfb-run with QELVORA_BINARY, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  afterNextPaint,
  desktopTestFile,
  makePortableCopy,
  pressButton,
  reloadWithHousehold,
  startProgram,
  stopProgram,
  typeInto,
  whenHouseholdSettled,
  whenPage,
} from './harness.mjs';
import { readPng } from './png.mjs';

const { binary, artifacts, roots } = desktopTestFile();
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const axeSource = readFileSync(join(sourceDir, 'ui/node_modules/axe-core/axe.min.js'), 'utf8');
const demo = JSON.parse(readFileSync(join(sourceDir, 'tests/fixtures/demo-snapshot.json'), 'utf8'));

// The family's own texts as anyone may type them, with tanween the engine draws displaced.
const familyTexts = { wallet: 'محفظة ثانٍ', payee: 'قسط يدفع شهرياً' };

const sizes = [
  { width: 1280, height: 860 },
  { width: 390, height: 844 },
];

// The flags of the four dialogs that the navigation opens.
const dialogFlags = {
  isSettingsOpen: 'setIsSettingsOpen',
  isExchangeModalOpen: 'setIsExchangeModalOpen',
  isAboutOpen: 'setIsAboutOpen',
  isRemindersOpen: 'setIsRemindersOpen',
};

// axe over the whole page as it is shown: its serious and critical violations, one line each.
async function seriousViolations(session) {
  const injected = await session.run('return typeof window.axe === "object";');
  if (!injected) await session.run(`${axeSource}; return true;`);
  return session.runAsync(`
    const done = arguments[arguments.length - 1];
    window.axe.run(document, { resultTypes: ['violations'] }).then(
      (results) => done(results.violations
        .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
        .map((violation) => violation.id + ' (' + violation.impact + '): ' +
          violation.nodes.map((node) => node.target.join(' ') + ' ' +
            (node.any[0]?.message ?? '')).join(' | '))),
      (error) => done(['axe failed: ' + error]));`);
}

// Texts of the page drawn with a tanween that ends its word (which the engine displaces).
function displacedTexts(session) {
  return session.run(`
    const final = /[\\u064B-\\u064D](?=\\p{M}*(?![\\p{L}\\p{M}]))/u;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const found = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement.closest('script, style, textarea')) continue;
      if (final.test(node.data)) found.push(node.data);
    }
    return found;`);
}

// Faults of layout that axe does not look for: the bar chart's names running into each other,
// and signed amounts whose sign stands on another side than the others' (a dollar amount read
// left to right among pounds read right to left).
function layoutFaults(session) {
  return session.run(`
    const faults = [];
    // The names' lines, line by line from the left.
    const lines = new Map();
    for (const text of document.querySelectorAll('.report-chart--bars .recharts-xAxis text')) {
      const box = text.getBoundingClientRect();
      const line = Math.round(box.top);
      lines.set(line, [...(lines.get(line) ?? []), box]);
    }
    for (const boxes of lines.values()) {
      boxes.sort((a, b) => a.left - b.left);
      for (let i = 1; i < boxes.length; i += 1) {
        if (boxes[i].left < boxes[i - 1].right) faults.push('bar names overlap');
      }
    }
    const sides = new Set();
    for (const amount of document.querySelectorAll('bdi')) {
      const text = amount.textContent;
      if (!/^[+-]/.test(text) || amount.getClientRects().length !== 1) continue;
      const range = document.createRange();
      range.setStart(amount.firstChild, 0);
      range.setEnd(amount.firstChild, 1);
      const sign = range.getBoundingClientRect();
      const box = amount.getBoundingClientRect();
      sides.add(Math.abs(sign.right - box.right) < Math.abs(sign.left - box.left) ? 'right' : 'left');
      if (sides.size > 1) {
        faults.push('signed amounts with their sign on both sides, as in ' + text);
        break;
      }
    }
    return faults;`);
}

// Draws each text at 40 px, with its marks and without them, and answers which share of the
// unmarked text's ink the marked one misses: near 0 when the letters stand where they belong.
async function inkMissed(session, texts) {
  const missed = {};
  for (const text of texts) {
    const box = await session.run(
      `document.querySelectorAll('.e2e-probe').forEach((node) => node.remove());
       // In a shadow root, which the page's mending of texts does not reach: drawn as given.
       const put = (text, top) => {
         const host = document.createElement('div');
         host.className = 'e2e-probe';
         document.body.append(host);
         const probe = document.createElement('div');
         probe.dir = 'rtl';
         probe.style.cssText = 'position:fixed;z-index:9999;right:20px;width:600px;height:100px;' +
           'background:#fff;color:#000;font:40px Cairo;line-height:100px;white-space:nowrap;' +
           'top:' + top + 'px';
         probe.textContent = text;
         host.attachShadow({ mode: 'open' }).append(probe);
         return probe;
       };
       const marked = put(arguments[0], 100).getBoundingClientRect();
       put(arguments[0].replace(/\\p{M}/gu, ''), 250);
       return { left: Math.round(marked.left), width: marked.width, height: marked.height };`,
      text,
    );
    await afterNextPaint(session);
    const png = readPng(await session.screenshot());
    const ink = (x, y) => {
      const at = (y * png.width + x) * 4;
      return png.pixels[at] + png.pixels[at + 1] + png.pixels[at + 2] < 384;
    };
    let bare = 0;
    let lost = 0;
    for (let y = 0; y < box.height; y += 1) {
      for (let x = box.left; x < box.left + box.width; x += 1) {
        if (!ink(x, 250 + y)) continue;
        bare += 1;
        if (!ink(x, 100 + y)) lost += 1;
      }
    }
    assert.ok(bare > 200, `"${text}" was drawn: ${bare} pixels of ink`);
    missed[text] = Math.round((100 * lost) / bare);
  }
  await session.run(`document.querySelectorAll('.e2e-probe').forEach((node) => node.remove());`);
  return missed;
}

// Every item of the sidebar, clicked in turn: the state it leads to, for the narrow window,
// which has no sidebar, to reach the same screens.
async function sidebarScreens(session) {
  const labels = await session.run(
    `return [...document.querySelectorAll('.sidebar-item')].map((item) => item.textContent);`,
  );
  const screens = [];
  for (const label of labels) {
    const state = await session.run(
      `const item = [...document.querySelectorAll('.sidebar-item')]
         .find((candidate) => candidate.textContent === arguments[0]);
       item.click();
       const state = window.__QELVO_HOUSEHOLD__.getState();
       return { view: state.currentView, tab: state.viewTab,
         dialog: ${JSON.stringify(Object.keys(dialogFlags))}.find((flag) => state[flag]) ?? null };`,
      label,
    );
    screens.push({ label, ...state });
    await closeDialogs(session);
  }
  return screens;
}

function closeDialogs(session) {
  return session.run(
    `const state = window.__QELVO_HOUSEHOLD__.getState();
     ${Object.values(dialogFlags)
       .map((setter) => `state.${setter}(false);`)
       .join(' ')}
     state.setIsQuickAddOpen(false);
     return true;`,
  );
}

async function show(session, screen) {
  await session.run(
    `const state = window.__QELVO_HOUSEHOLD__.getState();
     state.setCurrentView(arguments[0], arguments[1]);
     if (arguments[2]) state[arguments[3][arguments[2]]](true);
     return true;`,
    screen.view,
    screen.tab,
    screen.dialog,
    dialogFlags,
  );
  if (screen.dialog) await whenPage(session, `document.querySelector('[role="dialog"]')`);
  await whenHouseholdSettled(session);
  await afterNextPaint(session);
}

// The window's picture now, with the lock screen's card: { png, card }. The driver's picture
// waits for the page's next drawing, and a page that did not change draws nothing: the card's
// white changes by a shade each time, which the comparisons leave out.
async function lockedWindow(session) {
  const card = await session.run(
    `const card = document.querySelector('.lock-screen__card');
     card.style.backgroundColor = card.style.backgroundColor === 'rgb(254, 254, 254)' ? '#fff' : '#fefefe';
     const box = card.getBoundingClientRect();
     return { left: box.left, top: box.top, right: box.right, bottom: box.bottom };`,
  );
  await afterNextPaint(session);
  return { png: readPng(await session.screenshot()), card };
}

// Pixels outside the card (and the card's shadow, `margin` pixels around it) for which `differs`
// holds, given the offset of the pixel's red byte.
function countOutsideCard({ png, card }, margin, differs) {
  let count = 0;
  for (let y = 0; y < png.height; y += 1) {
    for (let x = 0; x < png.width; x += 1) {
      const inside =
        x >= card.left - margin &&
        x <= card.right + margin &&
        y >= card.top - margin &&
        y <= card.bottom + margin;
      if (!inside && differs((y * png.width + x) * 4)) count += 1;
    }
  }
  return count;
}

function channelsApart(a, at, b, bt) {
  return Math.max(...[0, 1, 2].map((i) => Math.abs(a[at + i] - b[bt + i])));
}

function keepPicture(name, picture) {
  if (!artifacts) return;
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, name), picture);
}

function fileName(label) {
  return label.replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-|-$/g, '');
}

let recorded;

for (const size of sizes) {
  const label = `${size.width}x${size.height}`;
  test(`every screen at ${label} in the real program`, async (t) => {
    const copy = makePortableCopy(`screens-${size.width}`, binary, roots);
    const running = await startProgram(copy);
    const { session } = running;
    try {
      await session.setRect(size);
      await reloadWithHousehold(session, (data) => {
        Object.assign(data, structuredClone(demo));
        data.wallets[1] = { ...data.wallets[1], name: familyTexts.wallet };
        data.transactions[0] = {
          ...data.transactions[0],
          payeeOrSource: familyTexts.payee,
        };
      });
      await whenPage(session, `document.querySelector('.app-layout')`);
      await whenHouseholdSettled(session);

      if (!recorded) {
        assert.equal(size.width, 1280, 'the wide window runs first and records the screens');
        recorded = await sidebarScreens(session);
        assert.ok(recorded.some((screen) => screen.dialog !== null));
      }
      const screens = [
        ...recorded,
        {
          label: 'تسجيل عملية سريعة',
          view: 'dashboard',
          tab: null,
          quickAdd: true,
        },
      ];

      // Each problem once, with the screens that show it.
      const problems = new Map();
      const note = (problem, where) =>
        problems.set(problem, [...(problems.get(problem) ?? []), where]);
      for (const screen of screens) {
        await closeDialogs(session);
        await show(session, screen);
        if (screen.quickAdd) {
          await session.run(
            'window.__QELVO_HOUSEHOLD__.getState().setIsQuickAddOpen(true); return true;',
          );
          await whenPage(session, `document.querySelector('[role="dialog"]')`);
          await afterNextPaint(session);
        }
        for (const line of await seriousViolations(session)) note(line, screen.label);
        for (const line of await layoutFaults(session)) note(line, screen.label);
        for (const text of await displacedTexts(session)) {
          note(`drawn with a displaced tanween: ${text}`, screen.label);
        }
        keepPicture(`screens-${label}-${fileName(screen.label)}.png`, await session.screenshot());
      }
      await closeDialogs(session);
      assert.deepEqual(
        [...problems].map(([problem, where]) => `${problem} — on ${where.join('، ')}`),
        [],
      );

      // A rate saved in the exchange-rates dialog leaves the focus in it: Escape still closes it.
      await show(session, {
        view: 'dashboard',
        tab: null,
        dialog: 'isExchangeModalOpen',
      });
      assert.equal(
        await typeInto(session, 'input[aria-label="تحديث سعر الدولار ($)"]', '150'),
        true,
      );
      await pressButton(session, '[role="dialog"]', 'تحديث $');
      await whenPage(
        session,
        `document.querySelector('[role="dialog"] [role="status"]')?.textContent.startsWith('تم حفظ سعر USD')`,
      );
      await whenPage(session, `!document.querySelector('[role="dialog"] input:disabled')`);
      assert.equal(
        await session.run(
          `const active = document.activeElement;
           if (active?.closest('[role="dialog"]') === null) return false;
           active.setAttribute('data-e2e-focused', '');
           return true;`,
        ),
        true,
        'the focus stays in the dialog',
      );
      await session.type('[data-e2e-focused]', '\uE00C');
      await whenPage(session, `!document.querySelector('[role="dialog"]')`);

      // The family's texts are shown in the mended form, and stay as typed in the data.
      await show(session, { view: 'wallets', tab: null });
      assert.equal(
        await session.run(
          `return document.body.textContent.includes(arguments[0]);`,
          familyTexts.wallet.replace('\u064D', ''),
        ),
        true,
      );
      const stored = await session.invoke('load_snapshot', {});
      assert.equal(stored.value.data.wallets[1].name, familyTexts.wallet);

      if (size.width === 1280) {
        await t.test('the forms the page draws keep their letters in place', async () => {
          const missed = await inkMissed(session, [
            'قسمًا، حصرًا',
            'شهريًا',
            'جار الحفظ',
            'محفظة ثان',
          ]);
          t.diagnostic(`ink missed, in per cent: ${JSON.stringify(missed)}`);
          for (const [text, share] of Object.entries(missed))
            assert.ok(share <= 2, `${text}: ${share} %`);
          // The same measure sees the engine's fault in the forms the page avoids.
          const avoided = await inkMissed(session, ['قسماً', 'محفظة ثانٍ']);
          t.diagnostic(`ink missed, in per cent: ${JSON.stringify(avoided)}`);
          for (const [text, share] of Object.entries(avoided))
            assert.ok(share >= 10, `${text}: ${share} %`);
        });
      }

      // The lock screen over the dashboard, last: nothing else can be reached behind it.
      await reloadWithHousehold(session, (data) => {
        data.security = {
          ...data.security,
          isPinEnabled: true,
          pinCode: '2580',
        };
      });
      await whenPage(session, `document.querySelector('.lock-screen__card')`);
      await whenHouseholdSettled(session);
      assert.deepEqual(await seriousViolations(session), []);
      const overDashboard = await lockedWindow(session);
      keepPicture(`screens-${label}-lock-screen.png`, await session.screenshot());

      // A phone's keypad: 1 2 3 from the left, 0 between the empty cell and "حذف".
      const keys = await session.run(
        `return Object.fromEntries([...document.querySelectorAll('.lock-screen__key')]
           .map((key) => [key.textContent, key.getBoundingClientRect().left]));`,
      );
      assert.ok(keys['1'] < keys['2'] && keys['2'] < keys['3'], JSON.stringify(keys));
      assert.ok(keys['7'] < keys['0'] && keys['0'] < keys['حذف'], JSON.stringify(keys));

      // Nothing of the page shows: two very different pages beneath give the same picture, and
      // outside the card (and its shadow) only the backdrop's colour is drawn, no scrollbar.
      await session.run(
        `window.__QELVO_HOUSEHOLD__.getState().setCurrentView('transactions'); return true;`,
      );
      await whenPage(session, `document.querySelector('.ledger-view')`);
      const overLog = await lockedWindow(session);
      assert.equal(overLog.png.width, overDashboard.png.width);
      const shownThrough = countOutsideCard(
        overDashboard,
        0,
        (at) => channelsApart(overDashboard.png.pixels, at, overLog.png.pixels, at) > 2,
      );
      assert.equal(shownThrough, 0, 'pixels that change with the page beneath');
      const backdrop = [15, 23, 42];
      const notBackdrop = countOutsideCard(
        overDashboard,
        80,
        (at) => channelsApart(overDashboard.png.pixels, at, backdrop, 0) > 2,
      );
      assert.equal(notBackdrop, 0, 'pixels of another colour than the backdrop');
    } finally {
      await stopProgram(copy, running);
    }
  });
}
