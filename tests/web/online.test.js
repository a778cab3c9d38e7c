// The page on Vexil Online, against the real server and PostgreSQL: a new player's first game in
// the page reaches the world board, verified by the server's replay of it; and a run made while
// the server is down waits in IndexedDB, across a reload, until the server is back.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {phone, state, waitForScene, firstFrame, timeLimit, watch, until, toPage, tapLabel, tapAt} =
    require('./page.js');
const {startCluster, startServer, api} = require('./online.js');

timeLimit(600);

let cluster;
test.before(() => { cluster = startCluster(); });
test.after(() => { if (cluster) cluster.stop(); });

const touch = (cdp, type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
const ballOf = (s) => s.objects.find((o) => o.image && /(^|\/)[a-z]*ball(@[0-9]x)?\.png$/.test(o.image));

// A new player's lessons by touch, up to the menu.
async function lessons(page, cdp) {
  await waitForScene(page, 'initial1');
  await tapLabel(page, cdp, 'Great.');
  await waitForScene(page, 'initial2');
  await tapLabel(page, cdp, 'Great.');
  await waitForScene(page, 'initial3');
  await until(page, 'the ball shown', () => Module.vexilState().objects.some(
      (o) => o.image && /ball(@[0-9]x)?\.png$/.test(o.image) && o.alpha === 1));
  const s = await state(page);
  const from = await toPage(page, s.content, ballOf(s).x, ballOf(s).y);
  await touch(cdp, 'touchStart', [{x: from.x, y: from.y, id: 1}]);
  for (let i = 1; i <= 15; i++) {
    await touch(cdp, 'touchMove', [{x: from.x, y: from.y - i * 12, id: 1}]);
    await page.waitForTimeout(20);
  }
  await waitForScene(page, 'menu');
  await touch(cdp, 'touchEnd', []);
}

// A game from the menu with the ball left where it starts, up to its game over screen, and
// Play Again, which ends the run there: what follows is a run of its own.
async function game(page, cdp) {
  await tapLabel(page, cdp, 'Start Game');
  await waitForScene(page, 'maingame');
  await until(page, 'the game over', () => Module.vexilState().scene === 'gameover', null, 120);
  await tapLabel(page, cdp, 'Play Again');
  // The second game starts with a lesson.
  await until(page, 'the next run', () => Module.vexilState().scene !== 'gameover');
}

// The player the page registered, from its data folder.
const player = (page) => page.evaluate(() => {
  try {
    return JSON.parse(new TextDecoder().decode(Module.FS.readFile('/saves/online.json')));
  } catch (e) {
    return null;
  }
});

// The page's outbox as IndexedDB holds it: the runs waiting there, by name.
const storedOutbox = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/saves');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const all = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
    all.onerror = () => reject(all.error);
    all.onsuccess = () => {
      resolve(all.result.filter((k) => /^\/saves\/outbox\/[^/]+\.run$/.test(k)).sort());
      open.result.close();
    };
  };
}));

