// Updates in the real program, from a stand-in of the maker's service on 127.0.0.1
// (maker_service.mjs): an installed copy downloads a newer signed package, installs it over its
// own folder and restarts into it with the household data as it was; a forged package leaves it
// running as it was, with the dialog's error; a portable copy only offers the download page.
// Runs the test build (QELVORA_TEST_SERVICE_BINARY), whose update key is the test's own
// (QELVO_TEST_UPDATE_KEY); run under xvfb-run like desktop.test.mjs.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  afterNextPaint,
  makePortableCopy,
  programEnvironment,
  startProgram,
  stopProgram,
  whenFolderSettles,
  whenEnded,
  whenPage,
} from './harness.mjs';
import { startMakerService } from './maker_service.mjs';
import { makeUpdateKey, signPackage } from './update_signing.mjs';

const binary = process.env.QELVORA_TEST_SERVICE_BINARY;
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const artifacts = process.env.QELVO_E2E_ARTIFACTS;
const { makerHost, identifier } = JSON.parse(
  readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'),
);
const axeSource = readFileSync(join(sourceDir, 'ui/node_modules/axe-core/axe.min.js'), 'utf8');

if (!binary) throw new Error('QELVORA_TEST_SERVICE_BINARY must name the test build of the program');
if (!process.env.DISPLAY) throw new Error('run under xvfb-run: no DISPLAY');

const manifestPath = '/qelvora-windows/latest.json';
const packagePath = '/qelvora-windows/qelvora-1.3.0.tar.gz';
const dialog = '[role="dialog"][aria-label="تحديث التطبيق"]';
const banner = '.update-banner';

const roots = [];
const services = [];
after(async () => {
  for (const service of services) await service.dispose();
  for (const root of roots) rmSync(root, { recursive: true, force: true, maxRetries: 5 });
});

// An installed copy laid out as the package installs it (package.test.mjs): the program in
// "bin" of its folder "app", which an update replaces whole; its data in the home's XDG data
// folder.
function makeInstalledCopy(tag) {
  const root = mkdtempSync(join(tmpdir(), `qelvo-e2e-${tag}-`));
  roots.push(root);
  for (const name of ['app', 'app/bin', 'home']) mkdirSync(join(root, name));
  mkdirSync(join(root, 'run'), { mode: 0o700 });
  const exe = join(root, 'app', 'bin', 'qelvora');
  copyFileSync(binary, exe);
  chmodSync(exe, 0o755);
  const env = { ...programEnvironment(root), QELVO_TEST_AUTOMATION: '1' };
  return {
    root,
    exe,
    env,
    app: join(root, 'app'),
    home: join(root, 'home'),
    run: join(root, 'run'),
    data: join(root, 'home', '.local', 'share', identifier),
  };
}

// The newer release: a starter that leaves a mark in the home folder and runs the program beside
// it, so that the restarted process shows it came from the package.
function makePackage(folder) {
  const tree = join(folder, 'tree');
  mkdirSync(join(tree, 'bin'), { recursive: true });
  writeFileSync(
    join(tree, 'bin', 'qelvora'),
    '#!/bin/sh\necho "$$" > "$HOME/started-1.3.0"\nexec "$(dirname "$0")/qelvora-1.3.0" "$@"\n',
    { mode: 0o755 },
  );
  copyFileSync(binary, join(tree, 'bin', 'qelvora-1.3.0'));
  chmodSync(join(tree, 'bin', 'qelvora-1.3.0'), 0o755);
  const file = join(folder, 'package.tar.gz');
  execFileSync('tar', ['-czf', file, '-C', tree, 'bin']);
  return readFileSync(file);
}

function offer(service, signature) {
  service.answer(manifestPath, {
    version: '1.3.0',
    notes: 'تقارير أسرع\nوإصلاحات صغيرة',
    pub_date: '2026-05-01T10:00:00Z',
    platforms: {
      'linux-x86_64': { url: `https://${makerHost}${packagePath}`, signature },
    },
  });
}

async function serviceFor(copy, key) {
  const service = await startMakerService(makerHost);
  services.push(service);
  Object.assign(copy.env, service.env(), { QELVO_TEST_UPDATE_KEY: key.setting });
  return service;
}

