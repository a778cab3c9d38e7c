// The page's figures on a phone: node tests/web/bench.js [RUNS] (VEXIL_WEB_BUILD names another
// build than build-web/, VEXIL_WEB_PROFILE=1 adds a CPU profile of the busy game). A 390 x 844 viewport at 3x with
// touch, the CPU slowed 4x as a mid-range phone: page load to the first frame on a first visit
// and from the service worker's cache, with what it waited for; main-thread time per animation
// frame in the busiest game (round 9, the pie and the lives ring showing); transfer and build
// sizes.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {chromium} = require('playwright-core');
const {serve} = require('../../web/serve.js');
const {buildDir, phoneOptions, timeLimit} = require('./page.js');

timeLimit(900);

const runs = Number(process.argv[2] || 5);
const throttle = Number(process.env.VEXIL_WEB_THROTTLE || 4);

const ms = (x) => `${Math.round(x)} ms`;
const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];

async function phone() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-bench-'));
  const context = await chromium.launchPersistentContext(profile, phoneOptions());
  const page = context.pages()[0] || await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
  const close = async () => {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {page, cdp, close};
}

// One load: the first frame and what came before it, in ms from the navigation's start.
async function load(page, url, reload) {
  if (reload) await page.reload();
  else await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.vexilFirstFrameMs !== undefined,
      null, {timeout: 120000});
  return page.evaluate(() => {
    const end = (name) => {
      const e = performance.getEntriesByType('resource').find((r) => r.name.endsWith(name));
      return e ? e.responseEnd : NaN;
    };
    return {
      first: Module.vexilFirstFrameMs,
      ready: Module.vexilReadyMs,
      js: end('vexil.js'),
      wasm: end('vexil.wasm'),
      data: end('vexil.data'),
      cached: Module.vexilFromCache,
    };
  });
}

const line = (what, l) => console.log(`${what}: first frame ${ms(l.first)} (vexil.js ${ms(l.js)}, ` +
    `wasm ${ms(l.wasm)}, data ${ms(l.data)}, wasm ready with data and saves ${ms(l.ready)}, ` +
    `then main, fonts and the first draw ${ms(l.first - l.ready)})${l.cached ? ' from the cache' : ''}`);

// Where the main thread's time went in a CPU profile, by function: its own time and the time
// under it, the heaviest first. A build linked with --profiling-funcs names the wasm's.
function profileLines(profile, count) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const name = (n) => n.callFrame.functionName ||
      `(${n.callFrame.url.split('/').pop() || 'native'}:${n.callFrame.lineNumber})`;
  const self = new Map();
  const under = new Map();
  let total = 0;
  profile.samples.forEach((id, i) => {
    const t = (profile.timeDeltas[i + 1] || 0) / 1000;
    total += t;
    self.set(name(byId.get(id)), (self.get(name(byId.get(id))) || 0) + t);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const n = name(byId.get(at));
      if (!seen.has(n)) under.set(n, (under.get(n) || 0) + t);
      seen.add(n);
    }
  });
  const top = (m) => [...m].sort((a, b) => b[1] - a[1]).slice(0, count)
      .map(([n, t]) => `  ${t.toFixed(0).padStart(6)} ms  ${n.slice(0, 110)}`);
  return [`profile over ${total.toFixed(0)} ms, own time:`, ...top(self), 'time under:',
    ...top(under)];
}

async function main() {
  const server = await serve(buildDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  console.log(`CPU slowed ${throttle}x, phone viewport 390x844 at 3x`);
  const firsts = [];
  const seconds = [];
  for (let i = 0; i < runs; i++) {
    const {page, close} = await phone();
    const first = await load(page, url, false);
    line(`run ${i + 1} first visit`, first);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(500);
    await load(page, url, true);  // the worker takes the page over
    const second = await load(page, url, true);
    line(`run ${i + 1} second visit`, second);
    firsts.push(first.first);
    seconds.push(second.first);
    await close();
  }
  const spread = (xs) => {
    const sorted = xs.slice().sort((a, b) => a - b);
    return `median ${ms(pct(sorted, 0.5))} (${ms(sorted[0])} to ${ms(sorted[sorted.length - 1])})`;
  };
  console.log(`first frame: first visit ${spread(firsts)}, from the cache ${spread(seconds)}`);

  // The busiest game, run ahead to round 9 with the ball parked, then timed as it plays.
  const {page, cdp, close} = await phone();
  await load(page, url, false);
  await page.waitForTimeout(3000);
  const round = await page.evaluate(() => {
    Module.vexilBench = true;
    return Module._vexil_bench_busy_game();
  });
  await page.waitForTimeout(1000);
  const before = await page.evaluate(() => Module.vexilFrameTimes().length);
  // The gaps between animation frames, beside the loop's own work in each.
  await page.evaluate(() => {
    window.gaps = [];
    let last = performance.now();
    const tick = (t) => {
      window.gaps.push(t - last);
      last = t;
      if (window.gaps.length < 100000) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  // VEXIL_WEB_PROFILE=1: Chromium's profiler over the timed stretch, and what it found.
  const profiling = process.env.VEXIL_WEB_PROFILE === '1';
  if (profiling) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', {interval: 200});
    await cdp.send('Profiler.start');
  }
  await page.waitForTimeout(10000);
  if (profiling) console.log(profileLines((await cdp.send('Profiler.stop')).profile, 25).join('\n'));
  const {work, gaps, state} = await page.evaluate(() => ({
    work: Module.vexilFrameTimes(),
    gaps: window.gaps.slice(1),
    state: Module.vexilState(),
  }));
  const frames = work.slice(before).sort((a, b) => a - b);
  const dropped = gaps.filter((g) => g > 1.5 * 1000 / 60).length;
  console.log(`busy game (round ${round}, now ${state.game && state.game.round}): frame work ` +
      `median ${pct(frames, 0.5).toFixed(2)} ms, p95 ${pct(frames, 0.95).toFixed(2)} ms over ` +
      `${frames.length} frames; ${dropped} of ${gaps.length} frame gaps over 25 ms`);
  await close();
  server.close();

  let raw = 0;
  let gz = 0;
  // The page's files are those its service worker keeps, and the worker.
  const worker = fs.readFileSync(path.join(buildDir, 'sw.js'), 'utf8');
  const files = ['sw.js', ...worker.slice(worker.indexOf('const FILES')).split(']')[0]
      .match(/'[^']+'/g).map((q) => q.slice(1, -1))];
  for (const f of files) {
    const body = fs.readFileSync(path.join(buildDir, f));
    raw += body.length;
    gz += zlib.gzipSync(body, {level: 9}).length;
  }
  console.log(`sizes: the page's files ${(raw / 1e6).toFixed(2)} MB, ${(gz / 1e6).toFixed(2)} MB gzip'd`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
