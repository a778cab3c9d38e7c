// Runs inside the module before the game: the saves live in the browser's IndexedDB, mounted
// on /saves and loaded before main, and every change to them is stored again soon after.
Module.preRun = Module.preRun || [];
// One tab at a time holds the saves: two would each take the other's records for edits.
// The Web Locks API keeps the lock for as long as the tab lives; where it is missing, a tab
// asks on a BroadcastChannel whether another one answers for the saves. A tab refused them may
// ask for them (takeOver): the holder is asked on the channel to give them up, which it does
// once its saves are stored (giveUp), and the asking tab then holds them.
function vexilHoldSaves(granted, refused, asked) {
  const name = 'vexil-saves';
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(name) : null;
  let release = null;  // gives the saves up; none while this tab does not hold them
  const holder = {takeOver: null};
  const listen = function () {
    channel.onmessage = function (e) {
      if (e.data === 'who' && release) channel.postMessage('here');
      if (e.data === 'take-over' && release) {
        const done = release;
        release = null;
        asked(done);
      }
    };
  };
  if (navigator.locks && navigator.locks.request) {
    const hold = function (then) {
      return function (lock) {
        if (!lock) {
          refused();
          return undefined;
        }
        then();
        return new Promise(function (resolve) { release = resolve; });  // until given up
      };
    };
    navigator.locks.request(name, {mode: 'exclusive', ifAvailable: true}, hold(granted));
    if (channel) {
      listen();
      holder.takeOver = function (then) {
        navigator.locks.request(name, {mode: 'exclusive'}, hold(then));
        channel.postMessage('take-over');
      };
    }
    return holder;
  }
  if (!channel) {
    granted();
    return holder;
  }
  let answered = false;
  channel.onmessage = function (e) {
    if (e.data === 'here') answered = true;
  };
  channel.postMessage('who');
  const take = function (then) {
    release = function () { channel.postMessage('given'); };
    listen();
    then();
  };
  holder.takeOver = function (then) {
    channel.onmessage = function (e) {
      if (e.data === 'given') take(then);
    };
    channel.postMessage('take-over');
  };
  setTimeout(function () {
    if (answered) refused();
    else take(granted);
  }, 300);
  return holder;
}

// What IndexedDB holds after this tab's last store that succeeded, so that the next store
// compares the folder with that instead of reading every entry back from IndexedDB: a store
// in the busiest game (one comes with every obstacle token) was a burst of a few milliseconds
// of requests on the page's thread. Only the tab holding the saves writes there; a load, and
// a store that went wrong, read IndexedDB again.
function vexilKnowStored(idbfs) {
  if (!idbfs.syncfs || !idbfs.getRemoteSet || !idbfs.reconcile) return;
  let known = null;  // the entries by path, as the file system's set gives them
  const syncfs = idbfs.syncfs;
  idbfs.syncfs = function (mount, populate, callback) {
    if (populate) known = null;
    return syncfs(mount, populate, callback);
  };
  const getRemoteSet = idbfs.getRemoteSet;
  idbfs.getRemoteSet = function (mount, callback) {
    const db = idbfs.dbs && idbfs.dbs[mount.mountpoint];
    if (!known || !db) return getRemoteSet(mount, callback);
    return callback(null, {type: 'remote', db: db, entries: Object.assign({}, known)});
  };
  const reconcile = idbfs.reconcile;
  idbfs.reconcile = function (src, dst, callback) {
    const storing = src.type === 'local';
    known = null;
    return reconcile(src, dst, function (err) {
      if (!err && storing) known = Object.assign({}, src.entries);
      callback(err);
    });
  };
}