async function screenshotTo(session, name) {
  if (!artifacts) return;
  await afterNextPaint(session);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, name), await session.screenshot());
}

// axe-core over what `selector` shows (the dialog or the banner, not the views beneath, which
// are other screens' checks): no violation of impact serious or critical.
async function expectNoSeriousA11yViolations(session, selector) {
  // axe's source is part of the script itself: the page's policy allows no eval.
  const violations = await session.runAsync(
    `${axeSource}
     const done = arguments[arguments.length - 1];
     axe.run(document.querySelector(arguments[0])).then(
       (results) => done(results.violations
         .filter((v) => v.impact === 'serious' || v.impact === 'critical')
         .map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', '))),
       (error) => done(['axe failed: ' + error]));`,
    selector,
  );
  assert.deepEqual(violations, []);
}

function click(session, selector) {
  return session.run(`document.querySelector(${JSON.stringify(selector)}).click(); return true;`);
}

function buttonIn(session, container, label) {
  return session.run(
    `const button = [...document.querySelectorAll(${JSON.stringify(`${container} button`)})]
       .find((b) => b.textContent.trim() === ${JSON.stringify(label)} ||
                    b.getAttribute('aria-label') === ${JSON.stringify(label)});
     if (button) button.click();
     return button !== undefined;`,
  );
}

function buttonLabels(session, container) {
  return session.run(
    `return [...document.querySelectorAll(${JSON.stringify(`${container} button`)})]
       .map((b) => b.getAttribute('aria-label') ?? b.textContent.trim());`,
  );
}

// Every entry under `folder` with its kind and content, to compare a folder before and after.
function treeOf(folder) {
  return execFileSync('find', [folder, '-printf', '%P %y %m %s\\n']).toString().split('\n').sort();
}

function lockHolder(copy) {
  return Number(readFileSync(join(copy.run, `${identifier}.lock`), 'utf8').trim());
}

test('an installed copy updates itself and restarts into the new version', async (t) => {
  const copy = makeInstalledCopy('update');
  const key = makeUpdateKey();
  const service = await serviceFor(copy, key);
  const bytes = makePackage(join(copy.root, 'package'));
  rmSync(join(copy.root, 'package'), { recursive: true });
  service.answer(packagePath, { status: 200, body: bytes, headers: { 'content-type': 'application/gzip' } });
  offer(service, signPackage(bytes, key));

  const running = await startProgram(copy);
  const { session } = running;
  let stored;
  await t.test('the automatic check at start opens the dialog; closed, the banner shows', async () => {
    await whenPage(session, `document.querySelector('${dialog}')`);
    const text = await session.run(`return document.querySelector('${dialog}').textContent;`);
    assert.ok(text.includes('يتوفر إصدار جديد: 1.3.0'), text);
    assert.ok(text.includes('الإصدار المثبت حاليًا: 1.2.0'), text);
    assert.ok(text.includes('تقارير أسرع'), text);
    assert.deepEqual(await buttonLabels(session, dialog), ['إغلاق نافذة التحديث', 'تنزيل وتثبيت', 'لاحقًا']);
    await expectNoSeriousA11yViolations(session, dialog);
    await screenshotTo(session, 'update-dialog.png');

    assert.equal(await buttonIn(session, dialog, 'إغلاق نافذة التحديث'), true);
    await whenPage(session, `document.querySelector('${banner}')`);
    assert.equal(
      await session.run(`return document.querySelector('${banner} [role="status"]').textContent;`),
      'يتوفر إصدار جديد من Qelvora: 1.3.0',
    );
    await expectNoSeriousA11yViolations(session, banner);
    await screenshotTo(session, 'update-banner.png');
    assert.equal(await buttonIn(session, banner, 'التفاصيل'), true);
    await whenPage(session, `document.querySelector('${dialog}')`);
  });

  await t.test('install: backed up, swapped in, restarted from the install folder', async () => {
    // Household data of its own, at a revision past the first.
    const loaded = await session.invoke('load_snapshot', {});
    const data = { ...loaded.value.data, familyProfile: { ...loaded.value.data.familyProfile, name: 'عائلة التحديث', isConfigured: true } };
    const saved = await session.invoke('save_snapshot', { data, expectedRevision: loaded.value.revision });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    stored = (await session.invoke('load_snapshot', {})).value;
    const oldPid = running.pid;

    assert.equal(await buttonIn(session, dialog, 'تنزيل وتثبيت'), true);
    const marker = join(copy.home, 'started-1.3.0');
    await whenFolderSettles(copy.home, () => existsSync(marker) && readFileSync(marker, 'utf8').endsWith('\n'), 60_000);
    const newPid = Number(readFileSync(marker, 'utf8').trim());
    await whenEnded(oldPid);
    await whenFolderSettles(copy.run, () => existsSync(join(copy.run, `${identifier}.sock`)) && lockHolder(copy) === newPid, 30_000);

    assert.deepEqual(readdirSync(copy.app), ['bin']);
    assert.deepEqual(readdirSync(join(copy.app, 'bin')).sort(), ['qelvora', 'qelvora-1.3.0']);
    assert.ok(readFileSync(copy.exe, 'utf8').includes('started-1.3.0'));
    // Nothing of the update is left beside the program, and the data folder was not in its way.
    assert.deepEqual(readdirSync(copy.root).sort(), ['app', 'home', 'run']);
    assert.equal(readdirSync(join(copy.data, 'Backups')).length, 1);

    process.kill(newPid, 'SIGTERM');
    await whenEnded(newPid);
    // Only now: the restarted process still writes to the driver's output.
    await running.driver.stop();
  });

  await t.test('the new version holds the household data unchanged, at the same revision', async () => {
    const again = await startProgram(copy);
    try {
      const now = await again.session.invoke('load_snapshot', {});
      assert.equal(now.ok, true, JSON.stringify(now));
      assert.equal(now.value.revision, stored.revision);
      assert.deepEqual(now.value.data, stored.data);
      // It started through the package's starter.
      assert.equal(Number(readFileSync(join(copy.home, 'started-1.3.0'), 'utf8').trim()), again.pid);
    } finally {
      await stopProgram(copy, again);
    }
  });
});

