// The interface in the real program: the splash gives way to the layout, and a change made in the
// header is saved through the host into qelvo.sqlite and is there again after a restart. Run
// under xvfb-run with QELVORA_BINARY naming the built program, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  watch,
  writeFileSync,
} from 'node:fs';
import { readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { desktopTestFile, makePortableCopy, whenFolderSettles, whenPage } from './harness.mjs';
import { Driver } from './webdriver.mjs';

const { binary, artifacts, roots } = desktopTestFile();
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const { identifier } = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));

const hideTitle = 'إخفاء المبالغ المالية للحماية';
const showTitle = 'إظهار المبالغ المالية';

function portableCopy() {
  return makePortableCopy('shell', binary, roots);
}

async function storedSnapshot(session) {
  const answer = await session.invoke('load_snapshot', {});
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
}

test('the interface starts on the splash, shows the layout and saves through the host', async (t) => {
  const copy = portableCopy();

  await t.test('the splash gives way to the sidebar layout after 3,000 ms', async (tt) => {
    const driver = await Driver.start(copy.env);
    tt.after(() => driver.stop());
    const session = await driver.session(copy.exe);
    await session.loaded();
    const splash = await whenPage(
      session,
      `document.querySelector('[role="status"]')?.textContent.includes('انقر للتخطي') &&
       document.querySelector('[role="status"]').textContent`,
    );
    assert.ok(splash.includes('Qelvora') && splash.includes('الإصدار 1.2.0'), splash);
    const shownAt = await whenPage(
      session,
      `document.querySelector('.app-layout') && performance.now()`,
    );
    assert.ok(shownAt >= 3000, `layout shown at ${shownAt} ms`);
    assert.equal(await session.run(`return document.querySelector('.sidebar') !== null;`), true);
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, 'shell-layout.png'), await session.screenshot());
    }

    // The household was asked for once, after the splash's first paint.
    const timing = await session.run(`
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      const asked = performance.getEntriesByName('qelvo-load_snapshot-serialised');
      return { paint: paint ? paint.startTime : null, asked: asked.map((e) => e.startTime) };`);
    assert.equal(timing.asked.length, 1, JSON.stringify(timing));
    assert.ok(timing.paint !== null && timing.asked[0] >= timing.paint, JSON.stringify(timing));

    // The first start saved the defaults; the switch saves once more.
    const before = await storedSnapshot(session);
    assert.equal(before.revision, 1);
    assert.equal(before.data.security.hideAmountsOnHome, false);
    await session.run(`document.querySelector('[title="${hideTitle}"]').click(); return true;`);
    await whenPage(
      session,
      `document.querySelector('[title="${showTitle}"]') && !document.querySelector('.saving-status')`,
    );
    const afterSwitch = await storedSnapshot(session);
    assert.equal(afterSwitch.revision, 2);
    assert.equal(afterSwitch.data.security.hideAmountsOnHome, true);

    await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
    await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
  });

  await t.test('after a restart the switch is still on, read from qelvo.sqlite', async (tt) => {
    const driver = await Driver.start(copy.env);
    tt.after(() => driver.stop());
    const session = await driver.session(copy.exe);
    await session.loaded();
    await whenPage(session, `document.querySelector('[role="status"]')`);
    await session.run(`document.querySelector('[role="status"]').click(); return true;`);
    await whenPage(session, `document.querySelector('[title="${showTitle}"]')`);
    assert.equal((await storedSnapshot(session)).revision, 2);
    await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
    await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
  });
});

test('a household that cannot be loaded is asked for once per start, and again on each retry', async (t) => {
  const copy = portableCopy();
  // A first start makes the database; a recorded failure of the legacy import then fails every
  // load with its text.
  {
    const driver = await Driver.start(copy.env);
    t.after(() => driver.stop());
    const session = await driver.session(copy.exe);
    await session.loaded();
    await whenPage(session, `document.querySelector('[role="status"]')`);
    await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
    await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
    await driver.stop();
  }
  const failure = 'LEGACY_MIGRATION_FAILED: test failure';
  const marked = spawnSync('sqlite3', [
    join(copy.data, 'qelvo.sqlite'),
    `UPDATE meta SET legacy_error='${failure}' WHERE singleton=1;`,
  ]);
  assert.equal(marked.status, 0, String(marked.stderr));

  const driver = await Driver.start(copy.env);
  t.after(() => driver.stop());
  const session = await driver.session(copy.exe);
  await session.loaded();
  const asked = () =>
    session.run(`return performance.getEntriesByName('qelvo-load_snapshot-serialised').length;`);
  const shown = await whenPage(session, `document.querySelector('[role="alert"]')?.textContent`);
  assert.ok(shown.includes(failure), shown);
  // Neither the screen nor a wait for pending writes (as the exit dialog does) asks again.
  const waited = await session.runAsync(`
    const done = arguments[arguments.length - 1];
    window.__QELVO_HOUSEHOLD__.getState().waitForPendingWrites()
      .then(() => done('resolved'), (error) => done(String(error)));`);
  assert.ok(waited.includes(failure), waited);
  assert.equal(await asked(), 1);

  for (const retries of [1, 2]) {
    await session.run(
      `[...document.querySelectorAll('button')].find((b) => b.textContent === 'إعادة المحاولة').click();
       return true;`,
    );
    await whenPage(
      session,
      `performance.getEntriesByName('qelvo-load_snapshot-received').length === ${retries + 1} &&
       document.querySelector('[role="alert"]')`,
    );
    assert.equal(await asked(), retries + 1);
  }
  await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
  await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
});