// Waits until the server has judged every one of the player's runs; gives them, newest first.
async function judged(server, me, count, seconds = 60) {
  let runs = [];
  for (let i = 0; i < seconds * 4; i++) {
    const r = await api(server, `/v1/players/${me.player}/runs`, me.secret);
    runs = r.json && r.json.runs ? r.json.runs : [];
    if (runs.length >= count && runs.every((run) => run.status !== 'pending')) return runs;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  throw new Error(`the server has not judged ${count} runs within ${seconds} s: ` +
      JSON.stringify(runs));
}

// Each verified run's scores are ranked: the player's row on each board, with its rank.
async function ranked(server, me, runs) {
  for (const run of runs) {
    assert.strictEqual(run.status, 'verified',
        `run ${run.run} is ${run.status}${run.reason ? ': ' + run.reason : ''}`);
  }
  const boards = new Set(runs.flatMap((run) => run.scores.map((s) => s.leaderboard)));
  assert.ok(boards.size > 0, 'a game over submits a score');
  for (const board of boards) {
    const best = Math.max(...runs.flatMap(
        (run) => run.scores.filter((s) => s.leaderboard === board).map((s) => s.score)));
    const b = await api(server, `/v1/boards/${encodeURIComponent(board)}?player=${me.player}`);
    assert.strictEqual(b.status, 200, b.body);
    assert.ok(b.json.player, `the player is on the board ${board}: ${b.body}`);
    assert.strictEqual(b.json.player.score, best);
    assert.ok(b.json.player.rank >= 1);
    assert.ok(b.json.top.some((row) => row.player === me.player), b.body);
  }
}

// A new player's page on a server of its own: the lessons and one game played, the player
// registered.
async function firstGameOnline(t) {
  const server = await startServer(cluster);
  t.after(() => server.stop());
  const {page, cdp, origin} = await phone(t);
  const errors = watch(page);
  await page.goto(`${origin}/?online=${encodeURIComponent(server.url)}`);
  await firstFrame(page);
  await lessons(page, cdp);
  await game(page, cdp);
  await until(page, 'the player registered', () => {
    try {
      return Module.FS.analyzePath('/saves/online.json').exists;
    } catch (e) {
      return false;
    }
  }, null, 30);
  const me = await player(page);
  return {server, page, cdp, errors, me};
}

test('a new player\'s game in the page reaches the world board, verified', {timeout: 240000}, async (t) => {
  const {server, errors, me} = await firstGameOnline(t);
  assert.ok(me && me.player > 0 && /^[0-9a-f]{64}$/.test(me.secret), 'the page keeps its player');
  const runs = await judged(server, me, 1);
  await ranked(server, me, runs);
  assert.deepStrictEqual(errors, []);
});

test('a run made while the server is down waits in IndexedDB across a reload, and goes once it is back',
    {timeout: 300000}, async (t) => {
  let server = await startServer(cluster);
  const port = server.port;
  t.after(() => server.stop());
  const {page, cdp, origin} = await phone(t);
  const errors = watch(page);
  await page.goto(`${origin}/?online=${encodeURIComponent(server.url)}`);
  await firstFrame(page);
  await until(page, 'the player registered', () => {
    try {
      return Module.FS.analyzePath('/saves/online.json').exists && Module.vexilSaved();
    } catch (e) {
      return false;
    }
  }, null, 30);
  const me = await player(page);

  await server.stop();
  await lessons(page, cdp);
  await game(page, cdp);
  await until(page, 'the run in the outbox, stored', () =>
    Module.vexilSaved() &&
        Module.FS.readdir('/saves/outbox').some((f) => f.endsWith('.run')), null, 30);
  const waiting = await storedOutbox(page);
  assert.ok(waiting.length >= 1, 'IndexedDB holds the run');

  // A reload with the server still down: the run is still there, and nothing was lost.
  await page.reload();
  await firstFrame(page);
  await waitForScene(page, 'menu');
  const kept = await storedOutbox(page);
  for (const run of waiting) assert.ok(kept.includes(run), `${run} is still there`);
  const before = await api({url: `http://127.0.0.1:${port}`}, '/v1/health').catch(() => null);
  assert.strictEqual(before, null, 'the server is down');

  // Back on the same address: the run goes, once, and is ranked.
  server = await startServer(cluster, port);
  await until(page, 'the outbox sent', () =>
    !Module.FS.readdir('/saves/outbox').some((f) => f.endsWith('.run')) && Module.vexilSaved(),
  null, 90);
  assert.deepStrictEqual(await storedOutbox(page), []);
  const runs = await judged(server, me, kept.length);
  const names = kept.map((w) => w.replace(/^.*\/[0-9]+-|\.run$/g, ''));
  for (const name of names)
    assert.strictEqual(runs.filter((r) => r.run === name).length, 1, `the run ${name} arrived once`);
  await ranked(server, me, runs);
  assert.deepStrictEqual(errors, []);
});

// The browser hides a page as it likes, and a hidden page may never run another frame: the run
// so far is kept as the page hides, in the store that follows, and a page closed there sends it
// on the next visit.
test('a page hidden in a game keeps its run so far at once, and the next visit sends it',
    {timeout: 240000}, async (t) => {
  const server = await startServer(cluster);
  t.after(() => server.stop());
  const {context, page, cdp, origin} = await phone(t);
  const errors = watch(page);
  const url = `${origin}/?online=${encodeURIComponent(server.url)}`;
  await page.goto(url);
  await firstFrame(page);
  await lessons(page, cdp);
  await tapLabel(page, cdp, 'Start Game');
  await waitForScene(page, 'maingame');
  await page.waitForTimeout(1000);
  const kept = await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});
    Object.defineProperty(document, 'hidden', {value: true, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
    // In the same task: no frame has run since.
    return Module.FS.analyzePath('/saves/run.checkpoint').exists && Module.vexilStoring();
  });
  assert.ok(kept, 'the run so far is kept as the page hides, and stored at once');
  await until(page, 'the saves stored', () => Module.vexilSaved());
  const me = await player(page);
  await page.close();

  const next = await context.newPage();
  const nextErrors = watch(next);
  await next.goto(url);
  await firstFrame(next);
  const runs = await judged(server, me, 1);
  assert.strictEqual(runs.length, 1, JSON.stringify(runs));
  const replay = await api(server, `/v1/players/${me.player}/runs/${runs[0].run}/replay`, me.secret);
  assert.match(replay.body, /\nsuspend\n(at [0-9]+\n)?state\n/, 'the run ends at the page\'s hiding');
  assert.strictEqual(runs[0].status, 'verified', runs[0].reason);
  assert.deepStrictEqual(errors, []);
  assert.deepStrictEqual(nextErrors, []);
});

