// The save path of the real program at household scale, as a user waits for it: for households
// of 1,000, 10,000 and 50,000 transactions (household.mjs),
// - the start: from the launch of the program to the first view (the dashboard) painted with the
//   data, the splash clicked away through the driver as soon as it shows; and the same less the
//   time the driver's click took to reach the page after the splash was painted (a user clicks
//   what is painted; the driver first asks the page where the splash is, then sends its events);
// - a click on a control to the view repainted with the committed data (two animation frames
//   after the commit): the header's hidden-amounts switch and the quick-add dialog's save button,
//   clicked through the driver's own input events, each click spaced from the last (the log's
//   checkpoint done) and back to back (the next click as soon as the view has repainted, so that
//   the checkpoint after each save is waited for as a user who clicks again waits for it);
// - one domain operation called in the page, step by step, from its call to its committed
//   revision (where the time goes);
// - the memory of the program's three processes (resident and proportional, each and together)
//   just loaded (once the page's start-up work is done, and as long after it as after the
//   operations), after 50 operations (3 s after the last, --settle=SECONDS) and after an idle
//   spell (ten minutes; --idle=SECONDS for a shorter one while developing, --idle-sizes=50000
//   for the sizes that wait).
//
// Run by hand, never as a test (it takes a few minutes plus the idle spell), after building:
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node bench/e2e-save/run.mjs
// or `cmake --build <build> --target bench_e2e_save` in a build with -DQELVO_BUILD_BENCH=ON.
// QELVORA_BINARY names the program (default: build/qelvora); --sizes=1000,10000 and --runs=9
// change what is measured; every variable of the environment reaches the program.
//
// How: WebKitWebDriver starts a portable copy of the program with its test switches for
// automation and trace. The page then leaves User Timing marks of each write (the container's
// copy and apply, the bridge's serialisation and answer), and the host writes a trace line for
// each step of each save on its error stream (received, parsed, validated, rows written,
// committed, answered), all on the system's clock. Each figure is the median over the runs
// after a warm-up, with the worst run beside it. "total" ends when the container has committed
// the new revision (its state published); "total to settled" when the operation's promise
// settles, after the views redrew.
import {
  checkSetting,
  close,
  fixed,
  median,
  memoryOf,
  openToView,
  option,
  portableCopy,
  seed,
} from './program.mjs';

const sizes = option('sizes', '1000,10000,50000').split(',').map(Number);
const runs = Math.max(7, Number(option('runs', '9')));
const warmUps = 2;
const starts = Math.max(7, Number(option('starts', '7')));
const idleSeconds = Number(option('idle', '600'));
const idleSizes = option('idle-sizes', String(Math.max(...sizes))).split(',').map(Number);
const operationsBeforeMemory = 50;
// Seconds between the last operation and the memory taken after the operations: the host folds
// its log back and hands freed memory back after each save has answered, the page collects its
// garbage when it can.
const settleSeconds = Number(option('settle', '3'));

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

// Page helpers for the clicks, installed once per start. arm() starts waiting for the next
// commit (a revision above the one held now) and for `check`, then for two animation frames; the
// click that the driver sends next is noted by a listener that runs before the page's own.
const clickHelpers = `
  window.__benchClicks = {
    clickedAt: NaN,
    waiting: null,
    arm(check) {
      const store = window.__QELVO_HOUSEHOLD__;
      const before = store.getState().revision;
      this.clickedAt = NaN;
      this.waiting = new Promise((resolve) => {
        const frames = () => requestAnimationFrame(() => requestAnimationFrame(() =>
          resolve(performance.now())));
        // The views render the commit a moment after it (React batches); the check then holds.
        const rendered = () => {
          if (check()) { frames(); return; }
          const observer = new MutationObserver(() => {
            if (!check()) return;
            observer.disconnect();
            frames();
          });
          observer.observe(document.body, { subtree: true, childList: true, attributes: true });
        };
        const stop = store.subscribe((state) => {
          if (state.revision <= before) return;
          stop();
          rendered();
        });
      });
    },
  };
  document.addEventListener('click', (event) => {
    window.__benchClicks.clickedAt = event.timeStamp;
  }, { capture: true });
  return true;`;

