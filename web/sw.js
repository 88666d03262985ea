// The game offline: this worker keeps every file of one version of the site
// in a cache of that version's own name and answers the page from it.
// A new version of the site is a new worker (its list and version below
// change with any file); it fetches the whole new set into a new cache, and
// takes over only once no page of the old version is open, so a page never
// mixes the files of two versions. Then the old cache is removed.
'use strict';

const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'typesaber-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    // Each checked with the server, never an HTTP cache's stale copy (a 304
    // when the browser has the file already): exactly the files of this version.
    cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith('typesaber-') && n !== CACHE).map((n) => caches.delete(n)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    // The page itself by its folder's address as by index.html.
    const hit = await cache.match(request, { ignoreSearch: true }) ||
                (request.mode === 'navigate' ? await cache.match('./') : undefined);
    return hit || fetch(request);
  }));
});
