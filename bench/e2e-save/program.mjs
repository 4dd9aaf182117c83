// The real program under WebKitWebDriver for the end-to-end benchmarks: a portable copy with
// its test switches, one start up to the data loaded in the page, a seeded household, and the
// memory of the program's processes.
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makePortableCopy } from '../../tests/e2e/desktop/harness.mjs';
import { descendants, Driver } from '../../tests/e2e/desktop/webdriver.mjs';
import { makeHousehold } from './household.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, '../..');
export const binary = resolve(process.env.QELVORA_BINARY ?? join(repository, 'build/qelvora'));
const { identifier } = JSON.parse(readFileSync(join(repository, 'settings/product.json'), 'utf8'));

/** Fails at once when the program or the display is missing. */
export function checkSetting() {
  if (!existsSync(binary)) throw new Error(`no program at ${binary}; set QELVORA_BINARY`);
  if (!process.env.DISPLAY) throw new Error('run under xvfb-run: no DISPLAY');
}

/** A command-line option --name=value, or the fallback. */
export function option(name, fallback) {
  const given = process.argv.find((arg) => arg.startsWith(`--${name}=`));
  return given ? given.slice(name.length + 3) : fallback;
}

const roots = [];
process.on('exit', () => {
  for (const root of roots) rmSync(root, { recursive: true, force: true, maxRetries: 5 });
});

