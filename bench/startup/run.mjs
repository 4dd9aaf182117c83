// What a family waits for at start-up, per household size: from the process start to the first
// paint, to the data committed in the page, and to the dashboard painted after a click on the
// splash at its first paint. Each figure stands beside a bare WebKitGTK window of the
// benchmark's own (bench_bare_window: same settings, a trivial page over a custom scheme)
// measured in the same run, with the machine's load at the time. Two builds can be compared in
// one run: their starts take turns with the bare window's, round by round (paired starts), and
// the medians of the rounds are reported.
//
//   xvfb-run -a -s "-screen 0 1280x860x24 -noreset" node bench/startup/run.mjs \
//     [--after=build/qelvora] [--before=<another build's qelvora>] [--starts=7]
//     [--sizes=0,1000,10000,50000,200000] [--bare=build/bench/startup/bench_bare_window]
//
// With --shots=<folder> it instead takes a screenshot series of one start of each build at
// --shots-size (200,000 transactions unless given): every 100 ms from the window's mapping, as
// PNG files and a contact sheet, with the main colour of each picture printed.
import { spawn } from "node:child_process";
import { once } from "node:events";
import {
  chmodSync,
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { makePortableCopy } from "../../tests/e2e/desktop/harness.mjs";
import { Driver } from "../../tests/e2e/desktop/webdriver.mjs";
import { close, median, option, seed } from "../e2e-save/program.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, "../..");
const { identifier, productNameAr } = JSON.parse(
  readFileSync(join(repository, "settings/product.json"), "utf8"),
);

const builds = [
  ["before", option("before", "")],
  ["after", option("after", join(repository, "build/qelvora"))],
]
  .filter(([, binary]) => binary !== "")
  .map(([name, binary]) => ({ name, binary: resolve(binary) }));
const bare = resolve(
  option("bare", join(repository, "build/bench/startup/bench_bare_window")),
);
const shotsProgram = resolve(
  option(
    "shots-program",
    join(repository, "build/bench/startup/bench_window_shots"),
  ),
);
const starts = Number(option("starts", "7"));
const sizes = option("sizes", "0,1000,10000,50000,200000")
  .split(",")
  .map(Number);

const roots = [];
process.on("exit", () => {
  for (const root of roots)
    rmSync(root, { recursive: true, force: true, maxRetries: 5 });
});

function load() {
  return Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]);
}

// A launcher that notes the moment it starts the program: the time counts the loading of the
// program and its libraries.
function launcherFor(root, exe) {
  const startedFile = join(root, "started");
  const launcher = join(root, "launch");
  writeFileSync(
    launcher,
    `#!/bin/sh\ndate +%s%N > '${startedFile}'\nexec '${exe}' "$@"\n`,
  );
  chmodSync(launcher, 0o755);
  return { launcher, startedFile };
}

function startedAt(copy) {
  return Number(readFileSync(copy.startedFile, "utf8").trim()) / 1e6;
}

function portableCopy(build) {
  const made = makePortableCopy(`startup-${build.name}`, build.binary, roots);
  const copy = {
    ...made,
    env: { ...process.env, ...made.env },
    ...launcherFor(made.root, made.exe),
  };
  return copy;
}

// The bare window's first paint, from its process start.
let bareRoot = null;

async function bareStart() {
  if (bareRoot === null) {
    bareRoot = mkdtempSync(join(tmpdir(), "qelvo-bare-"));
    roots.push(bareRoot);
  }
  const root = bareRoot;
  const { launcher, startedFile } = launcherFor(root, bare);
  const child = spawn(launcher, [], {
    env: { ...process.env, NO_AT_BRIDGE: "1" },
    stdio: ["ignore", "pipe", "ignore"],
  });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  const [code] = await once(child, "exit");
  const painted = /first-paint (\d+(?:\.\d+)?)/.exec(output);
  if (code !== 0 || !painted)
    throw new Error(`the bare window: ${code} ${output}`);
  return (
    Number(painted[1]) - Number(readFileSync(startedFile, "utf8").trim()) / 1e6
  );
}

