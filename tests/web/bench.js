// The page's figures on a phone: node tests/web/bench.js [RUNS] (VEXIL_WEB_BUILD names another
// build than build-web/). A 390 x 844 viewport at 3x with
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
const {buildDir, chromiumPath} = require('./page.js');

const runs = Number(process.argv[2] || 5);
const throttle = Number(process.env.VEXIL_WEB_THROTTLE || 4);

const ms = (x) => `${Math.round(x)} ms`;
const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];

async function phone() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    viewport: {width: 390, height: 844},
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--autoplay-policy=no-user-gesture-required'],
  });
  const page = context.pages()[0] || await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
  const close = async () => {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {page, close};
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
  const {page, close} = await phone();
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
  await page.waitForTimeout(10000);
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
