// The page as a phone plays it: a 390 x 844 viewport at 3x with touch, the lessons by a script
// of the headless tests, then real touch events (the DevTools protocol's) drag the ball and
// double-tap a teleport; Chromium finds the page installable, and with the server gone a
// reload from the offline copy reaches a returning player's menu.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {buildDir, phone, toPage, state, waitForScene, firstFrame, timeLimit, watch, until, tapAt,
  restingAt} = require('./page.js');

timeLimit(300);

const touch = (cdp, type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});

const ballOf = (s) => s.objects.find((o) => o.image && /(^|\/)[a-z]*ball(@[0-9]x)?\.png$/.test(o.image));
const progress = (s) => s.files['chkftl2.hl1'];

test('a phone plays by touch, installs the page and reloads it offline', {timeout: 280000}, async (t) => {
  assert.ok(fs.existsSync(path.join(buildDir, 'sw.js')), `no web build in ${buildDir}`);
  const {server, page, cdp, origin} = await phone(t);
  const errors = watch(page);
  // Screenshots at the main points, for a person to look at.
  const shots = process.env.VEXIL_WEB_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-phone-'));
  let shot = 0;
  const shoot = (name) => page.screenshot({path: path.join(shots, `${String(++shot).padStart(2, '0')}-${name}.png`)});
  t.diagnostic(`screenshots in ${shots}`);
  page.on('console', (m) => { if (process.env.VEXIL_WEB_CONSOLE) console.log('page:', m.text().slice(0, 200)); });

  // The headless tests' script on the page's clock: the first two lessons.
  await page.goto(`${origin}/?script=/scripts/lessons.txt&seed=5&connect=${origin.slice(7)}`);
  await firstFrame(page);
  await until(page, 'the lessons script', () => Module.vexilScriptDone === true, null, 30);
  const lines = await page.evaluate(() => Module.vexilTrace('state'));
  assert.strictEqual(lines.length, 1);
  assert.strictEqual(lines[0].scene, 'initial3', 'the script reached the drag lesson');

  // Sharp on a 3x screen: the canvas has a backing pixel for each device pixel.
  const size = await page.evaluate(() => {
    const b = Module.canvas.getBoundingClientRect();
    return {w: Module.canvas.width, h: Module.canvas.height, cw: b.width, ch: b.height};
  });
  assert.strictEqual(size.w, Math.round(size.cw * 3), JSON.stringify(size));
  assert.strictEqual(size.h, Math.round(size.ch * 3), JSON.stringify(size));

  // The drag lesson by a finger: the ball held above the crate's path until it has gone by.
  let s = await state(page);
  const ball = ballOf(s);
  const from = await toPage(page, s.content, ball.x, ball.y);
  await touch(cdp, 'touchStart', [{x: from.x, y: from.y, id: 1}]);
  for (let i = 1; i <= 15; i++) {
    await touch(cdp, 'touchMove', [{x: from.x, y: from.y - i * 12, id: 1}]);
    await page.waitForTimeout(20);
  }
  await waitForScene(page, 'menu');
  await touch(cdp, 'touchEnd', []);
  let p;
  // The menu's music, decoded by the browser after the first frame, starts once it is there.
  await until(page, 'the menu\'s music', () => Module._vexil_sound_playing(1) === 1, null, 20);

  await page.waitForTimeout(1500);  // the menu slides in
  await shoot('menu');

  // The store by touch: the token bar's time half, the three pages on the tokens, the store.
  const objectAt = async (match) => {
    const now = await state(page);
    const o = now.objects.find((x) => match(x));
    assert.ok(o, `the ${now.scene} screen shows ${match}`);
    return toPage(page, now.content, o.x, o.y);
  };
  const objectNamed = (name) => objectAt((o) => o.name === name);
  const backButton = () => objectAt((o) => /backtomainbtnbig(@[0-9]x)?\.png$/.test(o.image || ''));
  s = await state(page);
  await tapAt(cdp, await toPage(page, s.content, s.content.W * 5 / 16, s.content.H - 20));
  for (const [scene, label] of [['initial4', 'Sure.'], ['initial5', 'Sure.'], ['initial6', 'Great.']]) {
    await waitForScene(page, scene);
    if (scene === 'initial4') {
      await page.waitForTimeout(1200);  // the lines fade in
      await shoot('store-pages');
    }
    p = await restingAt(page, label);
    await tapAt(cdp, await toPage(page, p, p.x, p.y));
  }
  await waitForScene(page, 'buystuff');
  await page.waitForTimeout(1000);  // the rows slide in
  await shoot('store');

  // A slow-down upgrade wants 10 time tokens, and a new player has none: the store sends the
  // player to the free tokens, where three ads of 4 time tokens and one of 30 obstacle tokens
  // are watched (15 s each on a desktop) and their rewards collected.
  await tapAt(cdp, await objectNamed('buy time1tier'));
  await waitForScene(page, 'freetokens');
  await page.waitForTimeout(1500);  // the offers slide in
  await shoot('free-tokens');
  for (const [i, offer] of ['offer 30', 'offer 4', 'offer 4', 'offer 4'].entries()) {
    const before = progress(await state(page));
    await tapAt(cdp, await objectNamed(offer));
    await until(page, `the ad's reward (${offer})`,
        () => Module.vexilState().screen?.state === 'reward', null, 30);
    await page.waitForTimeout(1000);  // the reward slides in
    if (i === 0) await shoot('reward');
    await tapAt(cdp, await objectNamed('collect'));
    await until(page, `the reward collected (${offer})`,
        (b) => Module.vexilState().screen?.state === 'offers' &&
            Module.vexilState().files['chkftl2.hl1'].obtokens + Module.vexilState().files['chkftl2.hl1'].timetokens >
            b.obtokens + b.timetokens, before, 5);
    await page.waitForTimeout(1000);  // the offers come back
  }
  s = await state(page);
  assert.ok(progress(s).obtokens >= 30 && progress(s).timetokens >= 12, JSON.stringify(progress(s)));

  // Back in the store, the upgrade is bought: tier 2, ten time tokens paid, kept on disk.
  await tapAt(cdp, await backButton());
  await waitForScene(page, 'buystuff');
  await page.waitForTimeout(1000);
  const unbought = progress(await state(page));
  await tapAt(cdp, await objectNamed('buy time1tier'));
  await until(page, 'the upgrade bought',
      (n) => Module.vexilState().files['chkftl2.hl1'].time1tier === n, unbought.time1tier + 1, 5);
  assert.strictEqual(progress(await state(page)).timetokens, unbought.timetokens - 10);
  // The first upgrade is an achievement: its screen, then the store again.
  await page.waitForTimeout(1500);
  await shoot('bought');
  s = await state(page);
  if (s.scene === 'achievementget') {
    await tapAt(cdp, await objectNamed('reward'));
    await waitForScene(page, 'buystuff');
    await page.waitForTimeout(1000);
  }
  await tapAt(cdp, await backButton());
  await waitForScene(page, 'menu');

  // A game by touch, and a double tap there teleports the ball for ten tokens.
  p = await restingAt(page, 'Start Game');
  await tapAt(cdp, await toPage(page, p, p.x, p.y));
  await waitForScene(page, 'maingame');
  await page.waitForTimeout(1500);
  await shoot('game');
  s = await state(page);
  const tokens = progress(s).obtokens;
  assert.ok(tokens >= 10, `a teleport wants 10 tokens, the lessons left ${tokens}`);
  const inGame = ballOf(s);
  const target = {x: inGame.x + 60, y: inGame.y + 40};
  const at = await toPage(page, s.content, target.x, target.y);
  await tapAt(cdp, at);
  await page.waitForTimeout(60);
  await tapAt(cdp, at);
  await until(page, 'the teleport paid',
      (n) => Module.vexilState().files['chkftl2.hl1'].obtokens === n, tokens - 10, 5);
  s = await state(page);
  const moved = ballOf(s);
  assert.ok(moved && Math.hypot(moved.x - target.x, moved.y - target.y) < 30,
      `the ball went to the double tap: ${JSON.stringify(moved)} for ${JSON.stringify(target)}`);
  await page.waitForTimeout(500);
  assert.strictEqual(progress(await state(page)).obtokens, tokens - 10, 'each touch counted once');

  // Installable, once the service worker holds the page.
  await page.evaluate(() => navigator.serviceWorker.ready);
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  assert.deepStrictEqual(installabilityErrors, []);

  // Offline: the server is gone, and a reload still plays, from the cache, as a returning player.
  await until(page, 'the saves stored', () => Module.vexilSaved() && Module.vexilStores > 0);
  const saved = progress(await state(page));
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  await page.goto(`${origin}/`);
  await firstFrame(page);
  await waitForScene(page, 'menu');
  s = await state(page);
  assert.strictEqual(progress(s).obtokens, saved.obtokens, 'the tokens survived the offline reload');
  await until(page, 'the menu\'s music offline', () => Module._vexil_sound_playing(1) === 1, null, 20);
  assert.ok(progress(s).gamesplayed >= 1);

  // A page going away stores a save at once, not at a next task that may never come.
  await until(page, 'the saves stored', () => Module.vexilSaved());
  const storing = await page.evaluate(() => {
    Module.FS.writeFile('/saves/leaving.tmp', 'x');
    Module.FS.rename('/saves/leaving.tmp', '/saves/leaving');
    window.dispatchEvent(new Event('pagehide'));
    return Module.vexilStoring();
  });
  assert.ok(storing, 'the store began as the page was hidden');
  await page.evaluate(() => Module.FS.unlink('/saves/leaving'));
  assert.deepStrictEqual(errors, []);
});
