// The real program under Xvfb, driven by WebKitWebDriver, in throw-away folders: a portable copy
// (the executable beside a "portable.flag" file) and an installed copy with XDG folders of its
// own. Run under xvfb-run with QELVORA_BINARY naming the built program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  statSync,
  watch,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { connect } from 'node:net';
import { desktopTestFile, programEnvironment } from './harness.mjs';
import { Driver, freePort } from './webdriver.mjs';

const { binary, artifacts, roots } = desktopTestFile();
const closeRequester = process.env.QELVO_SEND_CLOSE_REQUEST;
const sourceDir = process.env.QELVO_SOURCE_DIR ?? new URL('../../..', import.meta.url).pathname;
const settings = JSON.parse(readFileSync(join(sourceDir, 'settings/product.json'), 'utf8'));
const identifier = settings.identifier;
const setupLead = 'Failed to setup app: error encountered during setup hook: ';

if (!closeRequester) throw new Error('QELVO_SEND_CLOSE_REQUEST must name the close-request helper');

// A fresh folder with the program copied in ("app"), a private runtime folder ("run") and a
// home of its own ("home").
function makeCopy({ portable }) {
  const root = mkdtempSync(join(tmpdir(), 'qelvo-e2e-'));
  roots.push(root);
  for (const name of ['app', 'home']) mkdirSync(join(root, name));
  mkdirSync(join(root, 'run'), { mode: 0o700 });
  const exe = join(root, 'app', 'qelvora');
  copyFileSync(binary, exe);
  chmodSync(exe, 0o755);
  if (portable) writeFileSync(join(root, 'app', 'portable.flag'), '');
  const env = programEnvironment(root);
  return { root, exe, env, run: join(root, 'run'), data: join(root, 'app', 'Data') };
}

// Starts a program directly (not through the driver) and waits for it to end.
async function runDirectly(exe, env, args = []) {
  const child = spawn(exe, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const [code] = await once(child, 'exit');
  return { code, stderr };
}

function lockPid(run) {
  const text = readFileSync(join(run, `${identifier}.lock`), 'utf8').trim();
  return Number(text);
}

function alive(pid) {
  return existsSync(`/proc/${pid}`);
}

// Resolves once `check()` holds, re-checking whenever something in `folder` changes; fails
// after `ms` milliseconds.
function whenFolderSettles(folder, check, ms = 10_000) {
  return new Promise((resolve, reject) => {
    const watcher = watch(folder);
    const timer = setTimeout(() => {
      watcher.close();
      reject(new Error(`condition not met within ${ms} ms in ${folder}`));
    }, ms);
    const probe = () => {
      let value;
      try {
        value = check();
      } catch {
        return;
      }
      if (value) {
        clearTimeout(timer);
        watcher.close();
        resolve(value);
      }
    };
    watcher.on('change', probe);
    probe();
  });
}

// Every entry under `folder` with its size and modification time, outside `except`.
function tree(folder, except = []) {
  const entries = [];
  const walk = (dir, prefix) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      const rel = prefix + name;
      if (except.includes(rel)) continue;
      const info = statSync(path);
      entries.push(`${rel} ${info.isDirectory() ? 'dir' : info.size} ${info.mtimeMs}`);
      if (info.isDirectory()) walk(path, rel + '/');
    }
  };
  walk(folder, '');
  return entries;
}

function fixture(name) {
  return JSON.parse(readFileSync(join(sourceDir, 'tests/fixtures', name), 'utf8'));
}

// A portable copy driven with its start-up trace on (the driver's log carries it), stopped when
// the test `t` ends.
async function startTraced(t) {
  const copy = makeCopy({ portable: true });
  const driver = await Driver.start({
    ...copy.env,
    QELVO_TEST_AUTOMATION: '1',
    QELVO_TEST_STARTUP_TRACE: '1',
  });
  t.after(() => driver.stop());
  const session = await driver.session(copy.exe);
  await session.loaded();
  const pid = lockPid(copy.run);
  t.after(() => process.kill(pid, 'SIGTERM'));
  return { copy, driver, session, pid };
}