// One start of the program through the driver. The splash is clicked as soon as the driver can
// (a click while loading counts), and the figures are taken from the page: its first paint
// (Paint Timing), the container's "loaded" mark, and two animation frames after the dashboard
// holds the data. The driver's click reaches the page a while after the splash was painted; a
// family clicking what it sees would not wait for that, so the part of the wait that the late
// click caused (from the later of the paint and the data to the click) is taken off.
async function drivenStart(copy) {
  const machineLoad = load();
  const driver = await Driver.start(copy.env);
  const session = await driver.session(copy.launcher);
  const running = { driver, session, pid: NaN };
  try {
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
        observer.observe(document, { subtree: true, childList: true, characterData: true });
      });
      window.__benchClicked = NaN;
      document.addEventListener('click', () => {
        window.__benchClicked = performance.timeOrigin + performance.now();
      }, { capture: true, once: true });
      const found = () => document.querySelector('.splash');
      if (found()) { done(true); return; }
      const observer = new MutationObserver(() => {
        if (found()) { observer.disconnect(); done(true); }
      });
      observer.observe(document, { subtree: true, childList: true });`);
    await session.click(".splash").catch(() => {}); // gone already when the data came first
    const dashboard = await session.runAsync(
      "window.__benchPainted.then(arguments[arguments.length - 1]);",
    );
    const page = await session.run(`
      const at = (entry) => entry ? performance.timeOrigin + entry.startTime : NaN;
      const paints = performance.getEntriesByType('paint');
      return {
        painted: at(paints.find((e) => e.name === 'first-contentful-paint') ?? paints[0]),
        loaded: at(performance.getEntriesByName('qelvo-loaded')[0]),
        clicked: window.__benchClicked,
        page: performance.timeOrigin,
        asked: at(performance.getEntriesByName('qelvo-load_snapshot-serialised')[0]),
        received: at(performance.getEntriesByName('qelvo-load_snapshot-received')[0]),
        parsed: at(performance.getEntriesByName('qelvo-load_snapshot-parsed')[0]),
        transactions: window.__QELVO_HOUSEHOLD__.getState().transactions.length,
      };`);
    running.pid = Number(
      readFileSync(join(copy.run, `${identifier}.lock`), "utf8").trim(),
    );
    const started = startedAt(copy);
    const lateClick = Math.max(
      0,
      page.clicked - Math.max(page.painted, page.loaded),
    );
    return {
      figures: {
        "first paint": page.painted - started,
        "data committed": page.loaded - started,
        "dashboard after an early click":
          dashboard - started - (Number.isFinite(lateClick) ? lateClick : 0),
      },
      steps: {
        "page started": page.page - started,
        "household asked for": page.asked - started,
        "answer received": page.received - started,
        "answer parsed": page.parsed - started,
      },
      load: machineLoad,
      transactions: page.transactions,
    };
  } finally {
    await close(running);
  }
}

function format(ms) {
  return Number.isFinite(ms) ? `${ms.toFixed(0).padStart(6)} ms` : "     — ";
}

// Least squares over the sizes: milliseconds per 1,000 transactions.
function growth(points) {
  const usable = points.filter(([, y]) => Number.isFinite(y));
  const n = usable.length;
  if (n < 2) return NaN;
  const mx = usable.reduce((s, [x]) => s + x, 0) / n;
  const my = usable.reduce((s, [, y]) => s + y, 0) / n;
  const sxy = usable.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
  const sxx = usable.reduce((s, [x]) => s + (x - mx) ** 2, 0);
  return (sxy / sxx) * 1000;
}

async function measureSize(size) {
  const copies = new Map();
  let seeded = null;
  for (const build of builds) {
    const copy = portableCopy(build);
    if (seeded === null) {
      await seed(copy, size);
      seeded = copy;
    } else {
      cpSync(seeded.data, copy.data, { recursive: true });
    }
    copies.set(build.name, copy);
  }
  const samples = { bare: { "first paint": [], load: [] } };
  for (const build of builds) {
    await drivenStart(copies.get(build.name)); // warms the caches and the web view's folders
    samples[build.name] = { load: [] };
  }
  await bareStart();
  const turns = [...builds.map((build) => build.name), "bare"];
  for (let round = 0; round < starts; round += 1) {
    // Each round starts with another of them, so that none always follows the same one.
    const order = turns.map((_, i) => turns[(i + round) % turns.length]);
    for (const name of order) {
      if (name === "bare") {
        samples.bare.load.push(load());
        samples.bare["first paint"].push(await bareStart());
        continue;
      }
      const start = await drivenStart(copies.get(name));
      if (start.transactions !== size) {
        throw new Error(
          `${name} at ${size}: the page holds ${start.transactions} transactions`,
        );
      }
      samples[name].load.push(start.load);
      for (const [figure, ms] of Object.entries({
        ...start.figures,
        ...start.steps,
      })) {
        (samples[name][figure] ??= []).push(ms);
      }
    }
    process.stderr.write(`  ${size}: round ${round + 1} of ${starts}\n`);
  }
  return samples;
}

async function measure() {
  const results = new Map();
  for (const size of sizes) {
    process.stderr.write(`${size} transactions\n`);
    results.set(size, await measureSize(size));
  }
  const figures = [
    "first paint",
    "data committed",
    "dashboard after an early click",
  ];
  console.log(
    `\nmedians of ${starts} paired starts, from the process start; x = against the bare window's first paint`,
  );
  for (const [size, samples] of results) {
    const bareMs = median(samples.bare["first paint"]);
    console.log(
      `\n${size.toLocaleString("en")} transactions (bare window: first paint ${format(bareMs)}, load ${median(samples.bare.load).toFixed(1)})`,
    );
    for (const figure of figures) {
      const cells = builds.map((build) => {
        const ms = median(samples[build.name][figure]);
        return `${build.name} ${format(ms)} ${(ms / bareMs).toFixed(2).padStart(5)}x`;
      });
      if (builds.length === 2) {
        const [a, b] = builds.map((build) =>
          median(samples[build.name][figure]),
        );
        cells.push(
          `after/before ${((b / a - 1) * 100).toFixed(1).padStart(6)} %`,
        );
      }
      console.log(`  ${figure.padEnd(32)} ${cells.join("   ")}`);
    }
    for (const step of [
      "page started",
      "household asked for",
      "answer received",
      "answer parsed",
    ]) {
      const cells = builds.map(
        (build) => `${build.name} ${format(median(samples[build.name][step]))}`,
      );
      console.log(`    ${step.padEnd(30)} ${cells.join("          ")}`);
    }
    const loads = builds.map(
      (build) => `${build.name} ${median(samples[build.name].load).toFixed(1)}`,
    );
    console.log(
      `  ${"machine load (1 min average)".padEnd(32)} ${loads.join("   ")}`,
    );
  }
  console.log("\ngrowth per 1,000 transactions (least squares over the sizes)");
  for (const figure of figures) {
    const cells = builds.map((build) => {
      const points = [...results].map(([size, s]) => [
        size,
        median(s[build.name][figure]),
      ]);
      return `${build.name} ${growth(points).toFixed(2).padStart(6)} ms`;
    });
    console.log(`  ${figure.padEnd(32)} ${cells.join("   ")}`);
  }
}

