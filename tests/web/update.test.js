// A new build of the page replaces the old in one tab without mixing them: its worker stores
// its files and waits while a game of the old build plays, the page hands over on the menu once
// the saves are stored, or before it starts the game on the next visit, and every load is of
// one build.
// The test's server plays three builds by giving each its own cache name and marking each file
// it serves with the build.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {phone, firstFrame, timeLimit, watch, waitForScene} = require('./page.js');

timeLimit(240);

const files = ['index.html', 'vexil.js', 'vexil.wasm', 'vexil.data'];
// A load's files in the order they are listed, of build b.
const whole = (b) => Object.fromEntries(files.map((f) => [f, b]));

test('a new build takes over at a safe point and a load never mixes two builds', {timeout: 200000}, async (t) => {
  let build = 'a';
  const alter = (file, body) => {
    if (file === 'sw.js')
      body = Buffer.from(body.toString().replace(/const CACHE = 'vexil-([0-9a-f]+)'/, `const CACHE = 'vexil-$1${build}'`));
    return {body, headers: {'X-Vexil-Build': build}};
  };
  const {page, origin} = await phone(t, {alter});
  watch(page);

  // Each load of the page: the build of each of its files, as the server or the cache gave it.
  const loads = [];
  page.on('request', (r) => { if (r.isNavigationRequest()) loads.push({}); });
  page.on('response', (r) => {
    const name = new URL(r.url()).pathname.slice(1) || 'index.html';
    if (files.includes(name) && loads.length) loads[loads.length - 1][name] = r.headers()['x-vexil-build'];
  });
  const lastLoad = () => loads.length && Object.fromEntries(files.filter((f) => f in loads[loads.length - 1]).map((f) => [f, loads[loads.length - 1][f]]));
  const caches = () => page.evaluate(async () => (await self.caches.keys()).filter((n) => n.startsWith('vexil-')));
  // Polled from here: a page's promise is not a value waitForFunction waits on.
  const newBuildWaiting = async () => {
    for (let waited = 0; ; waited += 250) {
      const waiting = await page.evaluate(async () =>
          (await navigator.serviceWorker.getRegistration()).waiting !== null);
      if (waiting) return;
      assert.ok(waited < 60000, 'the new build stored and waiting within 60 s');
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  };
  const update = () => page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());

  // The first visit keeps a copy; the second plays from it.
  await page.goto(`${origin}/`);
  await firstFrame(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await firstFrame(page);
  assert.deepStrictEqual(lastLoad(), whole('a'));
  assert.strictEqual(await page.evaluate(() => Module.vexilFromCache), true);

  // A new build comes while a game plays: it waits, and the game goes on on the old one.
  await waitForScene(page, 'menu');
  await page.evaluate(() => Module.vexilGoto('maingame'));
  await waitForScene(page, 'maingame');
  build = 'b';
  await page.evaluate(() => { window.stillHere = true; });
  await update();
  await newBuildWaiting();
  await page.waitForTimeout(2500);
  assert.strictEqual(await page.evaluate(() => window.stillHere), true, 'the game was not reloaded');
  assert.strictEqual((await caches()).length, 2, 'the old copy stays while its build plays');

  // On the menu, with the saves stored, the page hands over and comes back as the new build.
  const reloaded = page.waitForEvent('load', {timeout: 30000});
  await page.evaluate(() => Module.vexilGoto('menu'));
  await reloaded;
  await firstFrame(page);
  assert.deepStrictEqual(lastLoad(), whole('b'));
  assert.deepStrictEqual((await caches()).map((n) => n.slice(-1)), ['b'], 'the old copy is gone');

  // A build that comes during a game takes over at the next visit, before the game loads.
  await waitForScene(page, 'menu');
  await page.evaluate(() => Module.vexilGoto('maingame'));
  await waitForScene(page, 'maingame');
  build = 'c';
  await update();
  await newBuildWaiting();
  const before = loads.length;
  let boots = 0;
  page.on('console', (m) => { if (m.text() === 'Checking first time launch...') boots++; });
  await page.reload();
  for (let waited = 0; JSON.stringify(lastLoad()) !== JSON.stringify(whole('c')); waited += 250) {
    if (waited >= 60000) {
      // What the workers and the page were at, to tell a missed hand-over from a slow one.
      const at = await page.evaluate(async () => {
        const reg = await navigator.serviceWorker.getRegistration();
        return {waiting: reg.waiting?.state, installing: reg.installing?.state,
          active: reg.active?.state, controlled: navigator.serviceWorker.controller === reg.active,
          copies: await caches.keys(), started: !!(window.Module && Module._vexil_state), status: document.getElementById('status')?.textContent};
      });
      assert.fail(`the next build within 60 s: ${JSON.stringify(loads.slice(before))} ${JSON.stringify(at)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  await firstFrame(page);
  const visits = loads.slice(before);
  assert.strictEqual(visits.length, 2, `the visit handed over and reloaded once: ${JSON.stringify(visits)}`);
  for (const v of visits) assert.strictEqual(new Set(Object.values(v)).size, 1, JSON.stringify(visits));
  assert.strictEqual(boots, 1, 'the old page started no game');
  assert.deepStrictEqual((await caches()).map((n) => n.slice(-1)), ['c']);
});