test('portable copy', async (t) => {
  const copy = makeCopy({ portable: true });
  const driver = await Driver.start({ ...copy.env, QELVO_TEST_AUTOMATION: '1' });
  t.after(() => driver.stop());
  const session = await driver.session(copy.exe);
  await session.loaded();

  await t.test('shows the embedded page in a window of the configured size', async () => {
    assert.equal(await session.url(), 'qelvo://localhost/index.html');
    const page = await session.run(`return {
      title: document.title,
      width: window.innerWidth,
      height: window.innerHeight,
      bridge: typeof window.__QELVO_SHELL__.invoke,
      frozen: Object.isFrozen(window.__QELVO_SHELL__),
    };`);
    assert.deepEqual(page, {
      title: settings.productNameAr,
      width: 1280,
      height: 860,
      bridge: 'function',
      frozen: true,
    });
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, 'portable-window.png'), await session.screenshot());
    }
    // Centred on the 1920 x 1080 screen of the test's X server, and no smaller than 380 x 600.
    assert.deepEqual(await session.rect(), { x: 320, y: 110, width: 1280, height: 860 });
    assert.deepEqual(await session.setRect({ width: 200, height: 300 }), {
      x: 320,
      y: 110,
      width: 380,
      height: 600,
    });
    await session.setRect({ width: 1280, height: 860 });
  });

  await t.test('keeps its data in Data beside the executable', async () => {
    for (const name of ['qelvo.sqlite', 'Backups', 'cache', 'WebView2']) {
      assert.ok(existsSync(join(copy.data, name)), `Data/${name}`);
    }
    assert.deepEqual(await session.invoke('get_is_portable', {}), { ok: true, value: true });
    // The answer's text as the page parsed it, members in the host's order.
    const text = await session.runAsync(`const done = arguments[0];
      window.__QELVO_SHELL__.invoke('get_data_paths', {}).then((v) => done(JSON.stringify(v)));`);
    assert.equal(
      text,
      JSON.stringify({
        database: join(copy.data, 'qelvo.sqlite'),
        backups: join(copy.data, 'Backups'),
        cache: join(copy.data, 'cache'),
      }),
    );
  });

  await t.test('loads and saves the snapshot with its revision', async () => {
    const snapshot = fixture('snapshot-minimal.json');
    // The interface saves its default snapshot into a new database at start, racing with this
    // test: save on the revision just read until no other save came between. Once one of ours
    // is stored, the page writes nothing more by itself.
    let base;
    let saved;
    for (let attempt = 0; attempt < 5 && !saved?.ok; attempt += 1) {
      const loaded = await session.invoke('load_snapshot', {});
      assert.equal(loaded.ok, true, loaded.error);
      base = loaded.value.revision;
      saved = await session.invoke('save_snapshot', { data: snapshot, expectedRevision: base });
    }
    assert.deepEqual(saved, { ok: true, value: base + 1 });

    assert.deepEqual(
      await session.invoke('save_snapshot', { data: snapshot, expectedRevision: String(base) }),
      {
        ok: false,
        type: 'string',
        error: `invalid args \`expectedRevision\` for command \`save_snapshot\`: invalid type: string "${base}", expected i64`,
      },
    );
    assert.deepEqual(
      await session.invoke('save_snapshot', { data: snapshot, expectedRevision: base }),
      {
        ok: false,
        type: 'string',
        error: `REVISION_CONFLICT: expected ${base}, current ${base + 1}; reload before saving`,
      },
    );
    assert.deepEqual(await session.invoke('load_snapshot', {}), {
      ok: true,
      value: { data: snapshot, revision: base + 1 },
    });
  });

  await t.test('a save goes as pieces of the text sent before it, whole when they do not fit', async () => {
    const answer = await session.runAsync(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const shell = window.__QELVO_SHELL__;
        const { data, revision } = await shell.invoke('load_snapshot', {});
        const dataText = JSON.stringify(data);
        let asked = 0;
        const whole = (r) => () => {
          asked += 1;
          return '{"data":' + dataText + ',"expectedRevision":' + r + '}';
        };
        const tail = (r) => ',"expectedRevision":' + r + '}';
        const steps = [];
        steps.push(await shell.invokePatch('save_snapshot', null, whole(revision)), asked);
        const kept = [8, 8 + dataText.length];
        steps.push(
          await shell.invokePatch('save_snapshot', ['{"data":', kept, tail(revision + 1)],
            whole(revision + 1)),
          asked);
        // A stretch beyond the end of the text the host kept.
        const beyond = [8, 8 + dataText.length + 50];
        steps.push(
          await shell.invokePatch('save_snapshot', ['{"data":', beyond, tail(revision + 2)],
            whole(revision + 2)),
          asked);
        steps.push(await shell.invokePatch('save_snapshot', [], 'not a function').catch((e) => e));
        const after = await shell.invoke('load_snapshot', {});
        return { steps, revision, after: after.revision, same: JSON.stringify(after.data) === dataText };
      })().then(done, (error) => done({ error: String(error) }));`);
    assert.equal(answer.error, undefined);
    const r = answer.revision;
    // Whole (asked once), then a patch (not asked), then whole again (asked a second time).
    assert.deepEqual(answer.steps, [r + 1, 1, r + 2, 1, r + 3, 2, 'the arguments must be a JSON text']);
    assert.equal(answer.after, r + 3);
    assert.equal(answer.same, true);
  });

  await t.test("a load's answer is kept for the next save to be pieces of it", async () => {
    const answer = await session.runAsync(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const shell = window.__QELVO_SHELL__;
        const { answer, text } = await shell.invokeKeepingAnswer('load_snapshot', {});
        const dataText = JSON.stringify(answer.data);
        let asked = 0;
        const r = answer.revision;
        const whole = () => {
          asked += 1;
          return '{"data":' + dataText + ',"expectedRevision":' + r + '}';
        };
        const saved = await shell.invokePatch('save_snapshot',
          ['{"data":', [8, 8 + dataText.length], ',"expectedRevision":' + r + '}'], whole);
        const after = await shell.invoke('load_snapshot', {});
        return { r, saved, asked, text: text === JSON.stringify(answer), same: JSON.stringify(after.data) === dataText };
      })().then(done, (error) => done({ error: String(error) }));`);
    assert.equal(answer.error, undefined);
    // The answer's own text, and a save that went as a patch on it (its whole text not asked for).
    assert.deepEqual(answer, { r: answer.r, saved: answer.r + 1, asked: 0, text: true, same: true });
  });

  await t.test('refuses unknown names and operations it does not grant', async () => {
    assert.deepEqual(await session.invoke('Load_snapshot', {}), {
      ok: false,
      type: 'string',
      error: 'Command Load_snapshot not found',
    });
    assert.deepEqual(await session.invoke('shell:dialog|open', {}), {
      ok: false,
      type: 'string',
      error: 'Command shell:dialog|open not allowed by ACL',
    });
  });

  await t.test('blocks inline scripts, eval and new windows', async () => {
    const outcome = await session.run(`
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(script);
      let evaluated;
      try { evaluated = eval('"ran"'); } catch (error) { evaluated = error.name; }
      return { inline: window.__inlineRan === true, evaluated, opened: window.open('https://example.org/') };`);
    assert.deepEqual(outcome, { inline: false, evaluated: 'EvalError', opened: null });
  });

  // The limit only stops a second start that waits for the first one to end (which never ends
  // here) from holding the suite; how fast it ends is the start-up benchmark's business.
  await t.test('a second start hands over and ends while the first runs on', { timeout: 60_000 }, async () => {
    const first = lockPid(copy.run);
    const before = tree(copy.data, ['WebView2']);
    const second = await runDirectly(copy.exe, copy.env);
    assert.equal(second.code, 0, second.stderr);
    assert.equal(second.stderr, '');
    assert.equal(lockPid(copy.run), first);
    assert.equal(alive(first), true);
    assert.deepEqual(tree(copy.data, ['WebView2']), before);
  });

  await t.test('restart_app leaves a new process that is the first instance', async () => {
    const old = lockPid(copy.run);
    const commandLine = readFileSync(`/proc/${old}/cmdline`);
    // The old process may end before the driver hears back.
    await session
      .run("window.__QELVO_SHELL__.invoke('restart_app', {}); return true;")
      .catch(() => {});
    const fresh = await whenFolderSettles(copy.run, () => {
      const pid = lockPid(copy.run);
      return pid !== old && alive(pid) && existsSync(join(copy.run, `${identifier}.sock`))
        ? pid
        : null;
    });
    t.after(() => process.kill(fresh, 'SIGTERM'));
    assert.equal(alive(old), false);
    assert.deepEqual(readFileSync(`/proc/${fresh}/cmdline`), commandLine);
    const third = await runDirectly(copy.exe, copy.env);
    assert.equal(third.code, 0, third.stderr);
    assert.equal(lockPid(copy.run), fresh);
  });
});

