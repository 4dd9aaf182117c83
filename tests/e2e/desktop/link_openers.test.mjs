// Slow link openers in the real program: the link commands answer as soon as the opener has
// started, the window and the other commands carry on while openers run, ended openers are
// reaped, and closing the window does not wait for openers still running. The opener is a script
// (QELVO_TEST_LINK_OPENER) that notes its pid and sleeps 15 s, so every check below that finds
// the openers still asleep shows that the answers came before any opener ended. Run under
// xvfb-run with QELVORA_BINARY, like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readlinkSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import {
  afterNextPaint,
  desktopTestFile,
  makePortableCopy,
  startProgram,
  stopProgram,
  whenFolderSettles,
  whenHouseholdSettled,
} from './harness.mjs';

const { binary, roots } = desktopTestFile();

const kOpeners = 72; // more than the program's command workers

// The state letter of /proc/<pid>/stat, or null once the process is gone (reaped).
function stateOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0];
  } catch {
    return null;
  }
}

const asleep = (pid) => ![null, 'Z'].includes(stateOf(pid));

// Resolves once `check()` holds; /proc cannot be watched, so it looks again every 50 ms and fails
// after `ms`.
async function until(check, what, ms = 10_000) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`not within ${ms} ms: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Ends those of `pids` that are still sleeping openers: a pid that has gone may belong to
// someone else by now.
function killOpeners(pids) {
  for (const pid of pids) {
    let command = '';
    try {
      command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    if (command === 'sleep\u000015\u0000') process.kill(pid, 'SIGTERM');
  }
}

// A portable copy with a help page beside the program and the sleeping opener.
function copyWithSlowOpener() {
  const copy = makePortableCopy('links', binary, roots);
  const help = join(copy.root, 'app', 'resources', 'help');
  mkdirSync(help, { recursive: true });
  writeFileSync(join(help, 'index.html'), '<!DOCTYPE html>\n');
  const log = join(copy.out, 'openers.log');
  const opener = join(copy.root, 'opener');
  // One line per opener, its pid and its link, then the pid sleeps.
  writeFileSync(opener, `#!/bin/sh\necho "$$ $1" >> '${log}'\nexec sleep 15\n`);
  chmodSync(opener, 0o755);
  copy.env.QELVO_TEST_LINK_OPENER = opener;
  return { ...copy, log, helpPage: join(help, 'index.html') };
}

function openers(copy) {
  if (!existsSync(copy.log)) return [];
  return readFileSync(copy.log, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [pid, link] = line.split(' ');
      return { pid: Number(pid), link };
    });
}

test('slow link openers hold neither the window nor the commands', async (t) => {
  const copy = copyWithSlowOpener();
  const running = await startProgram(copy);
  const { session } = running;
  // On every path: no opener, program or driver outlives the test (the checks below stop the
  // program themselves when all goes well).
  let stopped = false;
  t.after(async () => {
    killOpeners(openers(copy).map((o) => o.pid));
    if (stopped) return;
    try {
      if (readlinkSync(`/proc/${running.pid}/exe`) === copy.exe)
        process.kill(running.pid, 'SIGTERM');
    } catch {
      // ended already
    }
    await running.driver.stop();
  });
  await whenHouseholdSettled(session);

  // Every link at once and the help page, then, once they have answered, the household and a
  // quick command: all from the page in one go.
  const answers = await session.runAsync(
    `const [count, done] = arguments;
     const shell = window.__QELVO_SHELL__;
     const settle = (call) => call.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
     const links = Array.from({ length: count }, (_, i) =>
       settle(shell.invoke('open_external', { url: 'https://example.com/' + i })));
     const help = settle(shell.invoke('open_help', { page: 'index' }));
     Promise.all([Promise.all(links), help]).then(async ([links, help]) => {
       const load = await settle(shell.invoke('load_snapshot', {}));
       const portable = await settle(shell.invoke('get_is_portable', {}));
       done({ links, help, load: load.ok && typeof load.value.revision, portable });
     });`,
    kOpeners,
  );
  assert.deepEqual(answers.links, Array(kOpeners).fill({ ok: true, value: null }));
  assert.deepEqual(answers.help, { ok: true, value: copy.helpPage });
  assert.equal(answers.load, 'number');
  assert.deepEqual(answers.portable, { ok: true, value: true });

  // Every opener was started with its link, and none has ended yet.
  await whenFolderSettles(copy.out, () => openers(copy).length === kOpeners + 1);
  const started = openers(copy);
  assert.deepEqual(
    started.map((o) => o.link).sort(),
    [
      ...Array.from({ length: kOpeners }, (_, i) => `https://example.com/${i}`),
      `file://${copy.helpPage}`,
    ].sort(),
  );
  assert.deepEqual(
    started.filter((o) => !asleep(o.pid)),
    [],
  );

  // The window still paints and runs the page's script, and the store still answers.
  await afterNextPaint(session);
  assert.equal(await session.run('return document.querySelector(".app-layout") !== null;'), true);
  assert.equal((await session.invoke('load_snapshot', {})).ok, true);
  assert.deepEqual(
    started.filter((o) => !asleep(o.pid)),
    [],
  );

  // Openers that end are reaped: none stays behind as a zombie of the program.
  const ended = started.slice(0, kOpeners / 2).map((o) => o.pid);
  killOpeners(ended);
  await until(() => ended.every((pid) => stateOf(pid) === null), 'the ended openers reaped');

  // Closing does not wait for the openers still asleep.
  const rest = started.slice(kOpeners / 2).map((o) => o.pid);
  await stopProgram(copy, running);
  stopped = true;
  await until(() => !asleep(running.pid), 'the program ended');
  assert.deepEqual(
    rest.filter((pid) => !asleep(pid)),
    [],
  );
});
