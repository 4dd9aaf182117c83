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
  checkSetting,
  close,
  fixed,
  median,
  open,
  option,
  portableCopy,
  processTree,
  seed,
} from './program.mjs';

const sizes = option('sizes', '1000,10000,50000').split(',').map(Number);
const runs = Math.max(7, Number(option('runs', '9')));
const warmUps = 2;
const starts = Math.max(7, Number(option('starts', '7')));

checkSetting();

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