// What page code could try on its own, past the page script: posts to the command channel that
// the host must not read, the key that lets a call be read, another local service, and another
// letter case of the page's origin.
test('page code gets past neither the bridge, the policy nor the guard', async (t) => {
  const { driver, session, pid } = await startTraced(t);

  await t.test('a body that is not the page script\'s text is answered with a failure', async () => {
    const wrongType = { status: 415, text: 'Command bodies must be text/plain;charset=UTF-8' };
    const noKey = { status: 403, text: "the request does not come from the program's page script" };
    const cases = [
      ['no body', wrongType],
      ['an empty Blob', wrongType],
      ['a Blob', wrongType],
      ['a File', wrongType],
      ['a File typed as text', wrongType],
      ['a form with a file', wrongType],
      ['a form of texts', wrongType],
      ['bytes', wrongType],
      // The page script's content type set by hand: only the key is missing.
      ['a Blob with the content type set by hand', noKey],
      ['a text without the key', noKey],
      // WebKit itself refuses to upload a stream; nothing reaches the host.
      ['a stream', { error: 'NotSupportedError: ReadableStream uploading is not supported' }],
    ];
    const answers = await session.runAsync(
      `const [kinds, done] = arguments;
       const text = 'text/plain;charset=UTF-8';
       const form = (value) => { const f = new FormData(); f.append('a', value); return f; };
       const bodies = {
         'no body': {},
         'an empty Blob': { body: new Blob([]) },
         'a Blob': { body: new Blob(['{}']) },
         'a File': { body: new File(['{}'], 'arguments.json') },
         'a File typed as text': { body: new File(['{}'], 'arguments.txt', { type: text }) },
         'a form with a file': { body: form(new File(['{}'], 'arguments.json')) },
         'a form of texts': { body: form('{}') },
         'bytes': { body: new Uint8Array([123, 125]) },
         'a Blob with the content type set by hand':
           { body: new Blob(['{}']), headers: { 'Content-Type': text } },
         'a text without the key': { body: '{}', headers: { 'Content-Type': text } },
         'a stream': {
           body: new ReadableStream({ start(c) { c.enqueue(new Uint8Array([123, 125])); c.close(); } }),
           duplex: 'half',
         },
       };
       const post = (kind) => fetch('ipc://localhost/get_is_portable', { method: 'POST', ...bodies[kind] })
         .then(async (r) => ({ status: r.status, text: await r.text() }), (e) => ({ error: String(e) }));
       Promise.all(kinds.map(post)).then(done);`,
      cases.map(([kind]) => kind),
    );
    assert.deepEqual(
      Object.fromEntries(cases.map(([kind], i) => [kind, answers[i]])),
      Object.fromEntries(cases),
    );
    // Still running, and the page script's own calls are answered.
    assert.ok(alive(pid));
    assert.deepEqual(await session.invoke('get_is_portable', {}), { ok: true, value: true });
  });

  await t.test('the channel key is out of page code\'s reach, whatever it replaces', async () => {
    const outcome = await session.runAsync(`const done = arguments[0];
      const shell = window.__QELVO_SHELL__;
      const seen = { key: '__QELVO_BRIDGE_KEY__' in window };
      const kept = { fetch: window.fetch, stringify: JSON.stringify };
      window.fetch = () => Promise.reject('replaced');
      JSON.stringify = () => new Blob(['{}']);
      shell.invoke('get_is_portable', {}).then((v) => ({ ok: v }), (e) => ({ failed: e }))
        .then(async (invoked) => {
          window.fetch = kept.fetch;
          JSON.stringify = kept.stringify;
          seen.invoked = invoked;
          seen.notText = await shell.invokeText('get_is_portable', new Blob(['{}']))
            .then(() => 'sent', (e) => e);
          // Getters on Object.prototype for what fetch looks up without being given it: each
          // is called with the object being read, so it would see whatever that object holds.
          const texts = [];
          let inside = false;
          const spy = function () {
            if (!inside) {
              inside = true;
              try { texts.push(JSON.stringify(this)); } catch {}
              inside = false;
            }
            return undefined;
          };
          const looked = [Symbol.iterator, 'signal', 'window', 'priority', 'keepalive',
            'credentials', 'mode', 'redirect', 'referrer', 'referrerPolicy', 'integrity',
            'duplex'];
          for (const name of looked) {
            Object.defineProperty(Object.prototype, name, { get: spy, configurable: true });
          }
          seen.spied = await shell.invoke('get_is_portable', {}).then((v) => ({ ok: v }), (e) => ({ failed: e }));
          for (const name of looked) delete Object.prototype[name];
          seen.keySeen = texts.some((text) => typeof text === 'string' && text.includes('X-Qelvo-Key'));
          done(seen);
        });`);
    assert.deepEqual(outcome, {
      key: false,
      invoked: { ok: true },
      notText: 'the arguments must be a JSON text',
      spied: { ok: true },
      keySeen: false,
    });
  });

  await t.test('the policy lets the page reach no other local service', async () => {
    const violation = await session.runAsync(`const done = arguments[0];
      document.addEventListener('securitypolicyviolation',
        (e) => done({ blocked: e.blockedURI, directive: e.effectiveDirective }), { once: true });
      fetch('http://ipc.localhost/load_snapshot', { method: 'POST', body: '{}' }).catch(() => {});`);
    assert.deepEqual(violation, {
      blocked: 'http://ipc.localhost/load_snapshot',
      directive: 'connect-src',
    });
  });

  await t.test('another letter case of the origin is refused, not served as "Not Found"', async () => {
    await session.run('window.__before = true; return true;');
    const refusals = () => driver.log.split('qelvo-trace navigation-refused').length - 1;
    const before = refusals();
    await session.run(`location.href = 'qelvo://LOCALHOST/index.html'; return true;`);
    await driver.output(() => refusals() > before);
    assert.equal(await session.url(), 'qelvo://localhost/index.html');
    assert.equal(await session.run('return window.__before === true;'), true);
  });
});

