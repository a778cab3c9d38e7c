// The page's tab lock (web/pre.js): one tab at a time holds the saves; another says so and
// neither reads nor writes them.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {Browser, until} = require('./tab.js');

const kinds = [
  {name: 'Web Locks', locks: true, channels: true},
  {name: 'a channel where Web Locks are missing', locks: false, channels: true},
];

for (const kind of kinds) {
  test(`a second tab is refused the saves, through ${kind.name}`, async (t) => {
    const browser = new Browser(kind);
    t.after(() => browser.close());
    const first = browser.tab().start();
    assert.ok(await until(() => first.loaded), 'the first tab loads its saves');
    first.main();
    const second = browser.tab().start();
    assert.ok(await until(() => second.status.length > 0), 'the second tab says why it waits');
    assert.strictEqual(second.loaded, false, 'the game does not start in the second tab');
    assert.ok(second.dependencies.has('saves'));
    assert.deepStrictEqual(second.fs.syncs, [], 'nothing is read or written there');
    assert.strictEqual(second.Module.vexilElsewhere, 'Vexil is open in another tab.');
    assert.deepStrictEqual(second.status, [second.Module.vexilElsewhere]);
    // The first tab plays on, its saves stored as before.
    first.save('record', 'v1');
    assert.ok(await until(() => first.Module.vexilStores === 1));
  });
}

test('a browser with neither Web Locks nor channels lets the tab play at once', async (t) => {
  const browser = new Browser({locks: false, channels: false});
  t.after(() => browser.close());
  const tab = browser.tab().start();
  assert.ok(await until(() => tab.loaded, 100));
});

test('a tab that asked on the channel waits for an answer before it loads', async (t) => {
  const browser = new Browser({locks: false, channels: true});
  t.after(() => browser.close());
  const start = Date.now();
  const tab = browser.tab().start();
  assert.ok(await until(() => tab.fs.syncs.length > 0));
  assert.ok(Date.now() - start >= 290, 'no answer yet: another tab may hold the saves');
  assert.ok(await until(() => tab.loaded));
});

for (const kind of kinds) {
  test(`a refused tab takes the saves over once the other stored them, through ${kind.name}`,
       async (t) => {
    const browser = new Browser(kind);
    t.after(() => browser.close());
    const first = browser.tab().start();
    assert.ok(await until(() => first.loaded));
    first.main();
    const second = browser.tab().start();
    assert.ok(await until(() => second.away.length > 0, 1000));
    assert.deepStrictEqual(second.away, ['Play here']);
    // The first tab's last save is still to store when the second asks.
    first.save('record', 'last');
    second.Module.vexilTakeOver();
    assert.ok(await until(() => second.loaded), 'the second tab loads the saves');
    assert.strictEqual(second.fs.files.get('/saves/record'), 'last',
                       'with what the first one saved last');
    assert.strictEqual(first.stopped, 1, 'the first tab\'s game stops');
    assert.strictEqual(first.Module.vexilElsewhere, 'Vexil is open in another tab.');
    assert.strictEqual(second.Module.vexilElsewhere, undefined);
    // And the first may take them back in turn: it reloads, its game having run there.
    first.Module.vexilTakeOver();
    assert.ok(await until(() => first.reloaded));
  });
}
