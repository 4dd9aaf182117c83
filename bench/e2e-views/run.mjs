// The household views of the real program at household scale, with 50,000 transactions from the
// save benchmark's generator: the transaction log opened to its first rows painted, a filter
// change and a search keystroke to the rows painted again, the dashboard drawn, the reports view
// drawn with its charts (and switched to all time), a CSV export of every row to the file written
// (save dialog scripted), the program's memory with the log open (beside its memory on the
// dashboard just before), and, with 2,000 transactions all in the current month, the log's PDF
// and the reports view's financial report to the file written.
//
// Run by hand, never as a test, after building the program:
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node bench/e2e-views/run.mjs
// or `cmake --build <build> --target bench_e2e_views` in a build with -DQELVO_BUILD_BENCH=ON.
// QELVORA_BINARY names the program (default: build/qelvora); --runs=9 changes the runs.
//
// "Painted" means: the change is in the page's document and two animation frames have passed
// since, so the web view has drawn it. Each figure is the median after two warm-up runs.
import { execFileSync } from 'node:child_process';
import { appendFileSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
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
} from '../e2e-save/program.mjs';

checkSetting();
const runs = Math.max(5, Number(option('runs', '9')));
const warmUps = 2;

// Page helpers, installed once per start: painted() waits for a condition in the document, then
// for two animation frames; setValue() changes a control the way typing or choosing does.
const helpers = `
  window.__bench = {
    painted(check) {
      return new Promise((resolve) => {
        const frames = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
        if (check()) { frames(); return; }
        const observer = new MutationObserver(() => {
          if (!check()) return;
          observer.disconnect();
          frames();
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      });
    },
    setValue(element, value, event) {
      const prototype = Object.getPrototypeOf(element);
      Object.getOwnPropertyDescriptor(prototype, 'value').set.call(element, value);
      element.dispatchEvent(new Event(event, { bubbles: true }));
    },
    button(text) {
      return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
    },
    status() {
      return document.querySelector('.status-line')?.textContent ?? '';
    },
    // A wait longer than the driver's script timeout is asked for in turns of at most 10 s.
    within(check, ms) {
      return Promise.race([
        this.painted(check),
        new Promise((resolve) => setTimeout(() => resolve(null), ms)),
      ]);
    },
  };
  return true;`;

