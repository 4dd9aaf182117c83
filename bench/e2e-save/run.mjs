// The save path of the real program at household scale: for households of 1,000, 10,000 and
// 50,000 transactions (household.mjs), the time of one domain operation from its call in the
// page to its committed revision, step by step; the time from the program's start to the data
// loaded in the page; and the memory of the program's three processes with the household open.
//
// Run by hand, never as a test (it takes a few minutes), after building the program:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/e2e-save/run.mjs
// or `cmake --build <build> --target bench_e2e_save` in a build with -DQELVO_BUILD_BENCH=ON.
// QELVORA_BINARY names the program (default: build/qelvora); --sizes=1000,10000 and --runs=9
// change what is measured.
//
// How: WebKitWebDriver starts a portable copy of the program with its test switches for
// automation and trace. The page then leaves User Timing marks of each write (the container's
// copy and apply, the bridge's serialisation and answer), and the host writes a trace line for
// each step of each save on its error stream (received, parsed, validated, rows written,
// committed, answered), all on the system's clock. Each figure is the median over the runs
// after a warm-up. "total" ends when the container has committed the new revision (its state
// published); "total to settled" when the operation's promise settles, after the views redrew.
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
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver } from '../../tests/e2e/desktop/webdriver.mjs';
import { makeHousehold } from './household.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, '../..');
const binary = resolve(process.env.QELVORA_BINARY ?? join(repository, 'build/qelvora'));
const { identifier } = JSON.parse(readFileSync(join(repository, 'settings/product.json'), 'utf8'));

function option(name, fallback) {
  const given = process.argv.find((arg) => arg.startsWith(`--${name}=`));
  return given ? given.slice(name.length + 3) : fallback;
}
const sizes = option('sizes', '1000,10000,50000').split(',').map(Number);
const runs = Math.max(7, Number(option('runs', '9')));
const warmUps = 2;
const starts = Math.max(7, Number(option('starts', '7')));

if (!existsSync(binary)) throw new Error(`no program at ${binary}; set QELVORA_BINARY`);
if (!process.env.DISPLAY) throw new Error('run under xvfb-run: no DISPLAY');

const roots = [];
process.on('exit', () => {
  for (const root of roots) rmSync(root, { recursive: true, force: true, maxRetries: 5 });
});

function median(values) {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// A portable copy with a launcher that notes the moment it starts the program, so that the
// start-up time counts the loading of the program and its libraries.
function portableCopy() {
  const root = mkdtempSync(join(tmpdir(), 'qelvo-e2e-save-'));
  roots.push(root);
  for (const name of ['app', 'home']) mkdirSync(join(root, name));
  mkdirSync(join(root, 'run'), { mode: 0o700 });
  const exe = join(root, 'app', 'qelvora');
  copyFileSync(binary, exe);
  chmodSync(exe, 0o755);
  writeFileSync(join(root, 'app', 'portable.flag'), '');
  const startedFile = join(root, 'started');
  const launcher = join(root, 'launch');
  writeFileSync(launcher, `#!/bin/sh\ndate +%s%N > '${startedFile}'\nexec '${exe}' "$@"\n`);
  chmodSync(launcher, 0o755);
  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    HOME: join(root, 'home'),
    XDG_RUNTIME_DIR: join(root, 'run'),
    NO_AT_BRIDGE: '1',
    QELVO_TEST_AUTOMATION: '1',
    QELVO_TEST_STARTUP_TRACE: '1',
  };
  if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
  return { root, launcher, env, run: join(root, 'run'), startedFile };
}

function startedAt(copy) {
  return Number(readFileSync(copy.startedFile, 'utf8').trim()) / 1e6;
}

function programPid(copy) {
  return Number(readFileSync(join(copy.run, `${identifier}.lock`), 'utf8').trim());
}

function alive(pid) {
  return existsSync(`/proc/${pid}`);
}

// One start of the program through the driver, up to the data loaded in the page.
async function open(copy) {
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
  // The milestones of the start, in milliseconds from the launch.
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
  const steps = {
    'to the page': marks.page - started,
    'page to the load call': marks.asked - marks.page,
    'load by the host': marks.received - marks.asked,
    'answer parsed': marks.parsed - marks.received,
    'page commit': loadedAt - marks.parsed,
  };
  return { driver, session, pid, loadedMs: loadedAt - started, steps };
}

