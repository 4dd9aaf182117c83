// The maker's news and product list in the real program: fetched over HTTPS from a stand-in of
// the maker's service on 127.0.0.1 (maker_service.mjs), cached on disk through the host, shown in
// their dialogs; with the service gone the cached lists stay, and without a cache either the
// built-in product list and the empty news notice show. Runs the test build of the program
// (QELVORA_TEST_SERVICE_BINARY), which can be pointed at that service, and the shipped program
// (QELVORA_BINARY), which cannot; run under xvfb-run like desktop.test.mjs. Answers of any size
// keep the window answering, and their cards keep within the dialog at a phone's width; closing
// that copy takes the window's close button (QELVO_SEND_CLOSE_REQUEST).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  afterNextPaint,
  clickButton,
  makePortableCopy,
  reloadWithHousehold,
  startProgram,
  stopProgram,
  whenEnded,
  whenFolderSettles,
  whenPage,
} from './harness.mjs';
import { startMakerService } from './maker_service.mjs';

const binary = process.env.QELVORA_TEST_SERVICE_BINARY;
const shippedBinary = process.env.QELVORA_BINARY;
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const closeRequester = process.env.QELVO_SEND_CLOSE_REQUEST;
const artifacts = process.env.QELVO_E2E_ARTIFACTS;
const { makerHost } = JSON.parse(
  readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'),
);

if (!binary) throw new Error('QELVORA_TEST_SERVICE_BINARY must name the test build of the program');
if (!shippedBinary) throw new Error('QELVORA_BINARY must name the shipped program');
if (!closeRequester) throw new Error('QELVO_SEND_CLOSE_REQUEST must name the close-request helper');
if (!process.env.DISPLAY) throw new Error('run under xvfb-run: no DISPLAY');

const hostileTitle = '<img src=x onerror="window.__hacked = 1">';
const newsManifest = {
  version: 7,
  updated_at: '2026-05-01',
  items: [
    {
      id: 'release',
      date: '2026-04-28',
      tag: 'update',
      title: '  إصدار جديد من التطبيق  ',
      body: 'تحسينات في التقارير\nوإصلاحات صغيرة',
      link: `https://${makerHost}/latestnews/release`,
    },
    { title: hostileTitle, tag: 'offer', link: 'http://elsewhere.example/' },
    { title: '   ' },
  ],
};
const productsManifest = {
  version: 3,
  updatedAt: '2026-04-20',
  products: [
    { id: 'qelvora-windows', nameAr: 'Qelvora', nameEn: 'Qelvora', icon: '⚖️', desc: 'هذا التطبيق' },
    {
      nameAr: 'دفتر السوق',
      nameEn: 'Souq  Ledger',
      icon: '🏪',
      desc: 'حسابات المحلات الصغيرة',
      url: `https://${makerHost}/souq-ledger/`,
      badge: 'new',
    },
    { nameAr: 'بلا اسم إنكليزي' },
  ],
};

const refreshFailed =
  'تعذر جلب آخر الأخبار — قد يكون الاتصال بالإنترنت غير متاح. تُعرض أعلاه آخر نسخة محفوظة.';
const shippedListFooter = 'القائمة المدمجة في التطبيق (تعذر الوصول إلى موقع الشركة الآن)';
const emptyNews = [
  '📭',
  'لا توجد أخبار محفوظة حاليًا',
  'قد يكون الاتصال بالإنترنت غير متاح الآن. عد لاحقًا — كلما أصدرت Trevanholm تحديثًا أو عرضًا أو تطبيقًا جديدًا سيظهر هنا مباشرة.',
];

/** A cache time as the products dialog shows it: dd/mm/yyyy HH:MM in local time. */
function shownTime(iso) {
  const at = new Date(iso);
  const two = (value) => String(value).padStart(2, '0');
  return (
    `${two(at.getDate())}/${two(at.getMonth() + 1)}/${at.getFullYear()} ` +
    `${two(at.getHours())}:${two(at.getMinutes())}`
  );
}

const newsButton = '[title="أخبار Trevanholm وعروضها"]';
const productsButton = '.app-header [title="منتجات Trevanholm"]';
const newsDialog = '[role="dialog"][aria-label="أخبار Trevanholm"]';
const productsDialog = '[role="dialog"][aria-label="منتجات Trevanholm"]';

