// What the browser tests and the figures share: where the build and the machine's Chromium are,
// and how content units and scenes are read off the page.
'use strict';
const path = require('path');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const {chromium} = require('playwright-core');
const {serve} = require('../../web/serve.js');

const buildDir = process.env.VEXIL_WEB_BUILD || path.join(__dirname, '..', '..', 'build-web');

// VEXIL_CHROMIUM, else chromium on PATH.
function chromiumPath() {
  if (process.env.VEXIL_CHROMIUM) return process.env.VEXIL_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'])
      .toString().trim();
}

// How Chromium is launched as a phone: a 390 x 844 viewport at 3x with touch (the tests' and the
// figures' phone alike), with Chromium's extra args.
function phoneOptions(args = []) {
  return {
    executablePath: chromiumPath(),
    headless: true,
    viewport: {width: 390, height: 844},
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--autoplay-policy=no-user-gesture-required', ...args],
  };
}

// A phone's browser on the machine's Chromium, with the page's server (scripts under /scripts/).
// alter(file, body) changes what the server answers (web/serve.js).
async function phone(t, {args = [], alter = null} = {}) {
  const server = await serve(buildDir, 0, {'/scripts/': path.join(__dirname, 'scripts')}, alter);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-phone-'));
  const context = await chromium.launchPersistentContext(profile, phoneOptions(args));
  t.after(async () => {
    await context.close();
    server.closeAllConnections();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  });
  const page = context.pages()[0] || await context.newPage();
  const cdp = await context.newCDPSession(page);
  return {server, context, page, cdp, origin: `http://127.0.0.1:${server.address().port}`};
}

// Content units to CSS pixels of the page, through the canvas's letterbox.
async function toPage(page, content, x, y) {
  const r = await page.evaluate(() => {
    const b = Module.canvas.getBoundingClientRect();
    return {x: b.x, y: b.y, w: b.width, h: b.height};
  });
  const s = Math.min(r.w / content.W, r.h / content.H);
  return {x: r.x + (r.w - content.W * s) / 2 + x * s, y: r.y + (r.h - content.H * s) / 2 + y * s};
}

// A test file that has not ended by then fails, whatever it waits for: a browser that stops
// answering must not hold the suite.
function timeLimit(seconds) {
  setTimeout(() => {
    console.error(`${path.basename(process.argv[1])} did not end within ${seconds} s`);
    process.exit(1);
  }, seconds * 1000).unref();
}

// Watches a page for what ends it: an error thrown in it, an error on its console (the game's
// abort says so there), the wasm's abort, a crashed tab. Every wait of until() then ends at
// once with what happened. Failed loads are the network's (a test's server may be gone).
function watch(page) {
  let fail;
  const failed = new Promise((_, reject) => { fail = reject; });
  failed.catch(() => {});
  const troubles = [];
  const trouble = (what) => {
    troubles.push(what);
    fail(new Error(what));
  };
  page.on('pageerror', (e) => trouble(`the page threw: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/^Failed to load resource/.test(m.text()))
      trouble(`the page's console: ${m.text()}`);
  });
  page.on('crash', () => trouble('the page crashed'));
  page.vexilWatch = {failed, troubles};
  return troubles;
}

// Waits for fn(arg) to be true in the page, for at most `seconds`; fails saying `what` was
// waited for, or what stopped the page first. fn answers at once: a promise counts as true.
async function until(page, what, fn, arg = null, seconds = 20) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: not within ${seconds} s`)), seconds * 1000);
  });
  const waits = [page.waitForFunction(fn, arg, {timeout: 0}), deadline];
  if (page.vexilWatch) waits.push(page.vexilWatch.failed);
  try {
    return await Promise.race(waits);
  } catch (e) {
    const stopped = page.vexilWatch && page.vexilWatch.troubles[0];
    throw new Error(stopped ? `${what}: ${stopped}` : e.message);
  } finally {
    clearTimeout(timer);
  }
}

const state = (page) => page.evaluate(() => Module.vexilState());
const waitForScene = (page, scene, seconds = 20) =>
  until(page, `the ${scene} scene`, (s) => Module.vexilState().scene === s, scene, seconds);
const firstFrame = (page, seconds = 60) =>
  until(page, 'the first frame',
      () => window.Module && Module.vexilFirstFrameMs !== undefined, null, seconds);

// A finger's tap at a point of the page, through the DevTools protocol.
async function tapAt(cdp, p) {
  const touch = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints});
  await touch('touchStart', [{x: p.x, y: p.y, id: 1}]);
  await touch('touchEnd', []);
}

// The one tappable object showing label, in content units, once it has come to rest
// (screens slide their buttons in).
async function restingAt(page, label) {
  let at = null;
  for (let tries = 0; tries < 80; tries++) {
    const now = await page.evaluate((l) => Module.vexilFind(l), label);
    if (now && at && now.x === at.x && now.y === at.y) return at;
    at = now;
    await page.waitForTimeout(250);
  }
  throw new Error(`nothing tappable shows "${label}"`);
}

// Taps the one tappable object showing label once it has come to rest.
async function tapLabel(page, cdp, label) {
  const at = await restingAt(page, label);
  await tapAt(cdp, await toPage(page, at, at.x, at.y));
}

module.exports = {buildDir, chromiumPath, phoneOptions, phone, toPage, state, waitForScene,
  firstFrame, timeLimit, watch, until, tapAt, restingAt, tapLabel};
