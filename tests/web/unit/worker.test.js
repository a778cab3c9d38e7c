// The page's service worker (web/sw.js): a new build's worker keeps its files under a name of
// its own, waits until the page asks it to take over, tells a page whether it gave it, and
// once in charge drops the files of the builds before it.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const {web} = require('./tab.js');

const files = ['index.html', 'vexil.js', 'vexil.wasm'];
const source = fs.readFileSync(path.join(web, 'sw.js'), 'utf8')
                   .replace('@VEXIL_CACHE_VERSION@', 'new')
                   .replace('@VEXIL_CACHE_FILES@', files.map((f) => `  '${f}',\n`).join(''));

// The browser's side of one worker: its caches (shared with the builds before it), the
// network, and the events it is sent.
function worker(caches = new Map()) {
  const handlers = {};
  const fetched = [];
  const w = {caches, fetched, skipped: 0, answers: []};
  const storage = {
    open: async (name) => {
      if (!caches.has(name)) caches.set(name, new Map());
      const c = caches.get(name);
      return {
        addAll: async (requests) => {
          for (const r of requests) {
            fetched.push({url: r.url, cache: r.cache});
            c.set(new URL(r.url).pathname.slice(1), `body of ${r.url}`);
          }
        },
        match: async (name) => c.get(name),
      };
    },
    keys: async () => [...caches.keys()],
    delete: async (name) => caches.delete(name),
  };
  const self = {
    addEventListener: (type, f) => { handlers[type] = f; },
    skipWaiting: () => { w.skipped++; },
    location: {origin: 'https://game.test'},
    registration: {scope: 'https://game.test/'},
  };
  vm.runInContext(source, vm.createContext({
    self, caches: storage, URL, Set,
    Request: class {
      constructor(url, options) {
        this.url = new URL(url, 'https://game.test/').href;
        this.cache = options.cache;
      }
    },
    fetch: async (r) => `network: ${r.url}`,
  }), {filename: 'sw.js'});
  // An event with waitUntil and respondWith; what they were given, awaited.
  w.send = async (type, fields = {}) => {
    let waited = null;
    let answer;
    handlers[type]({...fields, waitUntil: (p) => { waited = p; }, respondWith: (p) => { answer = p; }});
    await waited;
    return answer === undefined ? undefined : await answer;
  };
  w.ask = (data, id) => w.send('message', {data, source: {id, postMessage: (m) => w.answers.push({...m})}});
  w.get = (url, more = {}, client = null) =>
    w.send('fetch', {request: {method: 'GET', url, mode: 'no-cors', ...more}, resultingClientId: client});
  return w;
}

test('a new build keeps all its files under its own name, past the browser cache', async () => {
  const w = worker();
  await w.send('install');
  assert.deepStrictEqual([...w.caches.keys()], ['vexil-new']);
  assert.deepStrictEqual(w.fetched.map((f) => f.cache), files.map(() => 'reload'));
  assert.deepStrictEqual([...w.caches.get('vexil-new').keys()], files);
});

test('it takes over only when the page asks', async () => {
  const w = worker();
  await w.send('install');
  await w.ask('mine?', 'a');
  assert.strictEqual(w.skipped, 0);
  await w.ask('take-over', 'a');
  assert.strictEqual(w.skipped, 1);
});

test('it tells a page whether it gave it: one loaded before it took over is of another build',
     async () => {
  const w = worker();
  await w.send('install');
  await w.get('https://game.test/?seed=3', {mode: 'navigate'}, 'mine');
  await w.get('https://game.test/vexil.js', {}, 'not a page');
  for (const id of ['mine', 'not a page', 'older']) await w.ask('mine?', id);
  assert.deepStrictEqual(w.answers, [{mine: true}, {mine: false}, {mine: false}]);
});

test('in charge, it drops the files of the builds before it and keeps anything else', async () => {
  const caches = new Map([['vexil-old', new Map()], ['other-app', new Map()]]);
  const w = worker(caches);
  await w.send('install');
  await w.send('activate');
  assert.deepStrictEqual([...caches.keys()].sort(), ['other-app', 'vexil-new']);
});

test('it answers the page\'s own files from its cache, whatever the query, and nothing else',
     async () => {
  const w = worker();
  await w.send('install');
  const cases = [
    ['https://game.test/', {}, 'body of https://game.test/index.html'],
    ['https://game.test/vexil.wasm?v=2', {}, 'body of https://game.test/vexil.wasm'],
    ['https://game.test/scripts/lessons.txt', {}, undefined],
    ['https://elsewhere.test/vexil.js', {}, undefined],
    ['https://game.test/vexil.js', {method: 'POST'}, undefined],
  ];
  for (const [url, more, want] of cases) assert.strictEqual(await w.get(url, more), want, url);
});
