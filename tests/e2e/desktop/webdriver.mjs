// A small WebDriver client for WebKitWebDriver, enough to drive the real program: start the
// driver, open a session that launches the program, run scripts in its page, take a screenshot.
// Every request has a client timeout, so that a program that never answers fails the test
// instead of hanging it.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { once } from 'node:events';

const REQUEST_TIMEOUT_MS = 20_000;

export async function freePort() {
  const server = createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
  });
  const payload = await response.json();
  if (!response.ok) {
    const error = new Error(`${method} ${path}: ${payload.value?.error}: ${payload.value?.message}`);
    error.webdriver = payload.value?.error;
    throw error;
  }
  return payload.value;
}

// A process's parent and start time from /proc/<pid>/stat, or null once it has ended (a zombie
// has ended too: it only waits to be reaped). The name field may hold spaces and parentheses,
// so the fields are counted from its closing parenthesis.
function processState(pid) {
  let stat;
  try {
    stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  if (fields[0] === 'Z' || fields[0] === 'X') return null;
  return { parent: Number(fields[1]), started: fields[19] };
}

// Sends `name` to a process that may have ended since it was last looked at.
function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch (error) {
    if (error.code !== 'ESRCH') throw error;
  }
}

// Every living descendant of `root`, with its start time (which tells a reused pid apart).
export function descendants(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const state = processState(name);
    if (state === null) continue;
    if (!children.has(state.parent)) children.set(state.parent, []);
    children.get(state.parent).push({ pid: Number(name), ...state });
  }
  const found = [];
  const queue = [root];
  while (queue.length > 0) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child.pid);
    }
  }
  return found;
}

export class Driver {
  static async start(env) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    child.stderr.on('data', (chunk) => {
      driver.log += chunk;
      driver.waiters = driver.waiters.filter((waiter) => !waiter());
    });
    // The driver prints nothing when it is ready; it is ready once it answers.
    const deadline = Date.now() + REQUEST_TIMEOUT_MS;
    for (;;) {
      try {
        const status = await request(driver.base, 'GET', '/status');
        if (status.ready) return driver;
      } catch (error) {
        if (Date.now() > deadline) throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
    this.log = '';
    this.waiters = [];
    // The program and the web processes it started, by pid, with their start times and whether
    // the driver started them itself. stop() ends them: the driver leaves the program running,
    // and the network process writes the page's storage as it ends, after the program may have.
    this.processes = new Map();
  }

  // Notes the processes the driver's program runs now.
  track() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    for (const { pid, parent, started } of descendants(this.child.pid)) {
      this.processes.set(pid, { started, program: parent === this.child.pid });
    }
  }

  // Resolves once the driver's error output (which carries the program's) satisfies `check`.
  output(check, ms = REQUEST_TIMEOUT_MS) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`not in the output: ${check}`)), ms);
      const waiter = () => {
        if (!check(this.log)) return false;
        clearTimeout(timer);
        resolve(this.log);
        return true;
      };
      if (!waiter()) this.waiters.push(waiter);
    });
  }

  async session(binary) {
    const value = await request(this.base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: [] },
          timeouts: { script: 15_000, pageLoad: 15_000, implicit: 0 },
        },
      },
    });
    return new Session(this.base, value.sessionId, this);
  }

  // Ends the driver and the program it started, and resolves once every process of the program
  // has ended, so that the test's folders can go. The program is asked to end (SIGTERM) unless
  // it has already; one still running 15 s later is killed and the stop fails.
  async stop() {
    // A driver ended by a signal has no exit code, only a signal code.
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.track();
      this.child.kill('SIGTERM');
      await once(this.child, 'exit');
    }
    const alive = () =>
      [...this.processes].filter(([pid, { started }]) => processState(pid)?.started === started);
    for (const [pid, { program }] of alive()) if (program) signal(pid, 'SIGTERM');
    const deadline = Date.now() + 15_000;
    while (alive().length > 0 && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const left = alive();
    this.processes.clear();
    if (left.length > 0) {
      for (const [pid] of left) signal(pid, 'SIGKILL');
      const pids = left.map(([pid]) => pid).join(', ');
      throw new Error(`processes of the program still ran 15 s after the driver ended: ${pids}`);
    }
  }
}

export class Session {
  constructor(base, id, driver) {
    this.base = base;
    this.path = `/session/${id}`;
    this.driver = driver;
  }
  run(script, ...args) {
    return request(this.base, 'POST', `${this.path}/execute/sync`, { script, args });
  }
  runAsync(script, ...args) {
    return request(this.base, 'POST', `${this.path}/execute/async`, { script, args });
  }
  url() {
    return request(this.base, 'GET', `${this.path}/url`);
  }
  rect() {
    return request(this.base, 'GET', `${this.path}/window/rect`);
  }
  setRect(rect) {
    return request(this.base, 'POST', `${this.path}/window/rect`, rect);
  }
  navigate(url) {
    return request(this.base, 'POST', `${this.path}/url`, { url });
  }
  // Loads the page again and answers once the new document has loaded: a reload a script asks
  // for starts later, and a command sent in between may still reach the old document.
  refresh() {
    return request(this.base, 'POST', `${this.path}/refresh`, {});
  }
  async screenshot() {
    return Buffer.from(await request(this.base, 'GET', `${this.path}/screenshot`), 'base64');
  }
  end() {
    return request(this.base, 'DELETE', this.path).catch(() => {});
  }

  // Clicks the first element that matches a CSS selector through the driver's own input events.
  async click(selector) {
    const id = await this.element(selector);
    await request(this.base, 'POST', `${this.path}/element/${id}/click`, {});
  }

  // Types keys into the first element that matches a CSS selector, through the driver's input
  // events; "\uE009" is the Control key, held until the end of the text.
  async type(selector, text) {
    const id = await this.element(selector);
    await request(this.base, 'POST', `${this.path}/element/${id}/value`, { text });
  }

  async element(selector) {
    const element = await request(this.base, 'POST', `${this.path}/element`, {
      using: 'css selector',
      value: selector,
    });
    return element['element-6066-11e4-a52e-4f735466cecf'];
  }

  // Resolves once the page has loaded.
  async loaded() {
    const loaded = await this.runAsync(`
      const done = arguments[arguments.length - 1];
      if (document.readyState === 'complete') done(true);
      else window.addEventListener('load', () => done(true), { once: true });`);
    // By now the program runs its web and network processes.
    this.driver.track();
    return loaded;
  }

  // Calls a host command through the page's bridge: {ok: true, value} or {ok: false, error}.
  invoke(name, args) {
    return this.runAsync(
      `const [name, args, done] = arguments;
       window.__QELVO_SHELL__.invoke(name, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      name,
      args,
    );
  }
}
