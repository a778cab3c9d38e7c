// The page's figures on a phone, each beside its goal: node tests/web/bench.js [RUNS]
// (VEXIL_WEB_BUILD names another build than build-web/, VEXIL_WEB_BUSY_RUNS how often the busy
// game is timed, VEXIL_WEB_PARTS=load,busy,idle which figures are taken, VEXIL_WEB_TRACE=DIR
// keeps the busy game's traces there, VEXIL_WEB_PROFILE=1 adds a CPU profile of the busy game). A 390 x 844 viewport
// at 3x with touch, the CPU slowed 4x as a mid-range phone: page load to the first frame on a
// first visit and from the service worker's cache, with what it waited for; the main thread's
// work in each of 600 animation frames of the busiest game (round 9, the pie and the lives
// ring showing), from Chromium's performance trace, and what it went to; the share of a core
// the browser uses while the page idles on the menu, with its music and without, beside the same
// browser on an empty page; transfer and build sizes.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {chromium} = require('playwright-core');
const {serve} = require('../../web/serve.js');
const {buildDir, phoneOptions, timeLimit} = require('./page.js');
const trace = require('./trace.js');

timeLimit(1200);

const runs = Number(process.argv[2] || 5);
const parts = (process.env.VEXIL_WEB_PARTS || 'load,busy,idle').split(',');
const busyRuns = Number(process.env.VEXIL_WEB_BUSY_RUNS || 3);
const throttle = Number(process.env.VEXIL_WEB_THROTTLE || 4);

// The goals, in ms (the idle menu's in % of a core).
const GOALS = {firstVisit: 1000, cachedVisit: 600, frameP95: 4, frameMax: 12, idleMenu: 2};
const FRAMES = 600;
const verdict = (value, goal) => (value < goal ? 'met' : 'NOT MET');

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
  return {page, cdp, close, profile};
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
      // The images of the screen's scale, a package of their own (none at 1x).
      images: Math.max(0, ...(Module.vexilScales || []).map((s) => end(`vexil-${s}.data`))),
      cached: Module.vexilFromCache,
    };
  });
}

