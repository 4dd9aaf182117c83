// Waiting helpers shared by the desktop end-to-end tests.
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  watch,
  writeFileSync,
} from 'node:fs';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { after } from 'node:test';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver } from './webdriver.mjs';

const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const { identifier } = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));

/**
 * What every file of these tests starts from: the built program, the folder its pictures go to
 * (undefined: none are kept), and `roots`, where its tests list the throw-away folders they made;
 * those are removed once the file's tests are done. Stops at once without the program or a display.
 */
export function desktopTestFile() {
  const binary = process.env.QELVORA_BINARY;
  if (!binary) throw new Error('QELVORA_BINARY must name the built program');
  if (!process.env.DISPLAY) throw new Error('run under xvfb-run: no DISPLAY');
  const roots = [];
  after(() => {
    for (const root of roots) rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  });
  return { binary, artifacts: process.env.QELVO_E2E_ARTIFACTS, roots };
}

// Resolves with the first truthy value of `expression` in the page, re-checked on every change
// of the document (the driver's script timeout bounds the wait).
export function whenPage(session, expression) {
  return session.runAsync(`
    const done = arguments[arguments.length - 1];
    const probe = () => { try { return ${expression}; } catch { return null; } };
    const first = probe();
    if (first) { done(first); return; }
    const observer = new MutationObserver(() => {
      const value = probe();
      if (value) { observer.disconnect(); done(value); }
    });
    observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });`);
}