async function close({ driver, session, pid }) {
  await session.run('window.__QELVO_SHELL__.destroyWindow(); return true;').catch(() => {});
  await session.end();
  for (let i = 0; i < 200 && alive(pid); i += 1) await new Promise((r) => setTimeout(r, 25));
  if (alive(pid)) process.kill(pid, 'SIGTERM');
  await driver.stop();
}

// Stores the generated household through the bridge, as the program's data from now on. The
// generator runs in the page, from its own source text.
async function seed(copy, size) {
  const opened = await open(copy);
  const answer = await opened.session.runAsync(
    `const [size, done] = arguments;
     const makeHousehold = ${makeHousehold.toString()};
     (async () => {
       const shell = window.__QELVO_SHELL__;
       const { revision } = await shell.invoke('load_snapshot', {});
       const data = makeHousehold(size);
       return shell.invoke('save_snapshot', { data, expectedRevision: revision });
     })().then(
       (revision) => done({ ok: true, revision }),
       (error) => done({ ok: false, error: String(error) }));`,
    size,
  );
  if (!answer.ok) throw new Error(`seeding ${size}: ${answer.error}`);
  await close(opened);
}

const operations = {
  // A new transaction goes to the front of the list: every stored row moves one place.
  'add a transaction': `store.getState().addTransaction({
      type: 'expense', amount: 2500, originalCurrency: 'SYP', categoryId: 'cat-home',
      walletId: 'wal-syp', date: new Date().toISOString(), payeeOrSource: 'الفرن' })`,
  // One settings row changes.
  'switch hidden amounts': `store.getState().updateSecurity({
      hideAmountsOnHome: !store.getState().security.hideAmountsOnHome })`,
};

const pageMarks = [
  'qelvo-write-start',
  'qelvo-write-applied',
  'qelvo-save_snapshot-serialised',
  'qelvo-save_snapshot-received',
  'qelvo-save_snapshot-parsed',
  'qelvo-write-saved',
  'qelvo-write-committed',
];

// Runs one operation in the page and answers its call and commit times and the page's marks.
async function runOperation(session, expression) {
  const result = await session.runAsync(
    `const done = arguments[arguments.length - 1];
     const store = window.__QELVO_HOUSEHOLD__;
     const now = () => performance.timeOrigin + performance.now();
     performance.clearMarks();
     const call = now();
     ${expression}.then(() => {
       const committed = now();
       const marks = {};
       for (const name of ${JSON.stringify(pageMarks)}) {
         const entry = performance.getEntriesByName(name).at(-1);
         marks[name] = entry ? performance.timeOrigin + entry.startTime : NaN;
       }
       // Let the views redraw before the next run starts.
       requestAnimationFrame(() => requestAnimationFrame(() =>
         done({ ok: true, call, committed, marks, revision: store.getState().revision })));
     }, (error) => done({ ok: false, error: String(error) }));`,
  );
  if (!result.ok) throw new Error(result.error);
  return result;
}

// The host's trace lines of the save that was answered after `since`.
async function hostSteps(driver, since) {
  const text = await driver.output((log) => {
    const answered = [...log.matchAll(/qelvo-trace save_snapshot-answered ([\d.]+)/g)];
    return answered.some((m) => Number(m[1]) >= since);
  });
  const steps = {};
  for (const [, event, ms] of text.matchAll(/qelvo-trace (save_snapshot-[a-z]+) ([\d.]+)/g)) {
    if (Number(ms) >= since) steps[event] ??= Number(ms);
  }
  return steps;
}