const roots = [];
const services = [];
after(async () => {
  for (const service of services) await service.dispose();
  for (const root of roots) rmSync(root, { recursive: true, force: true, maxRetries: 5 });
});

async function screenshotTo(session, name) {
  if (!artifacts) return;
  await afterNextPaint(session);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, name), await session.screenshot());
}

/** Marks the household as set up and the tour as seen, so the dialogs open over the layout alone. */
async function skipFirstRun(session) {
  await reloadWithHousehold(session, (data) => {
    data.familyProfile = { ...data.familyProfile, name: 'عائلة الاختبار', isConfigured: true };
  });
  await whenPage(session, `document.querySelector('.app-layout') && !document.querySelector('[role="dialog"]')`);
}

function click(session, selector) {
  return session.run(`document.querySelector(${JSON.stringify(selector)}).click(); return true;`);
}

function textOf(session, selector) {
  return session.run(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null;`);
}

/** Runs the news dialog's manual refresh and answers the status line it ends with. */
async function refreshNews(session) {
  await session.run(
    `[...document.querySelectorAll('${newsDialog} button')].find((b) => b.textContent === 'تحديث الأخبار').click(); return true;`,
  );
  return whenPage(session, `document.querySelector('${newsDialog} [role="status"]')?.textContent`);
}

/** The lines of the news dialog's empty notice, once it shows. */
async function emptyNewsNotice(session) {
  await whenPage(session, `document.querySelector('${newsDialog} .channel-dialog__empty')`);
  return session.run(
    `return [...document.querySelector('${newsDialog} .channel-dialog__empty').children].map((line) => line.textContent);`,
  );
}

/** A stand-in of the service serving both manifests, and a copy of `program` given its switches. */
async function copyWithService(tag, program) {
  const service = await startMakerService(makerHost);
  services.push(service);
  service.answer('/latestnews/news.json', newsManifest);
  service.answer('/ourproducts/products.json', productsManifest);
  const copy = makePortableCopy(tag, program, roots);
  Object.assign(copy.env, service.env());
  return { service, copy };
}

test('news and products from the maker service, cached on disk, and their fallbacks', async (t) => {
  const { service, copy } = await copyWithService('channels', binary);
  const cache = join(copy.data, 'cache');
  const newsFile = join(cache, 'news.json');
  const productsFile = join(cache, 'products.json');

  await t.test('both are fetched over HTTPS, cached as compact records and shown', async () => {
    const running = await startProgram(copy);
    const { session } = running;
    try {
      await whenFolderSettles(cache, () => existsSync(newsFile) && existsSync(productsFile));
      for (const path of ['/latestnews/news.json', '/ourproducts/products.json']) {
        const asked = service.requests.filter((request) => request.path === path);
        assert.equal(asked.length, 1, path);
        assert.match(asked[0].query, /^\?t=\d{13}$/);
      }
      assert.deepEqual([...new Set(service.tunnels)], [`${makerHost}:443`]);

      const newsText = readFileSync(newsFile, 'utf8');
      const news = JSON.parse(newsText);
      assert.equal(newsText, JSON.stringify(news));
      assert.deepEqual(Object.keys(news), ['fetchedAt', 'seenVersion', 'manifest']);
      assert.match(news.fetchedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.equal(news.seenVersion, 0);
      assert.deepEqual(news.manifest, {
        version: 7,
        updated_at: '2026-05-01',
        items: [
          {
            id: 'release',
            date: '2026-04-28',
            tag: 'update',
            title: 'إصدار جديد من التطبيق',
            body: 'تحسينات في التقارير\nوإصلاحات صغيرة',
            link: `https://${makerHost}/latestnews/release`,
          },
          { id: 'item-1', date: '', tag: 'offer', title: hostileTitle, body: '' },
        ],
      });
      const productsText = readFileSync(productsFile, 'utf8');
      const products = JSON.parse(productsText);
      assert.equal(productsText, JSON.stringify(products));
      assert.deepEqual(Object.keys(products), ['fetchedAt', 'manifest']);
      assert.deepEqual(products.manifest.products.map((entry) => entry.id), ['qelvora-windows', 'souq-ledger']);

      // This run fetched the list: the dialog says so (over the first-run setup, still open).
      await click(session, productsButton);
      await whenPage(session, `document.querySelector('${productsDialog} li')`);
      assert.equal(
        await textOf(session, `${productsDialog} .channel-dialog__hint`),
        `القائمة الحية من موقع الشركة — آخر مزامنة: ${shownTime(products.fetchedAt)}`,
      );
      await click(session, `${productsDialog} [aria-label="إغلاق نافذة المنتجات"]`);

      // A new page load shows what is cached (both are fresh, so nothing is fetched again).
      await skipFirstRun(session);
      // Version 7 has not been opened yet.
      await whenPage(session, `document.querySelector('${newsButton} [aria-label="أخبار جديدة"]')`);
      await click(session, newsButton);
      await whenPage(session, `document.querySelector('${newsDialog} li')`);
      const titles = await session.run(
        `return [...document.querySelectorAll('${newsDialog} li h3')].map((title) => title.textContent);`,
      );
      assert.deepEqual(titles, ['إصدار جديد من التطبيق', hostileTitle]);
      assert.equal(
        await session.run(`return document.querySelector('${newsDialog} img') === null && window.__hacked === undefined;`),
        true,
      );
      await screenshotTo(session, 'news-dialog.png');
      // Opening marks version 7 as seen, on disk too.
      await whenFolderSettles(cache, () => JSON.parse(readFileSync(newsFile, 'utf8')).seenVersion === 7);
      await whenPage(session, `!document.querySelector('${newsButton} [aria-label="أخبار جديدة"]')`);
      await click(session, `${newsDialog} [aria-label="إغلاق نافذة الأخبار"]`);

      await click(session, productsButton);
      await whenPage(session, `document.querySelector('${productsDialog} li')`);
      assert.equal(
        await textOf(session, `${productsDialog} .channel-dialog__hint`),
        `نسخة محفوظة محليًا — آخر مزامنة: ${shownTime(products.fetchedAt)}`,
      );
      assert.deepEqual(
        await session.run(
          `return [...document.querySelectorAll('${productsDialog} li h3')].map((name) => name.textContent);`,
        ),
        ['Qelvora', 'دفتر السوق'],
      );
      await screenshotTo(session, 'products-dialog.png');
    } finally {
      await stopProgram(copy, running);
    }
  });

  await t.test('with the service stopped the cached lists stay', async () => {
    await service.stop();
    const cachedProducts = readFileSync(productsFile, 'utf8');
    const cachedNews = readFileSync(newsFile, 'utf8');
    const running = await startProgram(copy);
    const { session } = running;
    try {
      await click(session, productsButton);
      await whenPage(session, `document.querySelector('${productsDialog} li')`);
      assert.equal(
        await textOf(session, `${productsDialog} .channel-dialog__hint`),
        `نسخة محفوظة محليًا — آخر مزامنة: ${shownTime(JSON.parse(cachedProducts).fetchedAt)}`,
      );
      await click(session, `${productsDialog} [aria-label="إغلاق نافذة المنتجات"]`);

      await click(session, newsButton);
      await whenPage(session, `document.querySelector('${newsDialog} li')`);
      // A manual refresh reaches no service and says so; the cached items stay.
      assert.equal(await refreshNews(session), refreshFailed);
      assert.deepEqual(
        await session.run(
          `return [...document.querySelectorAll('${newsDialog} li h3')].map((title) => title.textContent);`,
        ),
        ['إصدار جديد من التطبيق', hostileTitle],
      );
      // A failed fetch writes nothing: both caches are as the first run left them.
      assert.equal(readFileSync(productsFile, 'utf8'), cachedProducts);
      assert.equal(readFileSync(newsFile, 'utf8'), cachedNews);
    } finally {
      await stopProgram(copy, running);
    }
  });

  await t.test('with the cache deleted as well, the built-in list and the empty news show', async () => {
    rmSync(newsFile);
    rmSync(productsFile);
    const running = await startProgram(copy);
    const { session } = running;
    try {
      await click(session, productsButton);
      await whenPage(session, `document.querySelector('${productsDialog} li')`);
      assert.equal(await textOf(session, `${productsDialog} .channel-dialog__hint`), shippedListFooter);
      assert.deepEqual(
        await session.run(
          `return [...document.querySelectorAll('${productsDialog} li h3')].map((name) => name.textContent);`,
        ),
        ['Qelvora', 'دفتر السوق', 'أقساط المدرسة', 'دائرة الجمعية'],
      );
      await click(session, `${productsDialog} [aria-label="إغلاق نافذة المنتجات"]`);
      await click(session, newsButton);
      assert.deepEqual(await emptyNewsNotice(session), emptyNews);
      assert.equal(existsSync(newsFile) || existsSync(productsFile), false);
    } finally {
      await stopProgram(copy, running);
    }
  });
});