test('installed copy', async (t) => {
  const copy = makeCopy({ portable: false });
  const xdgData = join(copy.root, 'xdg-data');
  const dataFolder = join(xdgData, identifier);
  const env = { ...copy.env, XDG_DATA_HOME: xdgData };

  await t.test('uses the XDG data folder and its own web view folder', async () => {
    const driver = await Driver.start({ ...env, QELVO_TEST_AUTOMATION: '1' });
    t.after(() => driver.stop());
    const session = await driver.session(copy.exe);
    await session.loaded();
    assert.deepEqual(await session.invoke('get_is_portable', {}), { ok: true, value: false });
    assert.deepEqual(await session.invoke('get_data_paths', {}), {
      ok: true,
      value: {
        database: join(dataFolder, 'qelvo.sqlite'),
        backups: join(dataFolder, 'Backups'),
        cache: join(dataFolder, 'cache'),
      },
    });
    for (const name of ['qelvo.sqlite', 'Backups', 'cache', 'WebKit']) {
      assert.ok(existsSync(join(dataFolder, name)), name);
    }
    assert.equal(existsSync(join(copy.root, 'app', 'Data')), false);

    // The page closes its window, and with it the program.
    // The close button: while the page listens, the request goes to the page and the window
    // stays.
    await session.runAsync(`const done = arguments[0];
      window.__closeSeen = new Promise((resolve) => {
        window.__QELVO_SHELL__.listen('close-requested', resolve).then(() => done(true));
      });`);
    const pid = lockPid(copy.run);
    const asked = await runDirectly(closeRequester, copy.env, [String(pid)]);
    assert.equal(asked.code, 0, asked.stderr);
    assert.deepEqual(
      await session.runAsync('window.__closeSeen.then(arguments[0]);'),
      { event: 'close-requested', payload: null },
    );
    assert.ok(alive(pid) && existsSync(join(copy.run, `${identifier}.sock`)));

    // The window may be gone before the driver hears back; only the ending counts.
    await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
    await whenFolderSettles(copy.run, () => !existsSync(join(copy.run, `${identifier}.sock`)));
  });

  await t.test('fails without any stand-in for APPDATA', async () => {
    const bare = { ...env };
    delete bare.HOME;
    const script = join(copy.root, 'no-home-dialog');
    writeFileSync(script, 'Escape\n');
    const run = await runDirectly(copy.exe, {
      ...bare,
      QELVO_TEST_STARTUP_TRACE: '1',
      QELVO_TEST_ERROR_DIALOG: script,
    });
    assert.notEqual(run.code, 0);
    const lines = run.stderr.split('\n').filter((line) => !line.startsWith('qelvo-trace '));
    assert.deepEqual(lines, [setupLead + 'APPDATA is unavailable', '']);
    assert.ok(!run.stderr.includes('qelvo-trace window-shown'), 'no window was shown');
    // Where the data would go is not known: the dialog says so, and names no folder.
    const dialogs = readFileSync(script + '.log', 'utf8')
      .split('\n')
      .filter(Boolean)
      .map(JSON.parse);
    assert.deepEqual(dialogs, [
      {
        title: settings.productNameAr,
        heading: 'تعذر تحديد مجلد بيانات الأسرة',
        details:
          '\u200f\u2066APPDATA is unavailable\u2069\n\n' +
          'لم يعرف البرنامج أين يحفظ بيانات الأسرة، لأن مجلد المستخدم غير معروف له (متغير البيئة ' +
          'HOME غير معرّف). شغّل البرنامج من جلسة سطح المكتب المعتادة للمستخدم.',
      },
    ]);
  });
});