// The clicks: what to arm before the click (with its check) and what to click.
const clicks = {
  'switch hidden amounts': {
    prepare: `return true;`,
    armed: `const pressed = document.querySelector(hide).getAttribute('aria-pressed');
            bench.arm(() => document.querySelector(hide).getAttribute('aria-pressed') !== pressed);`,
    target: '.app-header__buttons button[aria-pressed]',
  },
  'add a transaction': {
    // The quick-add dialog open and its amount typed; only the save button's click is timed.
    prepare: `store.getState().setIsQuickAddOpen(true);
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const input = document.querySelector('.entry-dialog--quick .entry-form__amount input');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setValue.call(input, '2500');
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((resolve) => requestAnimationFrame(resolve));
      return true;`,
    armed: `bench.arm(() => !document.querySelector('.entry-dialog--quick'));`,
    target: '.entry-dialog--quick .entry-form__submit',
  },
};

async function inPage(session, body) {
  const answer = await session.runAsync(
    `const done = arguments[arguments.length - 1];
     const bench = window.__benchClicks;
     const store = window.__QELVO_HOUSEHOLD__;
     const hide = '.app-header__buttons button[aria-pressed]';
     (async () => { ${body} })().then((value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error) }));`,
  );
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
}

// `count` clicks of one kind; back to back, the next click follows the last repaint at once,
// else after a pause in which the log's checkpoint is done. Answers the times from each click
// (the event in the page) to the view repainted.
async function timeClicks(session, click, count, backToBack) {
  const times = [];
  for (let i = 0; i < count; i += 1) {
    await inPage(session, click.prepare);
    await inPage(session, click.armed);
    await session.click(click.target);
    times.push(await inPage(session, `const painted = await bench.waiting;
      return painted - bench.clickedAt;`));
    if (!backToBack) await new Promise((resolve) => setTimeout(resolve, 400));
  }
  return times;
}

async function measureSize(size) {
  const copy = portableCopy();
  await seed(copy, size);

  const viewTimes = [];
  const atOnceTimes = [];
  const loadTimes = [];
  const startSteps = [];
  const figures = {};
  const clickFigures = {};
  const memory = {};
  for (let start = 0; start <= starts; start += 1) {
    const opened = await openToView(copy);
    if (start > 0) {
      // The first start warms the caches.
      viewTimes.push(opened.viewPaintedMs);
      atOnceTimes.push(opened.clickedAtOnceMs);
      loadTimes.push(opened.loadedMs);
      startSteps.push(opened.steps);
    }
    if (start === starts) {
      const transactions = await opened.session.run(
        'return window.__QELVO_HOUSEHOLD__.getState().transactions.length;',
      );
      if (transactions < size) throw new Error(`${size}: the page holds ${transactions}`);
      // The page writes the loaded household's save text in slices after it has shown it; the
      // memory "just loaded" is taken once that is done and the same settling time has passed as
      // after the operations, so that both readings see the program at rest.
      await opened.session.runAsync(`
        const done = arguments[arguments.length - 1];
        const primed = () => performance.getEntriesByName('qelvo-load-primed').length > 0;
        if (primed()) { done(true); return; }
        new PerformanceObserver(() => { if (primed()) done(true); })
          .observe({ type: 'mark', buffered: true });`);
      await new Promise((resolve) => setTimeout(resolve, settleSeconds * 1000));
      memory['just loaded'] = memoryOf(opened.pid);
      let operationsRun = 0;
      await opened.session.run(clickHelpers);
      for (const [name, click] of Object.entries(clicks)) {
        for (const backToBack of name === 'add a transaction' ? [false] : [false, true]) {
          const times = await timeClicks(opened.session, click, warmUps + runs, backToBack);
          operationsRun += times.length;
          clickFigures[`${name}${backToBack ? ', back to back' : ''}`] = times.slice(warmUps);
        }
      }
      for (const [name, expression] of Object.entries(operations)) {
        const measured = [];
        for (let i = 0; i < warmUps + runs; i += 1) {
          const run = await runOperation(opened.session, expression);
          const host = await hostSteps(opened.driver, run.call);
          if (i >= warmUps) measured.push(stepsOf(run, host));
          operationsRun += 1;
        }
        figures[name] = measured;
      }
      while (operationsRun < operationsBeforeMemory) {
        await runOperation(opened.session, operations['switch hidden amounts']);
        operationsRun += 1;
      }
      await new Promise((resolve) => setTimeout(resolve, settleSeconds * 1000));
      memory[`after ${operationsRun} operations`] = memoryOf(opened.pid);
      if (idleSizes.includes(size) && idleSeconds > 0) {
        await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
        memory[`after ${idleSeconds} s idle`] = memoryOf(opened.pid);
      }
    }
    await close(opened);
  }
  return { size, viewTimes, atOnceTimes, loadTimes, startSteps, figures, clickFigures, memory };
}

