// The page's saves in the browser's IndexedDB: a store that fails is told to the game and tried
// again, and a second tab takes the game over from the first, which stops with its saves stored.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {phone, state, waitForScene, firstFrame, timeLimit, watch, until, tapLabel} =
    require('./page.js');

timeLimit(360);

// A save as the game makes one: a whole temporary file renamed over the record.
const save = (page, name, text) => page.evaluate(([name, text]) => {
  Module.FS.writeFile(`/saves/${name}.tmp`, text);
  Module.FS.rename(`/saves/${name}.tmp`, `/saves/${name}`);
}, [name, text]);

// What IndexedDB holds for a file of the saves, read past the game.
const stored = (page, name) => page.evaluate((name) => new Promise((resolve, reject) => {
  const open = indexedDB.open('/saves');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const get = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').get(`/saves/${name}`);
    get.onerror = () => reject(get.error);
    get.onsuccess = () => {
      resolve(get.result ? new TextDecoder().decode(get.result.contents) : null);
      open.result.close();
    };
  };
}), name);

const alertShown = (page) => page.evaluate(() => {
  const d = document.getElementById('alert');
  return d.open ? d.querySelector('h2').textContent : null;
});

test('a store that fails warns the player once a run and is stored again', {timeout: 120000}, async (t) => {
  const {page, origin} = await phone(t);
  const errors = watch(page);
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  await page.goto(`${origin}/`);
  await firstFrame(page);
  await until(page, 'the saves stored', () => Module.vexilSaved() && Module.vexilStores > 0);

  // IndexedDB refuses every write from now on, as a full quota does.
  await page.evaluate(() => {
    window.put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function () {
      throw new DOMException('the test fills the quota', 'QuotaExceededError');
    };
  });
  await save(page, 'kept', 'first');
  await until(page, 'the failed-save alert',
      () => document.getElementById('alert').open, null, 10);
  assert.strictEqual(await alertShown(page), 'Progress not saved');
  await page.evaluate(() => Module.vexilAnswer(1));

  // Once a run: a second failure says nothing more, and nothing counts as saved.
  await save(page, 'kept', 'second');
  await page.waitForTimeout(2500);
  assert.strictEqual(await alertShown(page), null, 'the alert comes once a run');
  assert.strictEqual(await page.evaluate(() => Module.vexilSaved()), false);
  assert.strictEqual(await stored(page, 'kept'), null);

  // The quota frees: the pending text is stored again without another save.
  await page.evaluate(() => { IDBObjectStore.prototype.put = window.put; });
  await until(page, 'the saves stored again', () => Module.vexilSaved(), null, 15);
  assert.strictEqual(await stored(page, 'kept'), 'second');
  const told = () => lines.some((l) => l.includes('PROGRESS SAVED AGAIN'));
  for (let i = 0; i < 50 && !told(); i++) await page.waitForTimeout(100);
  assert.ok(told(), 'the game hears that saving works again');
  assert.strictEqual(await alertShown(page), null);
  assert.deepStrictEqual(errors, []);
});

// A tab takes the game over from another one, through the Web Locks API or, in a browser
// without it, through the BroadcastChannel handshake alone.
async function takeOver(t, {locks}) {
  const {context, page, cdp, origin} = await phone(t);
  if (!locks) await context.addInitScript(() => Object.defineProperty(navigator, 'locks', {value: undefined}));
  const errors = watch(page);
  await page.goto(`${origin}/`);
  await firstFrame(page);

  // The dark theme, stored: the look a refused tab takes.
  await page.evaluate(() => Module.vexilGoto('info'));
  await waitForScene(page, 'info');
  await tapLabel(page, cdp, 'Dark');
  await until(page, 'the dark theme stored',
      () => Module.vexilState().files['chkftl2.hl1'].colortheme === 'dark' && Module.vexilSaved());

  const second = await context.newPage();
  const secondErrors = watch(second);
  await second.goto(`${origin}/`);
  await until(second, 'the second tab saying the game is elsewhere', () => {
    const away = document.getElementById('away');
    return !away.hidden && away.querySelector('p').textContent === 'Vexil is open in another tab.';
  }, null, 30);
  const look = await second.evaluate(() => {
    const away = document.getElementById('away');
    const b = away.querySelector('button');
    return {bkg: getComputedStyle(away).backgroundColor, button: b.hidden ? null : b.textContent};
  });
  assert.deepStrictEqual(look, {bkg: 'rgb(30, 30, 30)', button: 'Play here'});
  assert.strictEqual(await second.evaluate(() => Module.vexilFirstFrameMs), undefined,
      'the second tab runs no frame');

  // The first tab, in front again, saves the light theme, and the second takes over at once.
  await page.bringToFront();
  await tapLabel(page, cdp, 'Light');
  await until(page, 'the light theme saved',
      () => Module.vexilState().files['chkftl2.hl1'].colortheme === 'light');
  await second.bringToFront();
  await second.click('#away button');

  await until(page, 'the first tab stopped', () =>
    !document.getElementById('away').hidden && Module.canvas.hidden && Module.vexilSaved(), null, 20);
  const frames = await page.evaluate(() => Module.vexilFrameTimes().length);
  await firstFrame(second);
  await waitForScene(second, 'menu');
  assert.strictEqual((await state(second)).files['chkftl2.hl1'].colortheme, 'light',
      'the second tab plays on from the first one\'s saves');
  assert.strictEqual(await page.evaluate(() => Module.vexilFrameTimes().length), frames,
      'the first tab runs no frame since');
  assert.strictEqual(await page.evaluate(() => document.querySelector('#away button').textContent),
      'Play here');
  assert.deepStrictEqual(errors, []);
  assert.deepStrictEqual(secondErrors, []);
}

test('a second tab shows the game\'s look and takes the game over from the first', {timeout: 150000},
    (t) => takeOver(t, {locks: true}));
test('without Web Locks, a second tab takes the game over by the channel alone', {timeout: 150000},
    (t) => takeOver(t, {locks: false}));
