// The installed edition, from its package to its removal: scripts/package packs the program of
// this build tree (signed with a key made here), the package's install.sh installs it into a
// throw-away home whose path needs quoting in an exec line, the desktop finds a valid menu entry,
// valid metadata and the icon in the hicolor theme, the entry's exec line starts the program to
// its first screen with its class and icon, an update through the update client replaces the
// program's folder and the entry still starts it, and --uninstall removes what the install put
// there and leaves the household's data. Run under xvfb-run like the other desktop tests.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, stopProgram, whenEnded, whenFolderSettles, whenPage } from './harness.mjs';
import { startMakerService } from './maker_service.mjs';
import { readPng, writePng } from './png.mjs';

const build = process.env.QELVO_BUILD_DIR;
const testService = process.env.QELVORA_TEST_SERVICE_BINARY;
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const artifacts = process.env.QELVO_E2E_ARTIFACTS;
const { identifier, makerHost, version, updatePath } = JSON.parse(
  readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'),
);
if (!build || !testService) {
  throw new Error('QELVO_BUILD_DIR and QELVORA_TEST_SERVICE_BINARY must name the build tree and its test build');
}
if (!process.env.DISPLAY) throw new Error('run under xvfb-run: no DISPLAY');

const root = mkdtempSync(join(tmpdir(), 'qelvo-e2e-package-'));
const services = [];
after(async () => {
  for (const service of services) await service.dispose();
  rmSync(root, { recursive: true, force: true, maxRetries: 5 });
});

// A home with a blank in its path, as the exec line must quote it.
const home = join(root, 'family home');
const run = join(root, 'run');
const program = join(home, '.local', 'lib', identifier);
const share = join(home, '.local', 'share');
const entryFile = join(share, 'applications', `${identifier}.desktop`);
const dataFolder = join(share, identifier);
mkdirSync(home);
mkdirSync(run, { mode: 0o700 });
const env = {
  PATH: process.env.PATH,
  DISPLAY: process.env.DISPLAY,
  HOME: home,
  XDG_RUNTIME_DIR: run,
  NO_AT_BRIDGE: '1',
  https_proxy: 'http://127.0.0.1:1',
  QELVO_TEST_AUTOMATION: '1',
};
if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;

function runTool(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (result.error) throw result.error;
  return { status: result.status, output: `${result.stdout}${result.stderr}` };
}

// Every file under `folder` with its bytes, to compare two trees.
function filesOf(folder, prefix = '') {
  const files = {};
  for (const entry of readdirSync(join(folder, prefix), { withFileTypes: true })) {
    const path = join(prefix, entry.name);
    if (entry.isDirectory()) Object.assign(files, filesOf(folder, path));
    else files[path] = readFileSync(join(folder, path)).toString('base64');
  }
  return files;
}

// The value of `key` in the desktop entry's main group.
function entryValue(text, key) {
  const line = text.split('\n').find((candidate) => candidate.startsWith(`${key}=`));
  return line?.slice(key.length + 1);
}

// The arguments of an exec line, read as the desktop entry format says: the string escapes
// first, then the quoting (inside double quotes a backslash escapes " ` $ and itself).
function execArguments(value) {
  const escapes = { s: ' ', n: '\n', t: '\t', r: '\r', '\\': '\\' };
  let text = '';
  for (let i = 0; i < value.length; i++) {
    if (value[i] === '\\' && escapes[value[i + 1]] !== undefined) text += escapes[value[++i]];
    else text += value[i];
  }
  const args = [];
  let current = null;
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '\\' && '"`$\\'.includes(text[i + 1])) current += text[++i];
      else if (c === '"') quoted = false;
      else current += c;
    } else if (c === '"') {
      quoted = true;
      current ??= '';
    } else if (c === ' ') {
      if (current !== null) args.push(current);
      current = null;
    } else {
      current = (current ?? '') + c;
    }
  }
  assert.equal(quoted, false, `unterminated quote in ${value}`);
  if (current !== null) args.push(current);
  return args;
}

// Starts the program the way the menu does, from the installed entry's exec line.
async function startFromMenu() {
  const args = execArguments(entryValue(readFileSync(entryFile, 'utf8'), 'Exec'));
  assert.deepEqual(args, [join(program, 'bin', 'qelvora')]);
  const copy = { exe: args[0], env, run };
  return { copy, running: await startProgram(copy) };
}