test('the shipped program cannot be pointed at a stand-in of the service', async () => {
  // The test build's switches, given to the shipped program: it reads none of them.
  const { service, copy } = await copyWithService('channels-shipped', shippedBinary);
  const running = await startProgram(copy);
  const { session } = running;
  try {
    await click(session, newsButton);
    assert.deepEqual(await emptyNewsNotice(session), emptyNews);
    // The refresh has its answer only once its request has ended, so the service has had every
    // chance to see it by now.
    assert.equal(await refreshNews(session), refreshFailed);
    await click(session, `${newsDialog} [aria-label="إغلاق نافذة الأخبار"]`);
    await click(session, productsButton);
    await whenPage(session, `document.querySelector('${productsDialog} li')`);
    assert.equal(await textOf(session, `${productsDialog} .channel-dialog__hint`), shippedListFooter);
    assert.deepEqual(service.tunnels, []);
    assert.deepEqual(service.requests, []);
    assert.equal(existsSync(join(copy.data, 'cache', 'news.json')), false);
  } finally {
    await stopProgram(copy, running);
  }
});

// The dialogs should open within a second. The bound is generous, so that a loaded machine does
// not fail it, and still far below what an unbounded answer costs (many seconds, or for ever).
const openBoundMs = 3000;
const phone = { width: 390, height: 844 };
const cutTitle = (text) => text.slice(0, 199) + '…';
const word = (length) => 'W'.repeat(length);