test('a forged package leaves the installed copy as it was, with the dialog error', async () => {
  const copy = makeInstalledCopy('forged');
  const key = makeUpdateKey();
  const service = await serviceFor(copy, key);
  const bytes = makePackage(join(copy.root, 'package'));
  rmSync(join(copy.root, 'package'), { recursive: true });
  // Signed by another key that claims the build's key id.
  const forger = { ...makeUpdateKey(), id: key.id };
  service.answer(packagePath, { status: 200, body: bytes, headers: { 'content-type': 'application/gzip' } });
  offer(service, signPackage(bytes, forger));
  const before = treeOf(copy.app);

  const running = await startProgram(copy);
  const { session } = running;
  try {
    await whenPage(session, `document.querySelector('${dialog}')`);
    assert.equal(await buttonIn(session, dialog, 'تنزيل وتثبيت'), true);
    await whenPage(session, `document.querySelector('${dialog} [role="alert"]')`);
    assert.equal(
      await session.run(`return document.querySelector('${dialog} [role="alert"]').textContent;`),
      "تعذر تنزيل التحديث أو تثبيته:The package's signature does not match its content" +
        'تحقق من اتصال الإنترنت ثم أعد المحاولة — بياناتك لم تتأثر بشيء.',
    );
    assert.deepEqual(await buttonLabels(session, dialog), ['إغلاق نافذة التحديث', 'إعادة المحاولة', 'إغلاق']);
    await expectNoSeriousA11yViolations(session, dialog);
    await screenshotTo(session, 'update-dialog-error.png');
    assert.deepEqual(treeOf(copy.app), before);
    assert.deepEqual(readdirSync(copy.root).sort(), ['app', 'home', 'run']);
    // The backup made before the download stays.
    assert.equal(readdirSync(join(copy.data, 'Backups')).length, 1);
    // Still the same program, answering.
    assert.equal(lockHolder(copy), running.pid);
    assert.equal((await session.invoke('get_is_portable', {})).value, false);
  } finally {
    await stopProgram(copy, running);
  }
});