Module.preRun.push(function () {
  const dir = '/saves';
  FS.mkdir(dir);
  FS.mount(IDBFS, {}, dir);
  vexilKnowStored(IDBFS);
  addRunDependency('saves');
  let gone = false;  // the saves went to another tab: this one's game never goes on
  const holder = vexilHoldSaves(function () {
    FS.syncfs(true, function (err) {
      if (err) console.warn('saves: cannot load them:', err);
      if (!gone) removeRunDependency('saves');
    });
  }, function () {
    // The game does not start here: nothing is read, nothing written, until this tab takes
    // the saves over.
    elsewhere();
  }, giveUp);
  Module.vexilTakeOver = function () {
    if (!holder.takeOver) return;
    Module.vexilElsewhere = 'Waiting for the other tab to stop…';
    if (Module.vexilAway) Module.vexilAway(null);
    const restart = Module.calledRun;
    holder.takeOver(function () {
      // A tab whose game stopped here starts afresh, with the saves as the other one left them.
      if (restart) {
        location.reload();
        return;
      }
      gone = false;
      delete Module.vexilElsewhere;
      if (Module.vexilHere) Module.vexilHere();
      FS.syncfs(true, function (err) {
        if (err) console.warn('saves: cannot load them:', err);
        removeRunDependency('saves');
      });
    });
  };
  function elsewhere() {
    Module.vexilElsewhere = 'Vexil is open in another tab.';
    Module.setStatus(Module.vexilElsewhere);
    if (Module.vexilAway) Module.vexilAway(holder.takeOver ? 'Play here' : null);
  }
  // Another tab takes the game over: the game here is told it goes to the background, stops,
  // and gives the saves up once they are stored.
  function giveUp(release) {
    gone = true;
    if (Module.calledRun && Module._vexil_page_stop) Module._vexil_page_stop();
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.suspend) ctx.suspend();
    elsewhere();
    whenStored(release);
  }

  // A save is a rename of a whole temporary file over the record, all within one frame; a
  // store taken between frames holds the old records or the new, and IndexedDB keeps each
  // store whole. One store at a time: changes made meanwhile go into the next.
  //
  // A store that fails is the window's failed write: the game is told (it warns the player
  // once a run), and what it held stays to be stored again, at the next change, on a timer
  // that backs off from one second to a few, and when the page goes, until a store succeeds.
  let dirty = false;
  let storing = false;
  let failing = false;
  let retry = null;
  let backoff = 1000;
  let waiting = [];  // called once everything so far is stored
  let lookKept = null;  // the look last written for a refused tab
  Module.vexilStores = 0;
  function tell(ok) {
    if (Module.calledRun && Module._vexil_saves_stored) Module._vexil_saves_stored(ok ? 1 : 0);
  }
  function store() {
    if (storing || !dirty) return;
    if (retry) clearTimeout(retry);
    retry = null;
    dirty = false;
    storing = true;
    FS.syncfs(false, function (err) {
      storing = false;
      if (err) {
        console.warn('saves: cannot store them:', err);
        dirty = true;
        failing = true;
        tell(false);
        retry = setTimeout(store, backoff);
        backoff = Math.min(backoff * 2, 4000);
        return;
      }
      Module.vexilStores++;
      backoff = 1000;
      if (failing) {
        failing = false;
        tell(true);
      }
      if (!gone && Module.calledRun && Module._vexil_page_look) {
        // What a tab refused the saves draws itself in: this one's theme, written when it
        // changes (storage is written on the page's thread).
        const look = Module.UTF8ToString(Module._vexil_page_look());
        if (look !== lookKept) {
          try {
            localStorage.setItem('vexil-look', look);
            lookKept = look;
          } catch (e) {
            // no storage for the page's look: the refused tab draws the default one
          }
        }
      }
      if (dirty) {
        store();
        return;
      }
      const then = waiting;
      waiting = [];
      then.forEach(function (f) { f(); });
      if (Module.vexilStored) Module.vexilStored();
    });
  }
  function whenStored(then) {
    if (!dirty && !storing) {
      then();
      return;
    }
    waiting.push(then);
    store();
  }
  function changed(path) {
    if (path.indexOf(dir + '/') !== 0 || /\.tmp$/.test(path)) return;
    if (!dirty || failing) setTimeout(store, 0);
    dirty = true;
  }
  // Every save ends in a rename, every removal in an unlink: those are the changes to store.
  const rename = FS.rename;
  FS.rename = function (from, to) {
    rename(from, to);
    changed(to);
  };
  const unlink = FS.unlink;
  FS.unlink = function (path) {
    unlink(path);
    changed(path);
  };
  // Whether every change so far is in IndexedDB.
  Module.vexilSaved = function () { return !dirty && !storing; };
  // Whether a store is under way.
  Module.vexilStoring = function () { return storing; };

  // A page going away may never run another timer: what it saved is stored at once. The
  // listeners go on after main, behind SDL's, so that what the app saves as it is suspended is
  // in this store.
  Module.vexilStoreNow = store;
  Module.postRun = Module.postRun || [];
  Module.postRun.push(function () {
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') store();
    });
    window.addEventListener('pagehide', store);
  });
});

// The game's sounds decoded by the browser, off the page's thread: SDL_mixer's own decoder
// would hold the first frame for most of a second on a phone. They are beside the page, not in
// its data (path is the page's own address of the file). The samples go to the game in the
// mixer's format (kind 0: interleaved 16-bit, 1: float); what the browser cannot decode, or a
// kind 2 that only SDL_mixer can give, is put in the file system for SDL_mixer to decode.
Module.vexilDecode = function (path, file, rate, channels, kind) {
  const asFloat = kind === 1;
  const done = function (ptr, bytes) {
    Module.ccall('vexil_sound_decoded', null, ['string', 'number', 'number'], [path, ptr, bytes]);
  };
  let kept = null;
  const toMixer = function () {
    if (kept) {
      try {
        FS.mkdirTree(file.slice(0, file.lastIndexOf('/')));
        FS.writeFile(file, new Uint8Array(kept));
      } catch (e) {
        console.warn('audio: cannot keep ' + file + ': ' + e);
      }
    }
    done(0, 0);
  };
  const Context = window.OfflineAudioContext || window.webkitOfflineAudioContext;
  fetch(path).then(function (r) {
    if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
    return r.arrayBuffer();
  }).then(function (bytes) {
    kept = bytes.slice(0);
    if (kind === 2) throw new Error('the mixer wants a format of its own');
    if (!Context) throw new Error('no OfflineAudioContext');
    return new Context(channels, 1, rate).decodeAudioData(bytes);
  }).then(function (audio) {
    const frames = audio.length;
    const n = frames * channels;
    const ptr = Module._malloc(n * (asFloat ? 4 : 2));
    if (!ptr) {
      toMixer();
      return;
    }
    const out = asFloat ? HEAPF32.subarray(ptr >> 2, (ptr >> 2) + n)
                        : HEAP16.subarray(ptr >> 1, (ptr >> 1) + n);
    for (let c = 0; c < channels; c++) {
      const from = audio.getChannelData(Math.min(c, audio.numberOfChannels - 1));
      if (asFloat) {
        for (let i = 0, j = c; i < frames; i++, j += channels) out[j] = from[i];
      } else {
        for (let i = 0, j = c; i < frames; i++, j += channels)
          out[j] = Math.max(-32768, Math.min(32767, Math.round(from[i] * 32767)));
      }
    }
    done(ptr, n * (asFloat ? 4 : 2));
  }).catch(function (err) {
    console.warn('audio: the browser cannot decode ' + path + ': ' + err.message);
    toMixer();
  });
};