// A screenshot series of one start of each build, without the driver.
async function shots(folder) {
  const size = Number(option("shots-size", "200000"));
  let seeded = null;
  for (const build of builds) {
    const copy = portableCopy(build);
    if (seeded === null) {
      await seed(copy, size);
      seeded = copy;
    } else {
      cpSync(seeded.data, copy.data, { recursive: true });
    }
    const { QELVO_TEST_AUTOMATION: _, ...env } = copy.env;
    // One start first, as a family's every day start finds its caches warm.
    for (const pass of ["warm", "shots"]) {
      const out = join(resolve(folder), build.name);
      mkdirSync(out, { recursive: true });
      const shooter =
        pass === "shots"
          ? spawn(shotsProgram, [out, productNameAr, "40", "100"], {
              stdio: ["ignore", "pipe", "inherit"],
            })
          : null;
      let listing = "";
      if (shooter) {
        shooter.stdout.on("data", (chunk) => (listing += chunk));
        while (!listing.includes("ready")) await once(shooter.stdout, "data");
      }
      const program = spawn(copy.exe, [], { env, stdio: "ignore" });
      if (shooter) await once(shooter, "exit");
      else await new Promise((resolve) => setTimeout(resolve, 6000));
      program.kill("SIGTERM");
      await once(program, "exit");
      if (shooter)
        console.log(
          `${build.name} (${size.toLocaleString("en")} transactions):\n${listing.replace("ready\n", "")}`,
        );
    }
  }
}

for (const build of builds) {
  if (!existsSync(build.binary))
    throw new Error(`no program at ${build.binary}`);
}
if (!process.env.DISPLAY) throw new Error("run under xvfb-run: no DISPLAY");
const shotsFolder = option("shots", "");
if (shotsFolder !== "") {
  await shots(shotsFolder);
} else {
  if (!existsSync(bare)) throw new Error(`no bare window at ${bare}`);
  await measure();
}