const worst = (values) => Math.max(...values);

const results = [];
for (const size of sizes) {
  const result = await measureSize(size);
  results.push(result);
  console.log(
    `\n${size} transactions: start to the first view painted with the data ` +
      `${fixed(median(result.viewTimes))} ms (worst ${fixed(worst(result.viewTimes))}), ` +
      `to the data loaded in the page ${fixed(median(result.loadTimes))} ms; ` +
      `with the splash clicked as soon as it is painted ${fixed(median(result.atOnceTimes))} ms ` +
      `(worst ${fixed(worst(result.atOnceTimes))})`,
  );
  for (const step of Object.keys(result.startSteps[0])) {
    const values = result.startSteps.map((m) => m[step]);
    console.log(`    ${step.padEnd(22)} ${fixed(median(values), 1).padStart(8)}`);
  }
  console.log(`  a click to the view repainted, median of ${runs} after ${warmUps} warm-ups (ms):`);
  for (const [name, times] of Object.entries(result.clickFigures)) {
    console.log(
      `    ${name.padEnd(38)} ${fixed(median(times), 1).padStart(8)}` +
        `   (min ${fixed(Math.min(...times), 1)}, worst ${fixed(worst(times), 1)})`,
    );
  }
  for (const [name, measured] of Object.entries(result.figures)) {
    console.log(`  ${name}, called in the page: median of ${measured.length} runs (ms)`);
    for (const step of Object.keys(measured[0])) {
      const values = measured.map((m) => m[step]);
      console.log(
        `    ${step.padEnd(16)} ${fixed(median(values), 1).padStart(8)}` +
          `   (min ${fixed(Math.min(...values), 1)}, max ${fixed(Math.max(...values), 1)})`,
      );
    }
  }
  for (const [when, { tree, rssMb, pssMb }] of Object.entries(result.memory)) {
    console.log(`  memory with the household open, ${when} (MB):`);
    for (const p of tree) {
      const rss = fixed(p.rssMb).padStart(6);
      console.log(`    ${p.name.padEnd(22)} RSS ${rss}  PSS ${fixed(p.pssMb).padStart(6)}`);
    }
    console.log(`    ${'all'.padEnd(22)} RSS ${fixed(rssMb).padStart(6)}  PSS ${fixed(pssMb).padStart(6)}`);
  }
}

console.log('\nsummary (medians, ms; worst in brackets): transactions, start to the view painted, then each click');
for (const r of results) {
  const ops = Object.entries(r.clickFigures).map(
    ([name, times]) => `${name} ${fixed(median(times))} (${fixed(worst(times))})`,
  );
  const view = fixed(median(r.viewTimes)).padStart(6);
  const atOnce = `(clicked at once ${fixed(median(r.atOnceTimes))})`;
  console.log(`  ${String(r.size).padStart(6)}  ${view} ${atOnce}  ${ops.join(', ')}`);
  const memory = Object.entries(r.memory)
    .map(([when, m]) => `${when} ${fixed(m.rssMb)}/${fixed(m.pssMb)}`)
    .join(', ');
  console.log(`          memory RSS/PSS MB: ${memory}`);
}
