// Keeps the page, its wasm and data under a name made from their contents, so that the page
// loads from here on a second visit and plays offline. A new build is a new name: its worker
// stores its files and waits, because a tab still loading the old page would otherwise get the
// new wasm; the page asks it to take over at a safe point and reloads. Once it has taken over,
// the old files go.
'use strict';
const CACHE = 'vexil-@VEXIL_CACHE_VERSION@';
const FILES = [
@VEXIL_CACHE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the browser's own cache: a new name must hold the new files.
    await cache.addAll(FILES.map((f) => new Request(f, {cache: 'reload'})));
  })());
});

// The pages whose document this worker gave. A worker that took over while a page loaded did
// not give it, and says so: that page's files would be of another build.
const served = new Set();

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
  if (event.data === 'mine?') event.source.postMessage({mine: served.has(event.source.id)});
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('vexil-') && name !== CACHE) await caches.delete(name);
  })());
});

// The page's own files from the cache, whatever the query (the query is the command line);
// anything else, such as the connectivity check or a script, from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let name = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length)
                                                     : null;
  if (name === '') name = 'index.html';
  if (!FILES.includes(name)) return;
  if (request.mode === 'navigate' && event.resultingClientId) served.add(event.resultingClientId);
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(name);
    return hit || fetch(request);
  })());
});