// Resolves once the page has painted what it holds now (two animation frames), so that a
// screenshot shows it.
export function afterNextPaint(session) {
  return session.runAsync(`
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
}

// Clicks the enabled button inside `scope` whose text is `label`; false when there is none.
export function clickButton(session, scope, label) {
  return session.run(
    `const button = [...document.querySelectorAll(${JSON.stringify(scope + ' button')})]
       .find((candidate) => candidate.textContent === arguments[0] && !candidate.matches(':disabled'));
     if (!button) return false;
     button.click();
     return true;`,
    label,
  );
}

// Clicks the enabled button inside `scope` whose text is `label` through the driver's own input
// events, as a user does: unlike a click from script, it counts as the user's action (the
// clipboard needs one). Fails when there is no such button.
export async function pressButton(session, scope, label) {
  const found = await session.run(
    `document.querySelectorAll('[data-e2e-press]').forEach((n) => n.removeAttribute('data-e2e-press'));
     const button = [...document.querySelectorAll(arguments[0] + ' button')]
       .find((candidate) => candidate.textContent.trim() === arguments[1] && !candidate.matches(':disabled'));
     if (!button) return false;
     button.setAttribute('data-e2e-press', '');
     return true;`,
    scope,
    label,
  );
  if (!found) throw new Error(`no enabled button "${label}" in ${scope}`);
  await session.click('[data-e2e-press]');
}

// Types `text` into the input that `selector` finds, as the page's own change handlers see it.
export function typeInto(session, selector, text) {
  return session.run(
    `const input = document.querySelector(arguments[0]);
     if (!input) return false;
     const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     setValue.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));
     return true;`,
    selector,
    text,
  );
}

// Resolves once the page has loaded the household and every write it queued has settled. On a
// new database the page saves the default household first; a test that saved before that would
// race with it and be refused as stale now and then.
export async function whenHouseholdSettled(session) {
  await whenPage(session, `window.__QELVO_HOUSEHOLD__?.getState().isInitialized`);
  await session.runAsync(`
    const done = arguments[arguments.length - 1];
    window.__QELVO_HOUSEHOLD__.getState().waitForPendingWrites().then(() => done(true), () => done(true));`);
}

// Saves the stored household with `change` applied as its next revision, marks the tour as seen
// on this device and loads the page again; resolves once the splash has been clicked away.
export async function reloadWithHousehold(session, change) {
  await whenHouseholdSettled(session);
  const stored = await session.invoke('load_snapshot', {});
  if (!stored.ok) throw new Error(`load_snapshot: ${JSON.stringify(stored)}`);
  const data = structuredClone(stored.value.data);
  change(data);
  const saved = await session.invoke('save_snapshot', {
    data,
    expectedRevision: stored.value.revision,
  });
  if (!saved.ok) throw new Error(`save_snapshot: ${JSON.stringify(saved)}`);
  await session.run(`localStorage.setItem('qelvo_tour_seen', '1'); return true;`);
  await session.refresh();
  await whenPage(session, `document.querySelector('.splash')`);
  await session.run(`document.querySelector('.splash')?.click(); return true;`);
}

// Resolves once `check()` holds for `folder`, re-checked on every change in it; rejects after `ms`.
export function whenFolderSettles(folder, check, ms = 10_000) {
  return new Promise((resolve, reject) => {
    const watcher = watch(folder);
    const timer = setTimeout(() => {
      watcher.close();
      reject(new Error(`condition not met within ${ms} ms in ${folder}`));
    }, ms);
    const probe = () => {
      if (!check()) return;
      clearTimeout(timer);
      watcher.close();
      resolve();
    };
    watcher.on('change', probe);
    probe();
  });
}

/** Resolves once the process `pid` has ended (tail waits for it), however it ended. */
export async function whenEnded(pid) {
  const waiter = spawn('tail', [`--pid=${pid}`, '-f', '/dev/null'], { stdio: 'ignore' });
  await once(waiter, 'exit');
}

// The environment of a program under test in the folder `root` (with "home" and "run" in it):
// this display, a home and a private runtime folder of its own. The program asks the maker's web
// host for news and products as soon as its layout shows; a proxy where nothing listens makes
// those requests fail at once, so no test reaches outside this machine (channels.test.mjs gives
// the test build a stand-in of the service instead).
export function programEnvironment(root) {
  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    HOME: join(root, 'home'),
    XDG_RUNTIME_DIR: join(root, 'run'),
    NO_AT_BRIDGE: '1',
    https_proxy: 'http://127.0.0.1:1',
  };
  if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
  return env;
}

// A throw-away portable copy of the program: the executable beside a "portable.flag" file, a home
// and a private runtime folder of its own, and an empty folder "out" for the test's files. The
// copy's root is added to `roots` for the caller to remove; callers add their own switches to
// `env`.
export function makePortableCopy(tag, binary, roots) {
  const root = mkdtempSync(join(tmpdir(), `qelvo-e2e-${tag}-`));
  roots.push(root);
  for (const name of ['app', 'home', 'out']) mkdirSync(join(root, name));
  mkdirSync(join(root, 'run'), { mode: 0o700 });
  const exe = join(root, 'app', 'qelvora');
  copyFileSync(binary, exe);
  chmodSync(exe, 0o755);
  writeFileSync(join(root, 'app', 'portable.flag'), '');
  const env = { ...programEnvironment(root), QELVO_TEST_AUTOMATION: '1' };
  return {
    root,
    exe,
    env,
    run: join(root, 'run'),
    out: join(root, 'out'),
    data: join(root, 'app', 'Data'),
  };
}

/** Starts a copy of the program and waits for the layout, clicking the splash away. */
export async function startProgram(copy) {
  const driver = await Driver.start(copy.env);
  try {
    const session = await driver.session(copy.exe);
    await session.loaded();
    await whenPage(session, `document.querySelector('.splash')`);
    await session.run(`document.querySelector('.splash')?.click(); return true;`);
    await whenPage(session, `document.querySelector('.app-layout')`);
    const pid = Number(readFileSync(join(copy.run, `${identifier}.lock`), 'utf8').trim());
    return { driver, session, pid };
  } catch (error) {
    await driver.stop();
    throw error;
  }
}

/** Closes the window of a program started by `startProgram` and waits until it has ended. */
export async function stopProgram(copy, running) {
  await running.session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
  await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
  await running.driver.stop();
}
