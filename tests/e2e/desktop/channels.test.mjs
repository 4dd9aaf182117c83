// The maker's news and product list in the real program: fetched over HTTPS from a stand-in of
// the maker's service on 127.0.0.1 (maker_service.mjs), cached on disk through the host, shown in
// their dialogs; with the service gone the cached lists stay, and without a cache either the
// built-in product list and the empty news notice show. Runs the test build of the program
// (QELVORA_TEST_SERVICE_BINARY), which can be pointed at that service, and the shipped program
// (QELVORA_BINARY), which cannot; run under xvfb-run like desktop.test.mjs.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  afterNextPaint,
  makePortableCopy,
  reloadWithHousehold,
  startProgram,
  stopProgram,
  whenFolderSettles,
  whenPage,
} from './harness.mjs';
import { startMakerService } from './maker_service.mjs';

const binary = process.env.QELVORA_TEST_SERVICE_BINARY;
const shippedBinary = process.env.QELVORA_BINARY;
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const artifacts = process.env.QELVO_E2E_ARTIFACTS;
const { makerHost } = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));

if (!binary) throw new Error('QELVORA_TEST_SERVICE_BINARY must name the test build of the program');
if (!shippedBinary) throw new Error('QELVORA_BINARY must name the shipped program');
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