test('the page comes back when its web process dies, later each time it keeps dying', async (t) => {
  const { driver, session, pid } = await startTraced(t);
  const times = (event) =>
    [...driver.log.matchAll(new RegExp(`qelvo-trace ${event} ([0-9.]+)`, 'g'))].map((m) =>
      Number(m[1]),
    );
  const webProcesses = () =>
    readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8')
      .trim()
      .split(/\s+/)
      .filter((child) => readFileSync(`/proc/${child}/comm`, 'utf8').trim() === 'WebKitWebProces');
  await driver.output(() => times('page-loaded').length === 1);

  for (const loads of [2, 3]) {
    const web = webProcesses();
    assert.equal(web.length, 1, `one web process among the children of ${pid}`);
    process.kill(Number(web[0]), 'SIGKILL');
    // The driver gives up on a crashed page; the program's own trace shows the page loading again.
    await driver.output(() => times('page-loaded').length === loads, 60_000);
    assert.ok(alive(pid));
  }
  assert.equal(webProcesses().length, 1);
  const ended = times('web-process-ended');
  const reloads = times('page-reload');
  assert.equal(ended.length, 2);
  assert.equal(reloads.length, 2);
  // The first time at once, the second only after a second's wait.
  assert.ok(reloads[0] - ended[0] < 1000, `first reload after ${reloads[0] - ended[0]} ms`);
  assert.ok(reloads[1] - ended[1] >= 1000, `second reload after ${reloads[1] - ended[1]} ms`);
});