/** 200,000 short items: far more than the program reads. */
const manyNews = {
  version: 20,
  updated_at: '2026-06-01',
  items: Array.from({ length: 200_000 }, (_, i) => ({
    id: `many-${i}`,
    date: '2026-05-30',
    title: `خبر رقم ${i}`,
    body: 'نص قصير',
  })),
};

// A date the maker wrote as one long text without a place to break a line.
const longDate = '20260530103000'.repeat(6);
/**
 * 2,000 items whose titles are one 400-letter word, every tenth with such a body and a link, the
 * first with a long date: just within what the program reads.
 */
const wordyNews = {
  version: 21,
  updated_at: longDate,
  items: Array.from({ length: 2000 }, (_, i) => ({
    id: `word-${i}`,
    date: i === 0 ? longDate : '2026-05-30',
    title: word(400),
    ...(i % 10 === 0 ? { body: word(400), link: `https://${makerHost}/latestnews/${i}` } : {}),
  })),
};

/** 1,000 products whose names and descriptions are 400-letter words. */
const wordyProducts = {
  version: 4,
  products: Array.from({ length: 1000 }, (_, i) => ({
    id: `p-${i}`,
    nameAr: `تطبيق ${i}`,
    nameEn: word(400),
    desc: word(400),
    url: `https://${makerHost}/ourproducts/${i}`,
    badge: 'featured',
  })),
};

/**
 * Clicks `button` in the page and answers the milliseconds until `ready` matches and the page has
 * painted it (two animation frames), measured in the page: a page busy drawing shows in them.
 */
function timeToShow(session, button, ready) {
  return session.runAsync(
    `const [button, ready, done] = arguments;
     const started = performance.now();
     const painted = () =>
       requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));
     document.querySelector(button).click();
     if (document.querySelector(ready)) { painted(); return; }
     const observer = new MutationObserver(() => {
       if (!document.querySelector(ready)) return;
       observer.disconnect();
       painted();
     });
     observer.observe(document, { subtree: true, childList: true });`,
    button,
    ready,
  );
}

