// A page whose script never returns cannot keep the window open, and leaves no process behind:
// the close button still closes the window, and the page's web process ends with the program,
// however the program ends. Run under xvfb-run with QELVORA_BINARY and QELVO_SEND_CLOSE_REQUEST,
// like desktop.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { desktopTestFile, makePortableCopy, startProgram, whenEnded } from './harness.mjs';

const { binary, roots } = desktopTestFile();
const closeRequester = process.env.QELVO_SEND_CLOSE_REQUEST;
if (!closeRequester) throw new Error('QELVO_SEND_CLOSE_REQUEST must name the close-request helper');

// The program's WebKit processes (the page's and the network's), its direct children.
function webKitChildren(pid) {
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/);
  return children.filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKit');
    } catch {
      return false;
    }
  });
}

// Starts the program and leaves its page running a script that never returns.
async function startStuck(tag) {
  const copy = makePortableCopy(tag, binary, roots);
  const running = await startProgram(copy);
  const helpers = webKitChildren(running.pid);
  assert.ok(
    helpers.some((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'WebKitWebProces'),
    `no web process among ${helpers.join(', ')}`,
  );
  await running.session.run('setTimeout(() => { for (;;) {} }, 0); return true;');
  return { copy, running, helpers };
}

test('the close button closes a window whose page is stuck, and nothing stays', async () => {
  const { copy, running, helpers } = await startStuck('stuck-close');
  try {
    const asked = spawn(closeRequester, [String(running.pid)], { env: copy.env, stdio: 'ignore' });
    const [code] = await once(asked, 'exit');
    assert.equal(code, 0);
    // The page never takes the request; the program ends all the same, and its helpers with it.
    await whenEnded(running.pid);
    for (const pid of helpers) await whenEnded(pid);
  } finally {
    await running.driver.stop();
  }
});

test('a program killed while its page is stuck leaves no web process behind', async () => {
  const { running, helpers } = await startStuck('stuck-kill');
  try {
    process.kill(running.pid, 'SIGKILL');
    await whenEnded(running.pid);
    for (const pid of helpers) await whenEnded(pid);
  } finally {
    await running.driver.stop();
  }
});
