// The page's store queue (web/pre.js): the saves a game makes reach IndexedDB, one store at a
// time, soon after or at once when the page goes away.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {Browser, settle, stored, until} = require('./tab.js');

// A tab holding the saves, with the game started.
async function playing(t) {
  const browser = new Browser();
  t.after(() => browser.close());
  const tab = browser.tab().start();
  assert.ok(await until(() => tab.loaded), 'the saves are loaded before the game starts');
  tab.main();
  return {browser, tab};
}

test('a save reaches IndexedDB soon after, and nothing but the saves is stored', async (t) => {
  const {browser, tab} = await playing(t);
  tab.FS.writeFile('/saves/other.tmp', 'half');
  tab.FS.writeFile('/other', 'x');
  tab.FS.rename('/other', '/moved');
  await settle();
  assert.deepStrictEqual(tab.fs.syncs, ['load'], 'a temporary file or one elsewhere is no change');
  tab.save('record', 'v1');
  assert.strictEqual(tab.Module.vexilSaved(), false);
  assert.ok(await until(() => tab.Module.vexilSaved()));
  assert.strictEqual(tab.Module.vexilStores, 1);
  assert.deepStrictEqual(await stored(browser.indexedDB),
                         {'/saves/other.tmp': 'half', '/saves/record': 'v1'});
  tab.remove('record');
  assert.ok(await until(() => tab.Module.vexilSaved()));
  assert.strictEqual((await stored(browser.indexedDB))['/saves/record'], undefined,
                     'a removal is stored as a save is');
});

test('saves made during a store go into the next one, never two at once', async (t) => {
  const {browser, tab} = await playing(t);
  let done = 0;
  tab.Module.vexilStored = () => done++;
  const release = tab.fs.hold();
  tab.save('a', '1');
  assert.ok(await until(() => tab.Module.vexilStoring()));
  tab.save('a', '2');
  tab.save('b', '1');
  tab.Module.vexilStoreNow();  // the page going away while a store runs waits for it
  release();
  assert.ok(await until(() => tab.Module.vexilSaved()));
  assert.strictEqual(tab.fs.mostAtOnce, 1);
  assert.deepStrictEqual(tab.fs.syncs, ['load', 'store', 'store']);
  assert.strictEqual(done, 1, 'the page hears once, when everything is stored');
  assert.strictEqual(tab.Module.vexilSaved(), true);
  const db = await stored(browser.indexedDB);
  assert.deepStrictEqual([db['/saves/a'], db['/saves/b']], ['2', '1']);
});

test('a page going away stores at once, without waiting for a timer', async (t) => {
  for (const [where, type, hidden] of [['document', 'visibilitychange', true],
    ['window', 'pagehide', false]]) {
    const {tab} = await playing(t);
    tab.save('record', where);
    if (hidden) tab.context.document.visibilityState = 'hidden';
    tab.fire(where, type);
    assert.strictEqual(tab.Module.vexilStoring(), true, type);
    assert.ok(await until(() => tab.Module.vexilSaved()), type);
    await settle();
    assert.strictEqual(tab.Module.vexilStores, 1, `${type}: the timer's store found nothing left`);
  }
});

test('a store that fails is told to the game and tried again until one succeeds', async (t) => {
  const cases = [
    {what: 'on its own, a second later', saveAgain: false, within: 2500},
    {what: 'at once with the next save', saveAgain: true, within: 800},
  ];
  for (const c of cases) {
    const {browser, tab} = await playing(t);
    tab.fs.fail = 1;
    tab.save('record', 'v1');
    assert.ok(await until(() => tab.told.length === 1), c.what);
    assert.deepStrictEqual(tab.told, [0], `${c.what}: the game hears of the failure`);
    assert.strictEqual(tab.Module.vexilSaved(), false, `${c.what}: the save is still to store`);
    const start = Date.now();
    if (c.saveAgain) tab.save('other', 'v1');
    assert.ok(await until(() => tab.Module.vexilSaved(), 3000), c.what);
    assert.ok(Date.now() - start < c.within, `${c.what}: stored after ${Date.now() - start} ms`);
    assert.deepStrictEqual(tab.told, [0, 1], `${c.what}: and of the store that succeeded`);
    assert.strictEqual((await stored(browser.indexedDB))['/saves/record'], 'v1', c.what);
  }
});

// Emscripten's IDBFS as the page's store uses it: a store reads what IndexedDB holds (the
// remote set), then reconciles the folder's set with it.
test('a store compares the folder with what the last good store left; a load or a failed store reads IndexedDB again', async (t) => {
  const browser = new Browser();
  t.after(() => browser.close());
  const tab = browser.tab();
  const db = {name: '/saves'};
  const mount = {mountpoint: '/saves'};
  let reads = 0;
  let failing = false;
  let seen = null;  // the remote set the last reconcile compared with
  let local = {};  // the folder's set
  const idbfs = {
    dbs: {'/saves': db},
    syncfs: (m, populate, done) => idbfs.getRemoteSet(m, (err, remote) => {
      const here = {type: 'local', entries: local};
      idbfs.reconcile(populate ? remote : here, populate ? here : remote, done);
    }),
    getRemoteSet: (m, done) => {
      reads++;
      done(null, {type: 'remote', db, entries: {'/saves/old': {timestamp: 1}}});
    },
    reconcile: (src, dst, done) => {
      seen = dst.type === 'remote' ? dst.entries : src.entries;
      setTimeout(() => done(failing ? new Error('QuotaExceededError') : null), 0);
    },
  };
  tab.context.vexilKnowStored(idbfs);
  const steps = [
    {what: 'the first store reads IndexedDB', populate: false, local: {a: 1}, reads: 1,
      seen: {'/saves/old': {timestamp: 1}}},
    {what: 'the next one compares with what the first stored', populate: false, local: {a: 2},
      reads: 1, seen: {a: 1}},
    {what: 'a store that fails', populate: false, local: {a: 3}, fail: true, reads: 1,
      seen: {a: 2}},
    {what: 'after a failure, IndexedDB is read again', populate: false, local: {a: 3}, reads: 2},
    {what: 'a load reads IndexedDB', populate: true, local: {}, reads: 3},
    {what: 'and so does the store after a load', populate: false, local: {a: 4}, reads: 4},
  ];
  for (const s of steps) {
    failing = !!s.fail;
    local = s.local;
    await new Promise((resolve) => idbfs.syncfs(mount, s.populate, resolve));
    assert.strictEqual(reads, s.reads, s.what);
    // The set comes from the tab's own realm: compared as plain data.
    if (s.seen) assert.deepStrictEqual(JSON.parse(JSON.stringify(seen)), s.seen, s.what);
  }
});