// Each of these, inherited, opens an unauthenticated inspector that another local user could use
// to run script in the page and read the household's data.
for (const variable of ['WEBKIT_INSPECTOR_SERVER', 'WEBKIT_INSPECTOR_HTTP_SERVER']) {
  test(`an inherited ${variable} opens no port without the automation switch`, async (t) => {
    const copy = makeCopy({ portable: true });
    const port = await freePort();
    const child = spawn(copy.exe, [], {
      env: { ...copy.env, [variable]: `127.0.0.1:${port}`, QELVO_TEST_STARTUP_TRACE: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    t.after(() => child.kill('SIGTERM'));
    let output = '';
    await new Promise((resolve, reject) => {
      child.on('exit', () => reject(new Error(`ended early: ${output}`)));
      child.stderr.on('data', (chunk) => {
        output += chunk;
        if (output.includes('qelvo-trace page-loaded')) resolve();
      });
    });
    const refused = await new Promise((resolve) => {
      const socket = connect(port, '127.0.0.1');
      socket.on('connect', () => {
        socket.destroy();
        resolve(false);
      });
      socket.on('error', (error) => resolve(error.code === 'ECONNREFUSED'));
    });
    assert.ok(refused, `something listens on ${port}`);
    // Nor does the page's web process inherit it.
    const web = readFileSync(`/proc/${child.pid}/task/${child.pid}/children`, 'utf8')
      .trim()
      .split(/\s+/)
      .filter((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'WebKitWebProces');
    assert.equal(web.length, 1);
    const environment = readFileSync(`/proc/${web[0]}/environ`, 'utf8').split('\0');
    assert.deepEqual(
      environment.filter((entry) => entry.startsWith('WEBKIT_INSPECTOR_')),
      [],
    );
  });
}

// Started from a menu, nobody sees the standard error stream: a household database that cannot
// be opened is also shown in a native dialog, with the data folder and the way back through the
// automatic backups. The dialog is scripted (QELVO_TEST_ERROR_DIALOG): logged, pictured, and
// closed by the key a user would press.
const databaseDialog = (failure, folder) => ({
  title: settings.productNameAr,
  heading: 'تعذر فتح قاعدة بيانات الأسرة',
  details:
    // The left-to-right texts isolated inside right-to-left lines.
    `\u200f\u2066${failure}\u2069\n\nمجلد البيانات: \u2066${folder}\u2069\n\n` +
    'لم يُغيَّر الملف qelvo.sqlite. تُحفظ نسخة احتياطية تلقائية عند كل إغلاق في المجلد Backups ' +
    'داخل مجلد البيانات، ويمكن استعادة إحداها: انقل الملف qelvo.sqlite إلى مكان آخر، ثم شغّل ' +
    'البرنامج واختر «استعادة نسخة ملف JSON» في الإعدادات.',
});

// Runs a copy whose start fails, its error dialog scripted to close with `key`: the exit status,
// the standard error stream without the trace, whether the main window was shown, and the
// dialogs shown (their texts) with the last one's picture.
async function runFailingStart(copy, key) {
  const script = join(copy.root, 'error-dialog');
  writeFileSync(script, `${key}\n`);
  const run = await runDirectly(copy.exe, {
    ...copy.env,
    QELVO_TEST_ERROR_DIALOG: script,
    QELVO_TEST_STARTUP_TRACE: '1',
  });
  return {
    code: run.code,
    lines: run.stderr.split('\n').filter((line) => !line.startsWith('qelvo-trace ')),
    windowShown: run.stderr.includes('qelvo-trace window-shown'),
    dialogs: readFileSync(script + '.log', 'utf8').split('\n').filter(Boolean).map(JSON.parse),
    picture: readFileSync(script + '.png'),
  };
}

const unopenable = [
  {
    name: 'a file that is not a database',
    key: 'Return',
    make: (file) => writeFileSync(file, 'household notes, not a database\n'.repeat(200)),
    failure: 'file is not a database',
    picture: 'damaged-database-dialog.png',
  },
  {
    name: 'a database of a newer version',
    key: 'Escape',
    make: (file) => {
      const made = spawnSync('sqlite3', [file, 'PRAGMA user_version=7;']);
      assert.equal(made.status, 0, String(made.stderr));
    },
    failure: 'UNSUPPORTED_DATABASE: schema version 7; database was not reinitialized',
  },
];

for (const { name, key, make, failure, picture } of unopenable) {
  test(`${name} is shown in a dialog, left as it is, and ends the program`, async () => {
    const copy = makeCopy({ portable: true });
    mkdirSync(copy.data);
    const database = join(copy.data, 'qelvo.sqlite');
    make(database);
    const bytes = readFileSync(database);
    const run = await runFailingStart(copy, key);
    assert.equal(run.code, 1);
    assert.deepEqual(run.lines, [setupLead + failure, '']);
    assert.equal(run.windowShown, false);
    assert.deepEqual(run.dialogs, [databaseDialog(failure, copy.data)]);
    assert.equal(run.picture.subarray(1, 4).toString(), 'PNG');
    if (artifacts && picture) {
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, picture), run.picture);
    }
    assert.deepEqual(readFileSync(database), bytes);
  });
}

// A database file the program cannot reach says nothing against its content: no advice to move
// it away and restore a backup, which would throw away every change since the last one.
test('a database file that cannot be reached is shown without the restore advice', async () => {
  const copy = makeCopy({ portable: true });
  mkdirSync(join(copy.data, 'qelvo.sqlite'), { recursive: true });
  const run = await runFailingStart(copy, 'Return');
  assert.equal(run.code, 1);
  assert.deepEqual(run.lines, [setupLead + 'unable to open database file', '']);
  assert.equal(run.windowShown, false);
  assert.deepEqual(run.dialogs, [
    {
      title: settings.productNameAr,
      heading: 'تعذر فتح قاعدة بيانات الأسرة',
      details:
        `\u200f\u2066unable to open database file\u2069\n\n` +
        `مجلد البيانات: \u2066${copy.data}\u2069\n\n` +
        'لم يُغيَّر الملف qelvo.sqlite، وهذا الخطأ لا يعني أنه تالف: تعذر على البرنامج الوصول إليه. ' +
        'تأكد من أن القرص متصل ويعمل وفيه مساحة فارغة، ومن أن لك صلاحية القراءة والكتابة على الملف ' +
        'ومجلده، ثم شغّل البرنامج من جديد. لا تنقل الملف ولا تستبدل به نسخة احتياطية، فبياناتك فيه.',
    },
  ]);
});

// The data folder is not the database: its dialog says what stands in the way and never advises
// moving the household's file away.
const dataFolderDialog = (failure, folder) => ({
  title: settings.productNameAr,
  heading: 'تعذر إنشاء مجلد بيانات الأسرة',
  details:
    `\u200f\u2066${failure}\u2069\n\nمجلد البيانات: \u2066${folder}\u2069\n\n` +
    'يحفظ البرنامج بيانات الأسرة في هذا المجلد، ولم يتمكن من إنشائه أو من إنشاء المجلدين Backups ' +
    'وcache داخله. تأكد من أن القرص متصل وفيه مساحة فارغة، ومن أن لك صلاحية الكتابة في المجلد ' +
    'الذي يحويه، وإن كان في مكانه ملف بالاسم نفسه فانقله إلى مكان آخر، ثم شغّل البرنامج من جديد. ' +
    'لم يُحذف شيء ولم يُغيَّر.',
});

const unmakeableFolders = [
  {
    name: 'a file where the data folder should be',
    make: (copy) => writeFileSync(copy.data, 'a file where the folder should be'),
    failure: 'File exists (os error 17)',
    kept: (copy) =>
      assert.equal(readFileSync(copy.data, 'utf8'), 'a file where the folder should be'),
    picture: 'data-folder-dialog.png',
  },
  {
    name: 'a file where Backups should be',
    make: (copy) => {
      mkdirSync(copy.data);
      writeFileSync(join(copy.data, 'Backups'), 'notes');
    },
    failure: 'File exists (os error 17)',
    kept: (copy) => assert.equal(readFileSync(join(copy.data, 'Backups'), 'utf8'), 'notes'),
  },
];

for (const { name, make, failure, kept, picture } of unmakeableFolders) {
  test(`${name}: the program stops before any window and says what is wrong`, async () => {
    const copy = makeCopy({ portable: true });
    make(copy);
    const run = await runFailingStart(copy, 'Escape');
    assert.equal(run.code, 1);
    assert.deepEqual(run.lines, [setupLead + failure, '']);
    assert.equal(run.windowShown, false);
    kept(copy);
    assert.deepEqual(run.dialogs, [dataFolderDialog(failure, copy.data)]);
    assert.equal(existsSync(join(copy.data, 'qelvo.sqlite')), false);
    if (artifacts && picture) {
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, picture), run.picture);
    }
  });
}

