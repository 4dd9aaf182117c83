// A small WebDriver client for WebKitWebDriver, enough to drive the real program: start the
// driver, open a session that launches the program, run scripts in its page, take a screenshot.
// Every request has a client timeout, so that a program that never answers fails the test
// instead of hanging it.
import { spawn } from 'node:child_process';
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
    return new Session(this.base, value.sessionId);
  }

  async stop() {
    // A driver ended by a signal has no exit code, only a signal code.
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.kill('SIGTERM');
    await once(this.child, 'exit');
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.path = `/session/${id}`;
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
  loaded() {
    return this.runAsync(`
      const done = arguments[arguments.length - 1];
      if (document.readyState === 'complete') done(true);
      else window.addEventListener('load', () => done(true), { once: true });`);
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