/** How long the page and the host take to answer, in ms: a script, then a host command. */
async function answerTimes(session) {
  let started = performance.now();
  assert.equal(await session.run('return 1;'), 1);
  const page = performance.now() - started;
  started = performance.now();
  assert.deepEqual(await session.invoke('get_is_portable', {}), { ok: true, value: true });
  return { page, host: performance.now() - started };
}

/**
 * The cards of the dialog `selector` that reach outside it, or whose text reaches outside them
 * (text that spills over a card's start side widens nothing, so the text itself is measured), the
 * dialog's texts outside it, and by how much the dialog itself scrolls sideways.
 */
function layoutOf(session, selector) {
  return session.run(
    `const dialog = document.querySelector(arguments[0]);
     const within = (rect, box) => rect.left >= box.left - 0.5 && rect.right <= box.right + 0.5;
     const range = document.createRange();
     const textsOutside = (element, box) => {
       const texts = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
       let count = 0;
       for (let text = texts.nextNode(); text; text = texts.nextNode()) {
         range.selectNodeContents(text);
         if ([...range.getClientRects()].some((rect) => !within(rect, box))) count += 1;
       }
       return count;
     };
     const dialogBox = dialog.getBoundingClientRect();
     const cards = [...dialog.querySelectorAll('li')];
     const outside = cards.filter((card) => {
       const box = card.getBoundingClientRect();
       return !within(box, dialogBox) || textsOutside(card, box) > 0;
     });
     return {
       cards: cards.length,
       outside: outside.map((card) => card.querySelector('h3')?.textContent.slice(0, 20)),
       textsOutside: textsOutside(dialog, dialogBox),
       sideways: dialog.scrollWidth - dialog.clientWidth,
       width: window.innerWidth,
     };`,
    selector,
  );
}

function titlesIn(session, selector) {
  return session.run(
    `return [...document.querySelectorAll(arguments[0] + ' li h3')].map((title) => title.textContent);`,
    selector,
  );
}

/**
 * Starts `copy`, runs `body` with it and stops it again unless `body` ended it (answered true); a
 * failure of `body` is the one reported, not that of stopping a program it left stuck.
 */
async function withProgram(copy, body) {
  const running = await startProgram(copy);
  let failure = null;
  let ended = false;
  try {
    ended = (await body(running)) === true;
  } catch (error) {
    failure = error;
  }
  if (!ended) {
    try {
      await stopProgram(copy, running);
    } catch (error) {
      failure ??= error;
    }
  }
  if (failure) throw failure;
}