// The program's main window on this display: its id, class and icons (_NET_WM_ICON).
function mainWindow(pid) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  for (const [, id, width] of tree.matchAll(/^\s+(0x[0-9a-f]+) "[^"]*": \([^)]*\)\s+(\d+)x\d+/gm)) {
    if (Number(width) < 380) continue;
    const properties = execFileSync('xprop', ['-id', id, '_NET_WM_PID', 'WM_CLASS'], { encoding: 'utf8' });
    if (!properties.includes(`_NET_WM_PID(CARDINAL) = ${pid}\n`)) continue;
    const icon = execFileSync('xprop', ['-len', '100000000', '-id', id, '-notype', '32c', '_NET_WM_ICON'], {
      encoding: 'utf8',
      maxBuffer: 64 << 20,
    });
    const numbers = icon.slice(icon.indexOf('=') + 1).split(',').map(Number);
    const icons = [];
    for (let at = 0; at + 2 <= numbers.length; ) {
      const [w, h] = [numbers[at], numbers[at + 1]];
      const pixels = Buffer.alloc(w * h * 4);
      numbers.slice(at + 2, at + 2 + w * h).forEach((argb, i) => {
        pixels.set([(argb >>> 16) & 255, (argb >>> 8) & 255, argb & 255, argb >>> 24], i * 4);
      });
      icons.push({ width: w, height: h, pixels });
      at += 2 + w * h;
    }
    return { id, wmClass: /WM_CLASS\(STRING\) = (.*)/.exec(properties)[1], icons };
  }
  throw new Error(`no window of the program ${pid} on this display`);
}

// A picture of the window as a window list shows it: its icon from _NET_WM_ICON, each size, in a
// bar above what the page shows.
function windowPicture(icons, screenshot) {
  const page = readPng(screenshot);
  const bar = 16 + Math.max(...icons.map((icon) => icon.height));
  const width = Math.max(page.width, icons.reduce((sum, icon) => sum + icon.width + 16, 16));
  const picture = { width, height: bar + page.height, pixels: Buffer.alloc(width * (bar + page.height) * 4) };
  for (let i = 0; i < width * bar; i++) picture.pixels.set([48, 48, 56, 255], i * 4);
  let left = 16;
  for (const icon of icons) {
    for (let y = 0; y < icon.height; y++) {
      for (let x = 0; x < icon.width; x++) {
        const from = (y * icon.width + x) * 4;
        const to = ((8 + y) * width + left + x) * 4;
        const alpha = icon.pixels[from + 3] / 255;
        for (let c = 0; c < 3; c++) {
          picture.pixels[to + c] = Math.round(icon.pixels[from + c] * alpha + picture.pixels[to + c] * (1 - alpha));
        }
      }
    }
    left += icon.width + 16;
  }
  for (let y = 0; y < page.height; y++) {
    page.pixels.copy(picture.pixels, ((bar + y) * width) * 4, y * page.width * 4, (y + 1) * page.width * 4);
  }
  return writePng(picture);
}

function lockHolder() {
  return Number(readFileSync(join(run, `${identifier}.lock`), 'utf8').trim());
}

