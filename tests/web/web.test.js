// The game in headless Chromium: a new player goes through the first lessons by taps and a
// drag, earns the lesson's token, starts a game, and after a reload is a returning player with
// the token still there. Chromium is the machine's own (VEXIL_CHROMIUM, else chromium on PATH).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {chromium} = require('playwright-core');
const {serve} = require('../../web/serve.js');
const {buildDir, chromiumPath, toPage, state, waitForScene, firstFrame, timeLimit, watch, until,
  restingAt} = require('./page.js');

timeLimit(240);

const shots = process.env.VEXIL_WEB_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-web-'));

// Taps the one tappable object showing label, as a player would: a mouse click on it, once
// it has come to rest (screens slide their buttons in).
async function press(page, label) {
  const at = await restingAt(page, label);
  const p = await toPage(page, at, at.x, at.y);
  await page.mouse.click(p.x, p.y);
}

// The colours of a screenshot at content points, read back in the page.
async function colours(page, file, content, points) {
  const png = fs.readFileSync(file).toString('base64');
  const pagePoints = [];
  for (const [x, y] of points) pagePoints.push(await toPage(page, content, x, y));
  return page.evaluate(async ({png, pagePoints}) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + png;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return pagePoints.map(({x, y}) => Array.from(g.getImageData(Math.round(x), Math.round(y), 1, 1).data));
  }, {png, pagePoints});
}

const brightness = ([r, g, b]) => (r + g + b) / 3;
const tokensOf = (s) => s.files['chkftl2.hl1'].obtokens + s.files['chkftl2.hl1'].timetokens;

test('a player plays in the browser, keeps the tokens across a reload, and the free tokens check is answered', {timeout: 200000}, async (t) => {
  assert.ok(fs.existsSync(path.join(buildDir, 'vexil.wasm')), `no web build in ${buildDir}`);
  const server = await serve(buildDir);
  const port = server.address().port;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    viewport: {width: 400, height: 720},
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--autoplay-policy=no-user-gesture-required'],
  });
  t.after(async () => {
    await context.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  });
  const page = context.pages()[0] || await context.newPage();
  const errors = watch(page);

  // The connectivity check goes to the same server.
  const url = `http://127.0.0.1:${port}/?connect=127.0.0.1:${port}`;
  await page.goto(url);
  await firstFrame(page);
  console.log(`figure: first frame ${Math.round(await page.evaluate(() => Module.vexilFirstFrameMs))} ms after the page's start`);

  await waitForScene(page, 'initial1');
  await press(page, 'Great.');
  await waitForScene(page, 'initial2');
  await press(page, 'Great.');
  await waitForScene(page, 'initial3');

  // The drag lesson: the ball is held out of the crate's way until the crate has gone by. It
  // fades in with the screen, and a touch finds it only once it shows.
  await until(page, 'the ball shown',
      () => Module.vexilState().objects.some((o) => o.name === 'ball' && o.alpha === 1));
  let s = await state(page);
  const ball = s.objects.find((o) => o.image && o.image.endsWith('ball.png'));
  assert.ok(ball, 'the drag lesson shows the ball');
  const from = await toPage(page, s.content, ball.x, ball.y);
  const to = await toPage(page, s.content, ball.x, ball.y - 180);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, {steps: 15});
  await waitForScene(page, 'menu');
  await page.mouse.up();
  s = await state(page);
  const earned = tokensOf(s);
  assert.ok(earned > 0, 'the lesson paid its token');

  // A game, started by a tap, shows the field with the ball on it.
  await press(page, 'Start Game');
  await waitForScene(page, 'maingame');
  await page.waitForTimeout(1000);
  s = await state(page);
  const inGame = s.objects.find((o) => o.image && o.image.endsWith('ball.png'));
  assert.ok(inGame, 'the game shows the ball');
  const shot = path.join(shots, 'game.png');
  await page.screenshot({path: shot});
  const {W, H} = s.content;
  const [onBall, ...field] = await colours(page, shot, s.content,
      [[inGame.x, inGame.y], [W / 2, H / 4], [W / 2, H * 3 / 4], [W / 4, H / 2]]);
  assert.ok(brightness(onBall) < 140, `the ball is drawn dark, got ${onBall}`);
  // An obstacle may cross one of the points.
  const light = field.filter((c) => brightness(c) > 200);
  assert.ok(light.length >= 2, `the light field is drawn, got ${JSON.stringify(field)}`);

  // A busy stretch of play, timed by the page: the figure for the note.
  await page.waitForTimeout(3000);
  const times = await page.evaluate(() => Module.vexilFrameTimes());
  times.sort((a, b) => a - b);
  console.log(`figure: frame work median ${times[times.length >> 1].toFixed(2)} ms, ` +
      `p95 ${times[Math.floor(times.length * 0.95)].toFixed(2)} ms over ${times.length} frames`);

  // A second tab of the page does not boot while this one holds the saves.
  const second = await context.newPage();
  await second.goto(url);
  await until(second, 'the second tab saying it is not the one',
      () => document.querySelector('#away p').textContent === 'Vexil is open in another tab.',
      null, 30);
  await second.waitForTimeout(1000);
  assert.strictEqual(await second.evaluate(() => Module.vexilFirstFrameMs), undefined,
      'the second tab runs no frame');
  assert.strictEqual(await second.evaluate(() => document.getElementById('away').hidden), false);
  await second.close();

  // Everything saved is in IndexedDB before the reload. On the menu, where no obstacle can
  // pay a token between the look at the count and the reload.
  await page.evaluate(() => Module.vexilGoto('menu'));
  await waitForScene(page, 'menu');
  await until(page, 'the saves stored', () => Module.vexilSaved() && Module.vexilStores > 0);
  s = await state(page);
  const saved = tokensOf(s);
  await page.reload();
  await firstFrame(page);
  await waitForScene(page, 'menu');
  s = await state(page);
  assert.strictEqual(tokensOf(s), saved, 'the tokens are still there after the reload');
  assert.ok(saved >= earned);
  assert.ok(s.files['chkftl2.hl1'].gamesplayed >= 1, 'the reload knows a game was started');

  // The free tokens screen's connectivity check, a request to the page's server here, is
  // answered: the offer tapped goes on to its video instead of the offline message.
  await page.evaluate(() => Module.vexilGoto('freetokens'));
  await waitForScene(page, 'freetokens');
  await page.waitForTimeout(1500);  // the offers slide in
  s = await state(page);
  const offer = s.objects.find((o) => o.name === 'offer 30');
  assert.ok(offer, 'the free tokens screen shows its offers');
  const at = await toPage(page, s.content, offer.x, offer.y);
  await page.mouse.click(at.x, at.y);
  await until(page, 'the offer answered',
      () => ['watching', 'offline'].includes(Module.vexilState().screen?.state), null, 10);
  assert.strictEqual((await state(page)).screen.state, 'watching', 'the check found the server');
  assert.deepStrictEqual(errors, []);
});