// Every file of the page's saves as IndexedDB holds it, by name, with its size and a hash of its
// bytes.
const storedSaves = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/saves');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const store = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
    const all = store.openCursor();
    const files = {};
    all.onerror = () => reject(all.error);
    all.onsuccess = () => {
      const c = all.result;
      if (!c) {
        open.result.close();
        resolve(files);
        return;
      }
      const v = c.value;
      let h = 2166136261;
      for (const b of v.contents || []) h = Math.imul(h ^ b, 16777619) >>> 0;
      files[c.key] = v.contents ? `${v.contents.length} bytes, ${h.toString(16)}` : `mode ${v.mode}`;
      c.continue();
    };
  };
}));

// The world board from the high scores' online icon, once it shows the player's row to watch.
async function openBoard(page, cdp, me) {
  await page.evaluate(() => Module.vexilGoto('highscores'));
  await waitForScene(page, 'highscores');
  let icon = null;
  for (let tries = 0; tries < 40 && !icon; tries++) {
    await page.waitForTimeout(250);
    const s = await state(page);
    const o = s.objects.find((o) => o.image && /gc(@[0-9]x)?\.png$/.test(o.image));
    if (o && o.y > 0) icon = {s, o};
  }
  assert.ok(icon, 'the high scores show the online icon');
  await page.waitForTimeout(500);
  await tapAt(cdp, await toPage(page, icon.s.content, icon.o.x, icon.o.y));
  await until(page, 'the player\'s row on the world board', (player) => {
    const o = Module.vexilState().overlay;
    return o && o.rows && o.rows.some((r) => r.player === player && r.run);
  }, me.player, 30);
  const row = (await state(page)).overlay.rows.find((r) => r.player === me.player);
  return {line: `${row.rank}. ${row.name || `Player ${me.player}`}`, run: row.run};
}

// Taps the overlay's line that shows `text`.
async function tapOverlayLine(page, cdp, text) {
  const at = await page.evaluate((t) =>
    JSON.parse(Module.ccall('vexil_overlay_find', 'string', ['string'], [t])), text);
  assert.ok(at, `the overlay shows "${text}" once`);
  await tapAt(cdp, await toPage(page, at, at.x, at.y));
}

test('Watch on the player\'s own row plays the run in the page and gives the player back their screen and saves',
    {timeout: 300000}, async (t) => {
  const {server, page, cdp, errors, me} = await firstGameOnline(t);
  await ranked(server, me, await judged(server, me, 1));

  // The saves as IndexedDB holds them, once what the player's app wrote is stored.
  const saved = async () => {
    await until(page, 'the saves stored', () => Module.vexilSaved(), null, 30);
    return storedSaves(page);
  };

  // Left with the back key while it plays: the player is back on the high scores.
  const mine = await openBoard(page, cdp, me);
  const replay = await api(server, `/v1/players/${me.player}/runs/${mine.run}/replay`, me.secret);
  const owners = replay.body.split('\n').find((l) => l.startsWith('# state {'));
  assert.ok(owners, 'the replay holds its owner\'s end state');
  let before = await saved();
  assert.ok(Object.keys(before).some((k) => k.startsWith('/saves/')), 'IndexedDB holds the saves');
  await tapOverlayLine(page, cdp, mine.line);
  await until(page, 'the run watched', () => {
    const w = Module.vexilState().watching;
    return w && w.step > 30 && w.of > w.step;
  }, null, 60);
  assert.strictEqual((await state(page)).scene, 'highscores', 'the player\'s app waits as it was');
  await page.keyboard.press('Escape');
  await until(page, 'the player\'s screen back', () => !('watching' in Module.vexilState()));
  let s = await state(page);
  assert.strictEqual(s.scene, 'highscores');
  assert.strictEqual(s.overlay, null, 'the board is not kept open beneath the run');
  assert.deepStrictEqual(await saved(), before, 'the watch leaves the saves as they were');

  // Watched to its end: the end shows a moment, then the player's screen is back.
  await openBoard(page, cdp, me);
  before = await saved();
  await tapOverlayLine(page, cdp, mine.line);
  await until(page, 'the run watched to its end', () => {
    const w = Module.vexilState().watching;
    return w && w.ended;
  }, null, 150);
  const ended = (await state(page)).watching.ended;
  assert.deepStrictEqual(ended, JSON.parse(owners.slice('# state '.length)),
      'the watched run ends as its owner\'s did');
  await until(page, 'the player\'s screen back after the end',
      () => !('watching' in Module.vexilState()), null, 10);
  s = await state(page);
  assert.strictEqual(s.scene, 'highscores');
  assert.deepStrictEqual(await saved(), before, 'the watch leaves the saves as they were');
  const left = await page.evaluate(() => Module.FS.readdir('/tmp').filter((f) => /watch/.test(f)));
  assert.deepStrictEqual(left, [], 'the watched run\'s folder goes with it');
  assert.deepStrictEqual(errors, []);
});