export function median(values) {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Whatever the program honours from its environment (MALLOC_*, GLIBC_TUNABLES, WEBKIT_*, GTK's and
// GLib's own variables, a QELVO_TEST_ switch) reaches it from the benchmark's; the copy's own
// folders, display and switches take precedence.
function passedThrough(own) {
  return { ...process.env, ...own };
}

// A portable copy with a launcher that notes the moment it starts the program, so that the
// start-up time counts the loading of the program and its libraries.
export function portableCopy(tag = 'save') {
  const made = makePortableCopy(tag, binary, roots);
  const copy = { ...made, env: passedThrough(made.env) };
  const startedFile = join(copy.root, 'started');
  const launcher = join(copy.root, 'launch');
  writeFileSync(launcher, `#!/bin/sh\ndate +%s%N > '${startedFile}'\nexec '${copy.exe}' "$@"\n`);
  chmodSync(launcher, 0o755);
  copy.env.QELVO_TEST_STARTUP_TRACE = '1';
  return { ...copy, launcher, startedFile };
}

function startedAt(copy) {
  return Number(readFileSync(copy.startedFile, 'utf8').trim()) / 1e6;
}

export function programPid(copy) {
  return Number(readFileSync(join(copy.run, `${identifier}.lock`), 'utf8').trim());
}

function alive(pid) {
  return existsSync(`/proc/${pid}`);
}

// The milestones of a start, in milliseconds from the launch to the data committed in the page.
async function startSteps(session, started, loadedAt) {
  const marks = await session.run(`
    const at = (name) => {
      const entry = performance.getEntriesByName(name)[0];
      return entry ? performance.timeOrigin + entry.startTime : NaN;
    };
    return {
      page: performance.timeOrigin,
      asked: at('qelvo-load_snapshot-serialised'),
      received: at('qelvo-load_snapshot-received'),
      parsed: at('qelvo-load_snapshot-parsed'),
    };`);
  return {
    'to the page': marks.page - started,
    'page to the load call': marks.asked - marks.page,
    'load by the host': marks.received - marks.asked,
    'answer parsed': marks.parsed - marks.received,
    'page commit': loadedAt - marks.parsed,
  };
}

// One start of the program through the driver, up to the data loaded in the page.
export async function open(copy) {
  const driver = await Driver.start(copy.env);
  const session = await driver.session(copy.launcher);
  const loadedAt = await session.runAsync(`
    const done = arguments[arguments.length - 1];
    const seen = () => performance.getEntriesByName('qelvo-loaded')[0];
    const found = seen();
    if (found) { done(performance.timeOrigin + found.startTime); return; }
    new PerformanceObserver(() => {
      const entry = seen();
      if (entry) done(performance.timeOrigin + entry.startTime);
    }).observe({ type: 'mark', buffered: true });`);
  const pid = programPid(copy);
  const started = startedAt(copy);
  const steps = await startSteps(session, started, loadedAt);
  return { driver, session, pid, loadedMs: loadedAt - started, steps };
}

// One start up to the first view painted with the household's data: the splash is clicked away
// through the driver as soon as it shows (a click while loading counts), and the time runs from
// the launch to two animation frames after the dashboard holds the data. The tour is marked seen
// on this device by the first start, so later starts show the dashboard alone.
export async function openToView(copy) {
  const driver = await Driver.start(copy.env);
  try {
    return await viewOpened(driver, copy);
  } catch (error) {
    await driver.stop();
    throw error;
  }
}

async function viewOpened(driver, copy) {
  const session = await driver.session(copy.launcher);
  // The page notes the paint itself, from an observer set before the click: a later script of
  // the driver would count its own round trip as well.
  await session.runAsync(`
    const done = arguments[arguments.length - 1];
    localStorage.setItem('qelvo_tour_seen', '1');
    const ready = () => window.__QELVO_HOUSEHOLD__?.getState().isInitialized &&
      document.querySelector('.dashboard');
    window.__benchPainted = new Promise((painted) => {
      const frames = () => requestAnimationFrame(() => requestAnimationFrame(() =>
        painted(performance.timeOrigin + performance.now())));
      if (ready()) { frames(); return; }
      const observer = new MutationObserver(() => {
        if (!ready()) return;
        observer.disconnect();
        frames();
      });
      observer.observe(document, { subtree: true, childList: true });
    });
    // When the splash was first painted (the frame after it is in the document) and when the
    // driver's click reached the page: a user clicks what is painted, the driver takes a while.
    window.__benchSplash = { painted: NaN, clicked: NaN };
    document.addEventListener('click', () => {
      window.__benchSplash.clicked = performance.timeOrigin + performance.now();
    }, { capture: true, once: true });
    const found = () => document.querySelector('.splash');
    const shown = () => {
      requestAnimationFrame(() => {
        window.__benchSplash.painted = performance.timeOrigin + performance.now();
      });
      done(true);
    };
    if (found()) { shown(); return; }
    const observer = new MutationObserver(() => {
      if (found()) { observer.disconnect(); shown(); }
    });
    observer.observe(document, { subtree: true, childList: true });`);
  await session.click('.splash').catch(() => {}); // gone already when the data came first
  const paintedAt = await session.runAsync(`
    window.__benchPainted.then(arguments[arguments.length - 1]);`);
  const splash = await session.run('return window.__benchSplash;');
  const pid = programPid(copy);
  const loaded = await session.run(`
    const entry = performance.getEntriesByName('qelvo-loaded')[0];
    return entry ? performance.timeOrigin + entry.startTime : NaN;`);
  const started = startedAt(copy);
  const steps = await startSteps(session, started, loaded);
  steps['splash painted'] = splash.painted - loaded;
  // How long after the splash was painted the driver's click reached the page (none when it
  // came before): what a user who clicks at once does not wait for.
  const driverClick = Math.max(0, splash.clicked - splash.painted);
  steps["the driver's click"] = driverClick;
  steps['click to the view painted'] = paintedAt - Math.max(splash.clicked, splash.painted);
  steps['to the view painted'] = paintedAt - loaded;
  await session.run(`window.__QELVO_HOUSEHOLD__.getState().setIsTourOpen(false); return true;`);
  return {
    driver,
    session,
    pid,
    loadedMs: loaded - started,
    viewPaintedMs: paintedAt - started,
    clickedAtOnceMs: paintedAt - started - driverClick,
    steps,
  };
}

export async function close({ driver, session, pid }) {
  await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
  await session.end();
  for (let i = 0; i < 200 && alive(pid); i += 1) await new Promise((r) => setTimeout(r, 25));
  if (alive(pid)) process.kill(pid, 'SIGTERM');
  await driver.stop();
}

// Stores the generated household through the bridge, as the program's data from now on. The
// generator runs in the page, from its own source text, and so does `change`, which may adjust
// the household before it is stored (it may use nothing from outside its own body).
export async function seed(copy, size, change = () => undefined) {
  const opened = await open(copy);
  const answer = await opened.session.runAsync(
    `const [size, done] = arguments;
     const makeHousehold = ${makeHousehold.toString()};
     (async () => {
       const shell = window.__QELVO_SHELL__;
       const { revision } = await shell.invoke('load_snapshot', {});
       const data = makeHousehold(size);
       const change = ${change.toString()};
       change(data);
       return shell.invoke('save_snapshot', { data, expectedRevision: revision });
     })().then(
       (revision) => done({ ok: true, revision }),
       (error) => done({ ok: false, error: String(error) }));`,
    size,
  );
  if (!answer.ok) throw new Error(`seeding ${size}: ${answer.error}`);
  await close(opened);
}

function readKb(pid, file, key) {
  try {
    const line = readFileSync(`/proc/${pid}/${file}`, 'utf8')
      .split('\n')
      .find((l) => l.startsWith(`${key}:`));
    return line ? Number(line.split(/\s+/)[1]) : NaN;
  } catch {
    return NaN;
  }
}

// The program and every process below it (the web and network processes of its view).
export function processTree(root) {
  const tree = [root, ...descendants(root).map((child) => child.pid)];
  return tree.map((pid) => ({
    pid,
    name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(),
    rssMb: readKb(pid, 'smaps_rollup', 'Rss') / 1024,
    pssMb: readKb(pid, 'smaps_rollup', 'Pss') / 1024,
  }));
}

/** The memory of a process tree, and its sums. */
export function memoryOf(pid) {
  const tree = processTree(pid);
  const sum = (key) => tree.reduce((total, p) => total + p[key], 0);
  return { tree, rssMb: sum('rssMb'), pssMb: sum('pssMb') };
}

export const fixed = (value, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : '-');