const line = (what, l) => console.log(`${what}: first frame ${ms(l.first)} (vexil.js ${ms(l.js)}, ` +
    `wasm ${ms(l.wasm)}, data ${ms(l.data)}, images ${ms(l.images)}, wasm ready with data and saves ${ms(l.ready)}, ` +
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

const sortedOf = (xs) => xs.slice().sort((a, b) => a - b);
const median = (xs) => pct(sortedOf(xs), 0.5);
const range = (xs) => `${Math.min(...xs).toFixed(2)} to ${Math.max(...xs).toFixed(2)}`;

// The busiest game, run ahead to round 9 with the ball parked, then traced as it plays: the main
// thread's work in each of 600 animation frames, beside the loop's own work in them.
async function busyGame(url, n) {
  const {page, cdp, close} = await phone();
  await load(page, url, false);
  await page.waitForTimeout(3000);
  const round = await page.evaluate(() => {
    Module.vexilBench = true;
    return Module._vexil_bench_busy_game();
  });
  await page.waitForTimeout(1000);
  const before = await page.evaluate(() => Module.vexilFrameTimes().length);
  // VEXIL_WEB_PROFILE=1: Chromium's profiler over the timed stretch too, and what it found.
  const profiling = process.env.VEXIL_WEB_PROFILE === '1' && n === 1;
  if (profiling) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', {interval: 200});
    await cdp.send('Profiler.start');
  }
  // Until a few more than 600 frames have come (a busy machine drops some), for at most a
  // minute: the first 600 are counted.
  await page.evaluate(() => {
    window.vexilBenchFrames = 0;
    const count = () => {
      window.vexilBenchFrames++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const events = await trace.record(cdp, () => page.waitForFunction(
      (n) => window.vexilBenchFrames > n, FRAMES + 20, {timeout: 60000}).catch(() => {}));
  if (profiling) console.log(profileLines((await cdp.send('Profiler.stop')).profile, 25).join('\n'));
  const {work, state} = await page.evaluate(() => ({
    work: Module.vexilFrameTimes(),
    state: Module.vexilState(),
  }));
  await close();

  const all = trace.frames(events).slice(0, FRAMES);
  const sorted = sortedOf(all.map((f) => f.ms));
  const at = (p) => pct(sorted, p).toFixed(2);
  const max = sorted[sorted.length - 1];
  const dropped = all.filter((f) => f.gap > 1.5 * 1000 / 60).length;
  console.log(`busy game ${n} (round ${round}, now ${state.game && state.game.round}): main-thread ` +
      `work per animation frame over ${all.length} frames: p50 ${at(0.5)} ms, p95 ${at(0.95)} ms, ` +
      `p99 ${at(0.99)} ms, max ${max.toFixed(2)} ms (goals: p95 < ${GOALS.frameP95} ms, max < ` +
      `${GOALS.frameMax} ms); ${dropped} frames came over 25 ms after the one before`);
  const cpu = sortedOf(all.map((f) => f.cpu));
  console.log(`  the same in the thread's own time (without its waits for a core): p50 ` +
      `${pct(cpu, 0.5).toFixed(2)} ms, p95 ${pct(cpu, 0.95).toFixed(2)} ms, p99 ` +
      `${pct(cpu, 0.99).toFixed(2)} ms, max ${cpu[cpu.length - 1].toFixed(2)} ms`);
  if (process.env.VEXIL_WEB_TRACE) {
    const file = path.join(process.env.VEXIL_WEB_TRACE, `busy-${n}.json`);
    fs.writeFileSync(file, JSON.stringify({traceEvents: events}));
    console.log(`  the trace, for DevTools' performance panel: ${file}`);
  }
  const mean = (k) => all.reduce((s, f) => s + (f.by[k] || 0), 0) / all.length;
  console.log(`  a frame's work on average: ${trace.KINDS.map(([k, what]) =>
    `${what} ${mean(k).toFixed(2)} ms`).join(', ')}`);
  const heaviest = all.slice().sort((a, b) => b.ms - a.ms).slice(0, 5);
  console.log(`  the heaviest frames: ${heaviest.map((f) => `${f.ms.toFixed(1)} ms (` +
    trace.KINDS.filter(([k]) => f.by[k] >= 0.05).map(([k, what]) =>
      `${what} ${f.by[k].toFixed(1)}`).join(', ') + ')').join('; ')}`);
  const loop = sortedOf(work.slice(before));
  console.log(`  the loop's own work in its rounds (${loop.length}): p50 ${pct(loop, 0.5).toFixed(2)} ` +
      `ms, p95 ${pct(loop, 0.95).toFixed(2)} ms, p99 ${pct(loop, 0.99).toFixed(2)} ms, max ` +
      `${loop[loop.length - 1].toFixed(2)} ms`);
  return {p95: pct(sorted, 0.95), max};
}

// The page left on the menu: how much of a core all of the browser's processes use, beside the
// same browser on an empty page, and how busy the page's main thread is (from the trace, slowed
// down). The shares of a core are taken at full speed: DevTools slows the page's thread down by
// keeping it busy, which would count as the page's.
async function idleMenu(url) {
  const {page, cdp, close, profile} = await phone();
  const cpu = trace.processTree(profile);
  const share = async (seconds) => {
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: 1});
    await page.waitForTimeout(1000);
    const from = cpu();
    const t = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const used = (cpu() - from) / (Date.now() - t) * 100;
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
    return used;
  };
  await page.goto('about:blank');
  await page.waitForTimeout(2000);
  const empty = await share(10);
  await load(page, url, false);
  await page.waitForTimeout(2000);
  await page.evaluate(() => Module.vexilGoto('menu'));  // a new player starts on the tutorial
  await page.waitForFunction(() => Module.vexilState().scene === 'menu', null, {timeout: 60000});
  await page.waitForTimeout(4000);  // the menu's buttons slide in, then it idles
  const pageShare = await share(10);
  // The window's figure is taken on a machine with no sound device: the same with the page's
  // sound stopped.
  await page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext &&
      Module.SDL2.audioContext.suspend());
  const silent = await share(10);
  let span = 0;
  const events = await trace.record(cdp, async () => {
    const t = Date.now();
    await page.waitForTimeout(5000);
    span = Date.now() - t;
  });
  await close();
  return {page: pageShare, silent, empty, main: trace.busy(events) / span * 100};
}

async function main() {
  const server = await serve(buildDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  console.log(`CPU slowed ${throttle}x, phone viewport 390x844 at 3x; ${os.cpus().length} cores, ` +
      `load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  const goals = [];
  const firsts = [];
  const seconds = [];
  for (let i = 0; parts.includes('load') && i < runs; i++) {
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
  if (firsts.length) {
    goals.push(`goal: first visit to the first frame under ${GOALS.firstVisit} ms: ` +
        `median ${ms(median(firsts))} (${ms(Math.min(...firsts))} to ${ms(Math.max(...firsts))}) -> ` +
        `${verdict(median(firsts), GOALS.firstVisit)}`);
    goals.push(`goal: a cached visit under ${GOALS.cachedVisit} ms: ` +
        `median ${ms(median(seconds))} (${ms(Math.min(...seconds))} to ${ms(Math.max(...seconds))}) -> ` +
        `${verdict(median(seconds), GOALS.cachedVisit)}`);
  }

  const p95s = [];
  const maxes = [];
  for (let i = 0; parts.includes('busy') && i < busyRuns; i++) {
    const {p95, max} = await busyGame(url, i + 1);
    p95s.push(p95);
    maxes.push(max);
  }
  if (p95s.length) {
    const worst = Math.max(...maxes);
    goals.push(`goal: the busiest game's main-thread work per animation frame, p95 under ` +
        `${GOALS.frameP95} ms: median ${median(p95s).toFixed(2)} ms (${range(p95s)}) -> ` +
        `${verdict(median(p95s), GOALS.frameP95)}`);
    goals.push(`goal: no frame over ${GOALS.frameMax} ms in ${FRAMES}: max ${worst.toFixed(2)} ` +
        `ms (${range(maxes)}) -> ${verdict(worst, GOALS.frameMax)}`);
  }

  const idle = parts.includes('idle') ? await idleMenu(url) : null;
  if (idle) goals.push(`goal: an idle menu under ${GOALS.idleMenu} % of a core: the browser's processes ` +
      `${idle.silent.toFixed(2)} % at full speed with the sound stopped, as the window's on a ` +
      `machine without a sound device (${idle.page.toFixed(2)} % with the menu's music, ` +
      `${idle.empty.toFixed(2)} % on an empty page; the page's main thread busy ` +
      `${idle.main.toFixed(2)} % of the time, slowed ${throttle}x) -> ` +
      `${verdict(idle.silent, GOALS.idleMenu)}`);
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
  for (const g of goals) console.log(g);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