test('an install killed while it downloads leaves nothing beside the program after the next start', async () => {
  const copy = makeInstalledCopy('killed');
  const key = makeUpdateKey();
  const service = await serviceFor(copy, key);
  const bytes = makePackage(join(copy.root, 'package'));
  rmSync(join(copy.root, 'package'), { recursive: true });
  const held = 100_000;
  service.answer(packagePath, { status: 200, body: bytes, headers: { 'content-type': 'application/gzip' }, hold: held });
  offer(service, signPackage(bytes, key));
  // Beside the program, of names close to the staging folders' but not theirs: left alone.
  mkdirSync(join(copy.root, '.app-update-mine'));
  writeFileSync(join(copy.root, '.app-update-mine', 'notes'), 'mine');
  writeFileSync(join(copy.root, '.app-update-Zz9999'), 'a file');
  const isStaging = (name) => /^\.app-update-[A-Za-z0-9]{6}$/.test(name) && name !== '.app-update-Zz9999';
  const staging = () => readdirSync(copy.root).filter(isStaging);

  const running = await startProgram(copy);
  const { session } = running;
  await whenPage(session, `document.querySelector('${dialog}')`);
  assert.equal(await buttonIn(session, dialog, 'تنزيل وتثبيت'), true);
  await whenFolderSettles(copy.root, () => staging().length === 1, 30_000);
  const folder = join(copy.root, staging()[0]);
  const part = join(folder, 'package.tar.gz');
  await whenFolderSettles(folder, () => existsSync(part) && readFileSync(part).length === held, 30_000);
  process.kill(running.pid, 'SIGKILL');
  await whenEnded(running.pid);
  await running.driver.stop();
  // The kill left the download where it was.
  assert.deepEqual(staging(), [folder.slice(copy.root.length + 1)]);

  service.answer(manifestPath, { status: 204, body: '' });
  const again = await startProgram(copy);
  try {
    await whenFolderSettles(copy.root, () => staging().length === 0);
    assert.deepEqual(readdirSync(copy.root).sort(), ['.app-update-Zz9999', '.app-update-mine', 'app', 'home', 'run']);
    assert.equal(readFileSync(join(copy.root, '.app-update-mine', 'notes'), 'utf8'), 'mine');
    assert.deepEqual(readdirSync(join(copy.app, 'bin')), ['qelvora']);
  } finally {
    await stopProgram(copy, again);
  }
});

test('a portable copy offers only the download page', async () => {
  const copy = makePortableCopy('update-portable', binary, roots);
  const key = makeUpdateKey();
  const service = await serviceFor(copy, key);
  offer(service, 'c2ln');
  // The link opener notes the address it was given.
  const opened = join(copy.out, 'opened');
  const opener = join(copy.root, 'opener');
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" > '${opened}.part'\nmv '${opened}.part' '${opened}'\n`);
  chmodSync(opener, 0o755);
  copy.env.QELVO_TEST_LINK_OPENER = opener;
  const running = await startProgram(copy);
  const { session } = running;
  try {
    await whenPage(session, `document.querySelector('${dialog}')`);
    const text = await session.run(`return document.querySelector('${dialog}').textContent;`);
    assert.ok(text.includes('النسخة المحمولة لا تُحدَّث ذاتيًا'), text);
    assert.deepEqual(await buttonLabels(session, dialog), ['إغلاق نافذة التحديث', 'فتح صفحة التنزيل', 'لاحقًا']);
    await expectNoSeriousA11yViolations(session, dialog);
    await screenshotTo(session, 'update-dialog-portable.png');

    assert.equal(await buttonIn(session, dialog, 'فتح صفحة التنزيل'), true);
    await whenFolderSettles(copy.out, () => existsSync(opened));
    assert.equal(readFileSync(opened, 'utf8'), `https://${makerHost}/qelvora-windows/\n`);
    assert.equal(service.requests.some((request) => request.path === packagePath), false);
    assert.equal(existsSync(join(copy.root, 'app', 'qelvora')), true);
    assert.deepEqual(readdirSync(join(copy.root, 'app')).sort(), ['Data', 'portable.flag', 'qelvora']);
  } finally {
    await stopProgram(copy, running);
  }
});