test('the package installs, starts from the menu, updates itself and uninstalls', async (t) => {
  // A throw-away signing key, outside the repository; scripts/package takes it from the
  // environment.
  const keys = join(root, 'keys');
  mkdirSync(keys);
  execFileSync('minisign', ['-G', '-W', '-p', join(keys, 'public.key'), '-s', join(keys, 'secret.key')], {
    stdio: 'ignore',
  });
  const out = join(root, 'out');
  const name = `qelvora-${version}-linux-x86_64.tar.gz`;
  const unpacked = join(root, 'unpacked');
  let manifest;

  await t.test('scripts/package makes the signed package and its manifest', () => {
    const made = runTool(join(sourceDir, 'scripts', 'package'), ['--out', out, '--build', build], {
      env: { ...process.env, QELVO_PACKAGE_KEY: readFileSync(join(keys, 'secret.key'), 'utf8') },
    });
    assert.equal(made.status, 0, made.output);
    assert.match(made.output, /warning: the key is not the build's update key/);
    assert.equal(made.output.includes(readFileSync(join(keys, 'secret.key'), 'utf8').split('\n')[1]), false);
    assert.deepEqual(readdirSync(out).sort(), ['latest.json', name, `${name}.minisig`]);
    const checked = runTool('minisign', ['-V', '-q', '-p', join(keys, 'public.key'), '-m', join(out, name)]);
    assert.equal(checked.status, 0, checked.output);
    manifest = JSON.parse(readFileSync(join(out, 'latest.json'), 'utf8'));
    const folder = updatePath.slice(0, updatePath.lastIndexOf('/'));
    assert.deepEqual(manifest, {
      version,
      notes: '',
      pub_date: manifest.pub_date,
      platforms: {
        'linux-x86_64': {
          url: `https://${makerHost}${folder}/${name}`,
          signature: readFileSync(join(out, `${name}.minisig`)).toString('base64'),
        },
      },
    });
    assert.match(manifest.pub_date, /^\d{4}-\d\d-\d\dT00:00:00Z$/);

    mkdirSync(unpacked);
    execFileSync('tar', ['-xzf', join(out, name), '-C', unpacked]);
    assert.deepEqual(readdirSync(unpacked).sort(), ['bin', 'install.sh', 'share']);
    // The same install step as `cmake --install` to /usr/local.
    const template = readFileSync(join(unpacked, 'share', 'applications', `${identifier}.desktop`), 'utf8');
    assert.equal(entryValue(template, 'Exec'), '/usr/local/bin/qelvora');
  });

  // Another program's menu entry and icon, which nothing here may touch.
  const others = {
    [join('applications', 'org.example.Other.desktop')]: '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n',
    [join('icons', 'hicolor', '48x48', 'apps', 'org.example.Other.png')]: readFileSync(
      join(build, 'desktop', 'icons', '48.png'),
    ),
  };
  for (const [path, content] of Object.entries(others)) {
    mkdirSync(join(share, path, '..'), { recursive: true });
    writeFileSync(join(share, path), content);
  }

  await t.test('install.sh installs for the user, with the menu entry and the icons', () => {
    const installed = runTool(join(unpacked, 'install.sh'), [], { env });
    assert.equal(installed.status, 0, installed.output);
    assert.deepEqual(filesOf(program), filesOf(unpacked));
    const entry = readFileSync(entryFile, 'utf8');
    assert.equal(entryValue(entry, 'Exec'), `"${join(program, 'bin', 'qelvora')}"`);
    assert.equal(entryValue(entry, 'Icon'), identifier);
    assert.equal(entryValue(entry, 'Categories'), 'Office;Finance;');

    for (const file of [entryFile, join(unpacked, 'share', 'applications', `${identifier}.desktop`)]) {
      assert.deepEqual(runTool('desktop-file-validate', [file]), { status: 0, output: '' }, file);
    }
    const metadata = runTool('appstreamcli', [
      'validate', '--no-net', '--strict', '--pedantic', join(program, 'share', 'metainfo', `${identifier}.metainfo.xml`),
    ]);
    assert.equal(metadata.status, 0, metadata.output);

    // The theme holds the icon at each size, and its cache (made by install.sh) is sound.
    const hicolor = join(share, 'icons', 'hicolor');
    for (const size of [16, 22, 24, 32, 48, 64, 128, 256, 512]) {
      const icon = readPng(readFileSync(join(hicolor, `${size}x${size}`, 'apps', `${identifier}.png`)));
      assert.deepEqual([icon.width, icon.height], [size, size]);
    }
    assert.ok(existsSync(join(hicolor, 'scalable', 'apps', `${identifier}.svg`)));
    assert.ok(existsSync(join(hicolor, 'icon-theme.cache')));
    const cache = runTool('gtk-update-icon-cache', ['--validate', hicolor]);
    assert.equal(cache.status, 0, cache.output);
  });

  await t.test('the entry starts the program to its first screen, with its class and icon', async () => {
    const { copy, running } = await startFromMenu();
    try {
      await whenPage(running.session, `document.querySelector('.app-layout')`);
      const window = mainWindow(running.pid);
      const startupClass = entryValue(readFileSync(entryFile, 'utf8'), 'StartupWMClass');
      assert.equal(window.wmClass, `"${startupClass}", "${startupClass}"`);
      // The window's icon is the theme's, pixel for pixel, at each size it carries.
      assert.deepEqual(window.icons.map((icon) => icon.width), [16, 22, 24, 32, 48, 64, 128, 256]);
      for (const icon of window.icons) {
        const themed = readPng(
          readFileSync(join(share, 'icons', 'hicolor', `${icon.width}x${icon.width}`, 'apps', `${identifier}.png`)),
        );
        assert.ok(themed.pixels.equals(icon.pixels), `the window's ${icon.width} px icon`);
      }
      if (artifacts) {
        mkdirSync(artifacts, { recursive: true });
        writeFileSync(join(artifacts, 'package-window.png'), windowPicture(window.icons, await running.session.screenshot()));
      }
    } finally {
      await stopProgram(copy, running);
    }
    assert.ok(existsSync(join(dataFolder, 'qelvo.sqlite')));
  });

  await t.test('an update replaces the program folder and the entry still starts it', async () => {
    // The running version must reach the stand-in of the maker's service, so the test build
    // stands in for it; the update then brings the package's own program back.
    copyFileSync(testService, join(program, 'bin', 'qelvora'));
    const entryBefore = readFileSync(entryFile, 'utf8');
    const service = await startMakerService(makerHost);
    services.push(service);
    const { url } = manifest.platforms['linux-x86_64'];
    service.answer(updatePath, { ...manifest, version: '1.3.0' });
    service.answer(new URL(url).pathname, {
      status: 200,
      body: readFileSync(join(out, name)),
      headers: { 'content-type': 'application/gzip' },
    });
    Object.assign(env, service.env(), {
      QELVO_TEST_UPDATE_KEY: readFileSync(join(keys, 'public.key')).toString('base64'),
    });

    const { running } = await startFromMenu();
    const dialog = '[role="dialog"][aria-label="تحديث التطبيق"]';
    await whenPage(running.session, `document.querySelector('${dialog}')`);
    const clicked = await running.session.run(
      `const button = [...document.querySelectorAll('${dialog} button')].find((b) => b.textContent.trim() === 'تنزيل وتثبيت');
       button?.click();
       return button !== undefined;`,
    );
    assert.equal(clicked, true);
    // The restart: a new process of the installed program holds the single-instance lock.
    const oldPid = running.pid;
    const restarted = () =>
      existsSync(join(run, `${identifier}.sock`)) &&
      existsSync(join(run, `${identifier}.lock`)) &&
      ![0, oldPid].includes(lockHolder());
    await whenFolderSettles(run, restarted, 60_000);
    const newPid = lockHolder();
    await whenEnded(oldPid);
    // The package's program runs now, from the same place.
    assert.deepEqual(filesOf(program), filesOf(unpacked));
    assert.equal(readlinkSync(`/proc/${newPid}/exe`), join(program, 'bin', 'qelvora'));
    process.kill(newPid, 'SIGTERM');
    await whenEnded(newPid);
    // Only now: the restarted process still writes to the driver's output.
    await running.driver.stop();
    // Nothing of the update is left beside the program; the backup taken before it is kept.
    assert.deepEqual(readdirSync(join(home, '.local', 'lib')), [identifier]);
    assert.equal(readdirSync(join(dataFolder, 'Backups')).length, 1);
    assert.equal(readFileSync(entryFile, 'utf8'), entryBefore);

    const { copy, running: again } = await startFromMenu();
    await stopProgram(copy, again);
  });

  await t.test('--uninstall removes what the install put there and keeps the data', () => {
    const household = filesOf(dataFolder);
    const removed = runTool(join(program, 'install.sh'), ['--uninstall'], { env });
    assert.equal(removed.status, 0, removed.output);
    assert.ok(removed.output.includes(dataFolder), removed.output);
    assert.equal(existsSync(program), false);
    assert.deepEqual(readdirSync(join(home, '.local', 'lib')), []);
    assert.equal(existsSync(entryFile), false);
    const left = Object.keys(filesOf(share)).filter((path) => path.includes(identifier) && !path.startsWith(`${identifier}/`));
    assert.deepEqual(left, []);
    assert.deepEqual(filesOf(dataFolder), household);
    for (const [path, content] of Object.entries(others)) {
      assert.deepEqual(readFileSync(join(share, path)), Buffer.from(content), path);
    }
    const cache = runTool('gtk-update-icon-cache', ['--validate', join(share, 'icons', 'hicolor')]);
    assert.equal(cache.status, 0, cache.output);
  });
});