async function runDirectly(exe, env, args) {
  const child = spawn(exe, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const [code] = await once(child, 'exit');
  return { code, stderr };
}

test('answers of any size keep the window answering and the cards within the dialog', async (t) => {
  const service = await startMakerService(makerHost);
  services.push(service);
  service.answer('/latestnews/news.json', manyNews);
  service.answer('/ourproducts/products.json', wordyProducts);
  const copy = makePortableCopy('channels-large', binary, roots);
  Object.assign(copy.env, service.env());
  const cache = join(copy.data, 'cache');
  const newsFile = join(cache, 'news.json');
  const productsFile = join(cache, 'products.json');

  await t.test('the dialogs open at once, at a phone width too, and the window closes', async (t) => {
    await withProgram(copy, async (running) => {
      const { session } = running;
      await whenFolderSettles(cache, () => existsSync(productsFile));
      await skipFirstRun(session);

      // 200,000 items are more than is read: the answer is given up, nothing is kept.
      const emptyShown = await timeToShow(session, newsButton, `${newsDialog} .channel-dialog__empty`);
      assert.ok(emptyShown < openBoundMs, `the news dialog opened after ${emptyShown} ms`);
      assert.equal(await refreshNews(session), refreshFailed);
      assert.equal(existsSync(newsFile), false);
      const afterMany = await answerTimes(session);
      assert.ok(afterMany.page < openBoundMs && afterMany.host < openBoundMs, JSON.stringify(afterMany));
      t.diagnostic(`200,000 items: the dialog showed after ${Math.round(emptyShown)} ms`);

      // 2,000 items of 400-letter words: the first 40 are kept, their words cut and broken.
      service.answer('/latestnews/news.json', wordyNews);
      await session.run(
        `[...document.querySelectorAll('${newsDialog} button')].find((b) => b.textContent === 'تحديث الأخبار').click(); return true;`,
      );
      await whenPage(session, `document.querySelectorAll('${newsDialog} li').length === 40`);
      await click(session, `${newsDialog} [aria-label="إغلاق نافذة الأخبار"]`);
      const cardsShown = await timeToShow(session, newsButton, `${newsDialog} li`);
      assert.ok(cardsShown < openBoundMs, `the news cards showed after ${cardsShown} ms`);
      t.diagnostic(`2,000 items of long words: the cards showed after ${Math.round(cardsShown)} ms`);
      assert.deepEqual(await titlesIn(session, newsDialog), Array(40).fill(cutTitle(word(400))));
      const cached = JSON.parse(readFileSync(newsFile, 'utf8'));
      assert.equal(cached.manifest.items.length, 40);
      assert.deepEqual(
        cached.manifest.items.slice(0, 2).map((item) => item.id),
        ['word-0', 'word-1'],
      );

      await session.setRect(phone);
      await whenPage(session, `window.innerWidth === ${phone.width}`);
      await afterNextPaint(session);
      const news = await layoutOf(session, newsDialog);
      assert.deepEqual(news, { cards: 40, outside: [], textsOutside: 0, sideways: 0, width: phone.width });
      await screenshotTo(session, 'news-dialog-long-words-390.png');
      await click(session, `${newsDialog} [aria-label="إغلاق نافذة الأخبار"]`);

      // The product list: the first 30 of 1,000, the same cuts; opened at the phone width.
      const productsShown = await timeToShow(
        session,
        `[title="منتجات Trevanholm"]`,
        `${productsDialog} li`,
      );
      assert.ok(productsShown < openBoundMs, `the products showed after ${productsShown} ms`);
      t.diagnostic(`1,000 products of long words: the cards showed after ${Math.round(productsShown)} ms`);
      const products = await layoutOf(session, productsDialog);
      assert.deepEqual(products, {
        cards: 30,
        outside: [],
        textsOutside: 0,
        sideways: 0,
        width: phone.width,
      });
      assert.deepEqual(
        await session.run(
          `return [...document.querySelectorAll('${productsDialog} .product-card__name-en')].map((name) => name.textContent);`,
        ),
        Array(30).fill(cutTitle(word(400))),
      );
      await screenshotTo(session, 'products-dialog-long-words-390.png');

      // The window's close button, with the dialog still open: the exit dialog comes, and closing
      // ends the program.
      const asked = await runDirectly(closeRequester, copy.env, [String(running.pid)]);
      assert.equal(asked.code, 0, asked.stderr);
      await whenPage(session, `document.querySelector('[role="dialog"][aria-labelledby="exit-title"]')`);
      await clickButton(session, '.exit-dialog', 'إغلاق بدون نسخة يدوية').catch(() => {});
      await whenEnded(running.pid);
      await running.driver.stop();
      return true;
    });
  });

  await t.test('a large news cache from before opens as small as a new answer', async (t) => {
    await service.stop();
    // Up to the host's limit, as a cache written before the answers were bounded.
    const items = Array.from({ length: 8000 }, (_, i) => ({
      id: `old-${i}`,
      date: '2026-05-01',
      tag: 'news',
      title: `خبر محفوظ ${i}`,
      body: word(150),
    }));
    const record = { fetchedAt: new Date().toISOString(), seenVersion: 30, manifest: { version: 30, updated_at: '', items } };
    writeFileSync(newsFile, JSON.stringify(record));
    const size = statSync(newsFile).size;
    assert.ok(size > 1_900_000 && size <= 2_097_152, `the cache holds ${size} bytes`);

    await withProgram(copy, async ({ session }) => {
      await skipFirstRun(session);
      const shown = await timeToShow(session, newsButton, `${newsDialog} li`);
      assert.ok(shown < openBoundMs, `the news cards showed after ${shown} ms`);
      t.diagnostic(`a cache of ${size} bytes: the cards showed after ${Math.round(shown)} ms`);
      assert.deepEqual(
        await titlesIn(session, newsDialog),
        Array.from({ length: 40 }, (_, i) => `خبر محفوظ ${i}`),
      );
      const times = await answerTimes(session);
      assert.ok(times.page < openBoundMs && times.host < openBoundMs, JSON.stringify(times));
    });
  });
});
