// The page's own scripts in node, without a browser or the game: web/pre.js runs as it is in
// a tab of its own (a vm context) over a file system kept in a fake IndexedDB, as the page's
// is, with a lock manager that tabs of one browser share.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const {IDBFactory} = require('fake-indexeddb');

const web = path.join(__dirname, '..', '..', '..', 'web');
const preJs = fs.readFileSync(path.join(web, 'pre.js'), 'utf8');

// Lets every pending timer, message and IndexedDB request run for `ms` of real time.
const settle = (ms = 20) => new Promise((resolve) => setTimeout(resolve, ms));
// Waits until `ready()` holds, for a few seconds at most; what it held then.
async function until(ready, ms = 3000) {
  for (const end = Date.now() + ms; !ready() && Date.now() < end;) await settle(5);
  return ready();
}

// The Web Locks API as the page uses it: exclusive locks held until the callback's promise
// settles, granted in the order they were asked for. As in a browser, the callback runs later,
// never inside request().
class Locks {
  constructor() {
    this.held = new Map();  // name: the queue of waiting requests
  }
  request(name, options, callback) {
    if (this.held.has(name)) {
      if (options.ifAvailable) return Promise.resolve().then(() => callback(null));
      return new Promise((resolve) => this.held.get(name).push({callback, resolve}));
    }
    this.held.set(name, []);
    return this.grant(name, {callback, resolve: () => {}});
  }
  grant(name, {callback, resolve}) {
    const held = Promise.resolve().then(() => callback({name, mode: 'exclusive'}));
    const done = held.then(() => {
      const next = this.held.get(name).shift();
      if (next) this.grant(name, next);
      else this.held.delete(name);
    });
    resolve(held);
    return done;
  }
}

// A browser: the IndexedDB and the locks its tabs share, and the channels they open.
class Browser {
  constructor({locks = true, channels = true} = {}) {
    this.indexedDB = new IDBFactory();
    this.locks = locks ? new Locks() : null;
    this.channels = channels;
    this.open = [];
  }
  tab() {
    return new Tab(this);
  }
  // Node keeps the process alive while a channel is open.
  close() {
    for (const c of this.open) c.close();
  }
}

// The file system with the saves' folder as Emscripten's IDBFS keeps it: files in memory, and
// syncfs copying all of the folder's to IndexedDB in one transaction (false) or back (true).
class SavesFs {
  constructor(indexedDB) {
    this.indexedDB = indexedDB;
    this.files = new Map();
    this.syncs = [];  // 'load' or 'store', in order
    this.busy = 0;
    this.mostAtOnce = 0;
    this.fail = 0;  // how many stores to come fail
    this.gate = null;  // the next store waits for it
  }
  // Holds the next store until the returned function is called.
  hold() {
    let open;
    this.gate = new Promise((resolve) => { open = resolve; });
    return open;
  }
  db() {
    return new Promise((resolve, reject) => {
      const r = this.indexedDB.open('/saves', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }
  syncfs(populate, done) {
    this.syncs.push(populate ? 'load' : 'store');
    this.mostAtOnce = Math.max(this.mostAtOnce, ++this.busy);
    const failing = !populate && this.fail > 0 && this.fail--;
    const gate = populate ? null : this.gate;
    if (gate) this.gate = null;
    Promise.resolve(gate).then(() => this.db()).then((db) => new Promise((resolve, reject) => {
      const tx = db.transaction('FILE_DATA', populate ? 'readonly' : 'readwrite');
      const store = tx.objectStore('FILE_DATA');
      if (populate) {
        const all = store.openCursor();
        all.onsuccess = () => {
          if (!all.result) return;
          this.files.set(all.result.key, all.result.value);
          all.result.continue();
        };
      } else {
        store.clear();
        for (const [name, body] of this.files)
          if (name.startsWith('/saves/')) store.put(body, name);
        if (failing) tx.abort();
      }
      tx.oncomplete = () => resolve(db.close());
      tx.onabort = () => reject(db.close() || new Error('QuotaExceededError'));
    })).then(() => {
      this.busy--;
      done(null);
    }, (err) => {
      this.busy--;
      done(err);
    });
  }
}

// Records what IndexedDB holds: the files of the last store that completed.
async function stored(indexedDB) {
  const fsOf = new SavesFs(indexedDB);
  await new Promise((resolve) => fsOf.syncfs(true, resolve));
  return Object.fromEntries(fsOf.files);
}

// One tab of the page up to the game's start: pre.js's preRun, with the file system, the run
// dependencies, the page's events and what the page shows.
class Tab {
  constructor(browser) {
    this.browser = browser;
    this.fs = new SavesFs(browser.indexedDB);
    this.dependencies = new Set();
    this.removed = [];
    this.status = [];
    this.warnings = [];
    this.listeners = {document: {}, window: {}};
    const files = this.fs.files;
    const FS = {
      mkdir() {},
      mount() {},
      writeFile: (p, body) => files.set(p, body),
      rename: (from, to) => {
        files.set(to, files.get(from));
        files.delete(from);
      },
      unlink: (p) => files.delete(p),
      syncfs: (populate, done) => this.fs.syncfs(populate, done),
    };
    this.FS = FS;
    const listen = (where) => (type, f) => {
      (this.listeners[where][type] = this.listeners[where][type] || []).push(f);
    };
    let Channel;
    if (browser.channels) {
      Channel = class extends BroadcastChannel {
        constructor(name) {
          super(name);
          browser.open.push(this);
        }
      };
    }
    this.told = [];     // what the game heard of failed and good stores again
    this.stopped = 0;   // how often the game was stopped for another tab
    this.away = [];     // the page's offers to play here instead
    this.Module = {
      setStatus: (s) => this.status.push(s),
      vexilAway: (label) => this.away.push(label),
    };
    this.context = vm.createContext({
      Module: this.Module,
      FS,
      IDBFS: {},
      addRunDependency: (d) => this.dependencies.add(d),
      removeRunDependency: (d) => {
        this.dependencies.delete(d);
        this.removed.push(d);
      },
      navigator: browser.locks ? {locks: browser.locks} : {},
      BroadcastChannel: Channel,
      setTimeout,
      clearTimeout,
      console: {warn: (...a) => this.warnings.push(a.join(' ')), log() {}},
      document: {visibilityState: 'visible', addEventListener: listen('document')},
      window: {addEventListener: listen('window')},
      location: {reload: () => { this.reloaded = true; }},
      localStorage: {setItem() {}},
    });
    vm.runInContext(preJs, this.context, {filename: 'pre.js'});
  }
  // The module's preRun, then its postRun once main has run.
  start() {
    for (const f of this.Module.preRun) f();
    return this;
  }
  main() {
    Object.assign(this.Module, {
      calledRun: true,
      _vexil_saves_stored: (ok) => this.told.push(ok),
      _vexil_page_stop: () => this.stopped++,
    });
    for (const f of this.Module.postRun || []) f();
    return this;
  }
  // The game's saves: a temporary file renamed over the record.
  save(name, body) {
    this.FS.writeFile(`/saves/${name}.tmp`, body);
    this.FS.rename(`/saves/${name}.tmp`, `/saves/${name}`);
  }
  remove(name) {
    this.FS.unlink(`/saves/${name}`);
  }
  // The page's own events.
  fire(where, type) {
    for (const f of this.listeners[where][type] || []) f();
  }
  get loaded() {
    return this.removed.includes('saves');
  }
}

module.exports = {Browser, settle, stored, until, web};