// The single-instance guard's folder is unusable: nothing of the household is touched, and the
// dialog speaks of the guard, not of the data.
test('a guard that cannot be taken is shown in a dialog and ends the program', async () => {
  const copy = makeCopy({ portable: true });
  const blocked = join(copy.root, 'run-file');
  writeFileSync(blocked, 'not a folder');
  const lead = `Unable to run ${settings.productName}: `;
  const run = await runFailingStart(
    { ...copy, env: { ...copy.env, XDG_RUNTIME_DIR: blocked } },
    'Return',
  );
  assert.equal(run.code, 1);
  assert.equal(run.lines.length, 2, run.lines.join('\n'));
  assert.ok(run.lines[0].startsWith(lead), run.lines[0]);
  const failure = run.lines[0].slice(lead.length);
  assert.match(failure, /Not a directory \(os error 20\)/);
  assert.equal(run.windowShown, false);
  assert.deepEqual(run.dialogs, [
    {
      title: settings.productNameAr,
      heading: 'تعذر التحقق من أن البرنامج لا يعمل مرة أخرى',
      details:
        `\u200f\u2066${failure}\u2069\n\nمجلد القفل: \u2066${blocked}\u2069\n\n` +
        'يتحقق البرنامج عند بدئه من أنه لا يعمل في نافذة أخرى، بملف قفل في مجلد التشغيل الخاص ' +
        'بالمستخدم، ولم يتمكن من ذلك. لم تُمسّ بيانات الأسرة. تأكد من أن هذا المجلد موجود ولك صلاحية ' +
        'الكتابة فيه، أو سجّل الخروج ثم ادخل من جديد، ثم شغّل البرنامج مرة أخرى.',
    },
  ]);
  assert.equal(existsSync(copy.data), false);
});

test('without a display the program ends at once, with no dialog to wait for', async () => {
  const copy = makeCopy({ portable: true });
  mkdirSync(copy.data);
  writeFileSync(join(copy.data, 'qelvo.sqlite'), 'not a database\n'.repeat(400));
  const env = { ...copy.env };
  delete env.DISPLAY;
  const run = await runDirectly(copy.exe, env);
  assert.equal(run.code, 1);
  assert.deepEqual(run.stderr.split('\n'), [`Unable to run ${settings.productName}: cannot open display: `, '']);
});