// Runs `body` (an async function's body with `bench` and `store` in scope) and answers its value.
async function inPage(session, body) {
  const answer = await session.runAsync(
    `const done = arguments[arguments.length - 1];
     const bench = window.__bench;
     const store = window.__QELVO_HOUSEHOLD__;
     (async () => { ${body} })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
  );
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
}

async function toLayout(opened) {
  await opened.session.run(helpers);
  await inPage(
    opened.session,
    `localStorage.setItem('qelvo_tour_seen', '1');
     store.getState().setIsTourOpen(false);
     await bench.painted(() => document.querySelector('.splash'));
     document.querySelector('.splash').click();
     await bench.painted(() => document.querySelector('.dashboard'));`,
  );
}

async function repeat(count, measure) {
  const values = [];
  for (let i = 0; i < warmUps + count; i += 1) {
    const value = await measure(i);
    if (i >= warmUps) values.push(value);
  }
  return values;
}

function report(name, values, limit) {
  const m = median(values);
  const verdict = Number.isFinite(limit) ? (m <= limit ? `within ${limit}` : `OVER ${limit}`) : '';
  console.log(
    `  ${name.padEnd(42)} ${fixed(m, 1).padStart(8)} ms   (min ${fixed(Math.min(...values), 1)}, ` +
      `max ${fixed(Math.max(...values), 1)}, ${values.length} runs)  ${verdict}`,
  );
}

async function largeHousehold() {
  const copy = portableCopy('views');
  copy.env.QELVO_TEST_DIALOG = join(copy.root, 'dialogs');
  await seed(copy, 50_000);
  const opened = await open(copy);
  await toLayout(opened);
  const { session } = opened;
  console.log('\n50,000 transactions');
  // The program's memory on the dashboard, then with the log open, before anything else ran.
  const onDashboard = processTree(opened.pid);
  await inPage(
    session,
    `store.getState().setCurrentView('transactions');
     await bench.painted(() => document.querySelector('.log-row'));`,
  );
  const withLog = processTree(opened.pid);
  console.log('  memory with the log open (MB), and on the dashboard before it:');
  for (const p of withLog) {
    const before = onDashboard.find((q) => q.pid === p.pid);
    console.log(
      `    ${p.name.padEnd(22)} RSS ${fixed(p.rssMb).padStart(6)}  PSS ${fixed(p.pssMb).padStart(6)}` +
        `   (dashboard: RSS ${fixed(before?.rssMb).padStart(6)}  PSS ${fixed(before?.pssMb).padStart(6)})`,
    );
  }
  await inPage(session, `store.getState().setCurrentView('dashboard'); await bench.painted(() => true);`);

  const openLog = [];
  const dashboard = await repeat(runs, async () => {
    const opening = await inPage(
      session,
      `const start = performance.now();
       store.getState().setCurrentView('transactions');
       return (await bench.painted(() => document.querySelector('.log-row'))) - start;`,
    );
    openLog.push(opening);
    return inPage(
      session,
      `const start = performance.now();
       store.getState().setCurrentView('dashboard');
       return (await bench.painted(() => document.querySelector('.dashboard-recent__row'))) - start;`,
    );
  });
  report('log opened to its first rows painted', openLog.slice(warmUps), 300);
  report('dashboard drawn', dashboard, 100);

  // The reports view opens on the current month; all time draws every row's figures.
  const reportsAllTime = [];
  const reports = await repeat(runs, async () => {
    const opening = await inPage(
      session,
      `const start = performance.now();
       store.getState().setCurrentView('reports');
       return (await bench.painted(() => document.querySelector('.report-chart--bars .recharts-cartesian-axis-tick'))) - start;`,
    );
    reportsAllTime.push(
      await inPage(
        session,
        `const before = document.querySelector('.reports-view__family').textContent;
         const start = performance.now();
         bench.button('جميع الأوقات').click();
         return (await bench.painted(() =>
           document.querySelector('.reports-view__family').textContent !== before &&
           document.querySelector('.report-chart--donut .recharts-pie-sector'))) - start;`,
      ),
    );
    await inPage(session, `store.getState().setCurrentView('dashboard'); await bench.painted(() => true);`);
    return opening;
  });
  report('reports view drawn', reports, 200);
  report('reports view switched to all time', reportsAllTime.slice(warmUps), 200);

  await inPage(
    session,
    `store.getState().setCurrentView('transactions');
     await bench.painted(() => document.querySelector('.log-row'));`,
  );
  const filterChoices = ['expense', 'income', 'all'];
  const filter = await repeat(runs, (i) =>
    inPage(
      session,
      `const select = document.querySelector('select[aria-label="نوع الحركة"]');
       const before = document.querySelector('.ledger-view__totals').textContent;
       const start = performance.now();
       bench.setValue(select, ${JSON.stringify(filterChoices[i % 3])}, 'change');
       return (await bench.painted(() => document.querySelector('.ledger-view__totals').textContent !== before)) - start;`,
    ),
  );
  report('filter change to rows painted', filter, 150);

  // Typing a payee letter by letter, then clearing it: each keystroke narrows or widens the rows.
  const word = 'محطة الوقود';
  const keystrokes = [];
  for (let round = 0; round < 2; round += 1) {
    for (let length = 1; length <= word.length + 1; length += 1) {
      const query = length > word.length ? '' : word.slice(0, length);
      keystrokes.push(
        await inPage(
          session,
          `const input = document.querySelector('.app-header__search input');
           const start = performance.now();
           bench.setValue(input, ${JSON.stringify(query)}, 'input');
           // The search is not deferred: the keystroke's render runs in the microtask after the
           // event, before the first of the two frames that end the wait.
           return (await bench.painted(() => input.value === ${JSON.stringify(query)})) - start;`,
        ),
      );
    }
  }
  report('search keystroke to rows painted', keystrokes.slice(word.length + 1), 150);

  // Every row: no filter, no search.
  await inPage(
    session,
    `bench.setValue(document.querySelector('select[aria-label="نوع الحركة"]'), 'all', 'change');
     await bench.painted(() => true);`,
  );
  const exportCsv = await repeat(Math.min(runs, 5), async (i) => {
    const target = join(copy.out, `all-${i}.csv`);
    appendFileSync(copy.env.QELVO_TEST_DIALOG, `path ${target}\n`);
    // The status line names this run's file: the one before still shows the last run's.
    const saved = JSON.stringify(`تم حفظ ملف CSV في: ${target}`);
    const ms = await inPage(
      session,
      `const start = performance.now();
       bench.button('تصدير CSV').click();
       return (await bench.painted(() => bench.status() === ${saved})) - start;`,
    );
    if (i === 0) {
      const rows = readFileSync(target, 'utf8').split('\r\n').length - 1;
      console.log(`  (CSV: ${rows} rows, ${fixed(statSync(target).size / 1e6, 1)} MB)`);
    }
    return ms;
  });
  report('CSV of every row to the file written', exportCsv, 1500);

  await close(opened);
}

// Three PDF files saved by a view's button (the dialog and the print scripted), each timed from
// the press to the view's status line naming the file written.
async function pdfTimes(opened, copy, name, buttonText) {
  const times = [];
  for (let i = 0; i < 3; i += 1) {
    const target = join(copy.out, `${name}-${i}.pdf`);
    appendFileSync(copy.env.QELVO_TEST_DIALOG, `path ${target}\n`);
    appendFileSync(copy.env.QELVO_TEST_PRINT, 'print\n');
    await inPage(
      opened.session,
      `bench.started = performance.now();
       bench.button(${JSON.stringify(buttonText)}).click();`,
    );
    const saved = JSON.stringify(`تم حفظ ملف PDF في: ${target}`);
    let done = null;
    while (done === null) {
      done = await inPage(
        opened.session,
        `return bench.within(() => bench.status() === ${saved}, 10000);`,
      );
    }
    times.push(done - (await inPage(opened.session, 'return bench.started;')));
    if (i === 0) {
      const pages = /Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [target], { encoding: 'utf8' }))[1];
      console.log(`  (${name}: ${pages} pages, ${fixed(statSync(target).size / 1e6, 1)} MB)`);
    }
  }
  return times;
}

async function reportHousehold() {
  const copy = portableCopy('views-pdf');
  copy.env.QELVO_TEST_DIALOG = join(copy.root, 'dialogs');
  copy.env.QELVO_TEST_PRINT = join(copy.root, 'prints');
  // Every transaction in the current month (which starts on the 1st), so that the reports view's
  // month shows all 2,000.
  await seed(copy, 2_000, (data) => {
    const now = new Date();
    const start = new Date(now.getFullYear(), now.getMonth(), 1).getTime();
    const span = now.getTime() - start;
    data.transactions.forEach((t, i) => {
      t.date = new Date(now.getTime() - Math.floor((i * span) / data.transactions.length)).toISOString();
    });
  });
  const opened = await open(copy);
  await toLayout(opened);
  console.log('\n2,000 transactions in the current month');
  await inPage(
    opened.session,
    `store.getState().setCurrentView('transactions');
     await bench.painted(() => document.querySelector('.log-row'));`,
  );
  report('PDF of the log to the file written', await pdfTimes(opened, copy, 'log', 'طباعة PDF'), 10_000);

  await inPage(
    opened.session,
    `store.getState().setCurrentView('reports');
     await bench.painted(() => document.querySelector('.report-chart--bars .recharts-cartesian-axis-tick'));`,
  );
  const reportPdf = await pdfTimes(opened, copy, 'report', 'تصدير تقرير PDF / طباعة');
  report('financial report PDF to the file written', reportPdf, 10_000);
  await close(opened);
}

await largeHousehold();
await reportHousehold();