// The steps of one operation, in milliseconds, in the order they happen.
function stepsOf(run, host) {
  const m = run.marks;
  const h = (name) => host[`save_snapshot-${name}`];
  return {
    'copy and apply': m['qelvo-write-applied'] - run.call,
    serialise: m['qelvo-save_snapshot-serialised'] - m['qelvo-write-applied'],
    'bridge to host': h('received') - m['qelvo-save_snapshot-serialised'],
    'host parse': h('parsed') - h('received'),
    validation: h('validated') - h('parsed'),
    'database write': h('written') - h('validated'),
    commit: h('committed') - h('written'),
    'answer to page': m['qelvo-save_snapshot-received'] - h('committed'),
    'page commit': m['qelvo-write-committed'] - m['qelvo-save_snapshot-received'],
    // The operation's promise settles after the views' first redraw of the new state.
    'views redraw': run.committed - m['qelvo-write-committed'],
    total: m['qelvo-write-committed'] - run.call,
    'total to settled': run.committed - run.call,
  };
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
function processTree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [];
  const walk = (pid) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return tree.map((pid) => ({
    pid,
    name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(),
    rssMb: readKb(pid, 'smaps_rollup', 'Rss') / 1024,
    pssMb: readKb(pid, 'smaps_rollup', 'Pss') / 1024,
  }));
}

const fixed = (value, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : '-');

async function measureSize(size) {
  const copy = portableCopy();
  await seed(copy, size);

  const loadTimes = [];
  const loadSteps = [];
  const figures = {};
  const memory = {};
  for (let start = 0; start <= starts; start += 1) {
    const opened = await open(copy);
    if (start > 0) {
      // The first start warms the caches.
      loadTimes.push(opened.loadedMs);
      loadSteps.push(opened.steps);
    }
    if (start === starts) {
      const transactions = await opened.session.run(
        'return window.__QELVO_HOUSEHOLD__.getState().transactions.length;',
      );
      if (transactions < size) throw new Error(`${size}: the page holds ${transactions}`);
      memory.loaded = processTree(opened.pid);
      for (const [name, expression] of Object.entries(operations)) {
        const measured = [];
        for (let i = 0; i < warmUps + runs; i += 1) {
          const run = await runOperation(opened.session, expression);
          const host = await hostSteps(opened.driver, run.call);
          if (i >= warmUps) measured.push(stepsOf(run, host));
        }
        figures[name] = measured;
      }
      memory.afterRuns = processTree(opened.pid);
    }
    await close(opened);
  }
  return { size, loadTimes, loadSteps, figures, memory };
}

const results = [];
for (const size of sizes) {
  const result = await measureSize(size);
  results.push(result);
  console.log(`\n${size} transactions: start to data loaded ${fixed(median(result.loadTimes))} ms`);
  for (const step of Object.keys(result.loadSteps[0])) {
    const values = result.loadSteps.map((m) => m[step]);
    console.log(`    ${step.padEnd(22)} ${fixed(median(values), 1).padStart(8)}`);
  }
  for (const [name, measured] of Object.entries(result.figures)) {
    console.log(`  ${name}: median of ${measured.length} runs after ${warmUps} warm-up runs (ms)`);
    for (const step of Object.keys(measured[0])) {
      const values = measured.map((m) => m[step]);
      console.log(
        `    ${step.padEnd(16)} ${fixed(median(values), 1).padStart(8)}` +
          `   (min ${fixed(Math.min(...values), 1)}, max ${fixed(Math.max(...values), 1)})`,
      );
    }
  }
  for (const [when, tree] of [
    ['just loaded', result.memory.loaded],
    ['after the runs', result.memory.afterRuns],
  ]) {
    console.log(`  memory with the household open, ${when} (MB):`);
    for (const p of tree) {
      const rss = fixed(p.rssMb).padStart(6);
      console.log(`    ${p.name.padEnd(22)} RSS ${rss}  PSS ${fixed(p.pssMb).padStart(6)}`);
    }
    const sum = (key) => tree.reduce((total, p) => total + p[key], 0);
    const rss = fixed(sum('rssMb')).padStart(6);
    console.log(`    ${'all'.padEnd(22)} RSS ${rss}  PSS ${fixed(sum('pssMb')).padStart(6)}`);
  }
}

console.log(
  '\nsummary (medians, ms): transactions, start to loaded, then each operation call to commit',
);
for (const r of results) {
  const ops = Object.entries(r.figures).map(([name, measured]) => {
    const committed = fixed(median(measured.map((m) => m.total)));
    const settled = fixed(median(measured.map((m) => m['total to settled'])));
    return `${name} ${committed} (settled ${settled})`;
  });
  const loaded = fixed(median(r.loadTimes)).padStart(6);
  console.log(`  ${String(r.size).padStart(6)}  ${loaded}  ${ops.join(', ')}`);
}
