// The game offline. This worker keeps the files of one version of the game
// in a cache of that version's own name, and answers for them alone: the
// page (by its folder's address or by index.html) and the files the page
// loads. Every other request in its folder goes to the network as though
// there were no worker, a missing page staying a 404.
//
// Each file is checked against its digest below (web/site.py writes them, and
// a version made from them, into this file). A new version of the game is a
// new worker: it installs only if every file the server gives matches, so a
// copy to the server still under way fails the install, the old version
// stays whole and the browser tries again at its next visit. It then waits
// until a page whose program rests on its title menu tells it to take over
// (a page holds its module in memory and loads nothing later, so no game is
// cut short); the old cache is removed.
'use strict';

const VERSION = '@VERSION@';
// Each file of the version and the base64 of its SHA-256.
const DIGESTS = @DIGESTS@;
const NAMES = Object.keys(DIGESTS);
const PAGE = 'index.html';
const CACHE = 'typesaber-' + VERSION;
const SCOPE = new URL(self.registration.scope);

// The file of the version a URL names, or '' when it names none.
function fileOf(url) {
  const u = new URL(url);
  if (u.origin !== SCOPE.origin || !u.pathname.startsWith(SCOPE.pathname)) return '';
  const rest = u.pathname.slice(SCOPE.pathname.length);
  if (rest === '') return PAGE;
  return Object.prototype.hasOwnProperty.call(DIGESTS, rest) ? rest : '';
}

const keyOf = (name) => new URL(name, SCOPE).href;

async function digestOf(bytes) {
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  let text = '';
  for (const b of hash) text += String.fromCharCode(b);
  return btoa(text);
}

// A file as this version has it, or an error saying why not. The browser's
// HTTP cache first (the page has usually just loaded the file), then the
// server; the digest decides either way.
async function fetchChecked(name) {
  let why = '';
  for (const mode of ['force-cache', 'no-cache']) {
    let response;
    try {
      response = await fetch(new Request(keyOf(name), { cache: mode }));
    } catch (err) {
      why = name + ': ' + err;
      continue;
    }
    if (!response.ok) {
      why = name + ': HTTP ' + response.status;
      continue;
    }
    const bytes = await response.arrayBuffer();
    if (await digestOf(bytes) !== DIGESTS[name]) {
      why = name + ' on the server is not the one of version ' + VERSION;
      continue;
    }
    return new Response(bytes, { headers: { 'Content-Type': response.headers.get('Content-Type') || '' } });
  }
  throw new Error(why);
}

// Every file of the version into the cache, or none.
async function fill(cache) {
  const responses = await Promise.all(NAMES.map(fetchChecked));
  await Promise.all(NAMES.map((name, i) => cache.put(keyOf(name), responses[i])));
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then(fill).catch(async (err) => {
    await caches.delete(CACHE);
    throw err;
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith('typesaber-') && n !== CACHE).map((n) => caches.delete(n)))));
});

// Sent by a page resting on its title menu. That page holds the
// single-instance lock, so no tab of this browser is in a game.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

// A cache the browser has cleared is filled again, checked, on the first
// request that misses it. While the server holds another version, or none,
// its answers go to the page as they are, and the next try waits a while
// (the browser fetches the new version's worker meanwhile).
const RETRY_MILLIS = 60000;
let refilling = null;
let failedAt = -Infinity;

async function answer(name, request) {
  const cache = await caches.open(CACHE);
  const hit = await cache.match(keyOf(name));
  if (hit) return hit;
  if (!refilling && Date.now() - failedAt > RETRY_MILLIS) {
    refilling = fill(cache).catch((err) => {
      failedAt = Date.now();
      console.warn('タイプセイバー: the offline copy stays empty: ' + err.message);
      throw err;
    }).finally(() => { refilling = null; });
  }
  if (refilling) {
    try {
      await refilling;
      const filled = await cache.match(keyOf(name));
      if (filled) return filled;
    } catch (err) {
      // told above
    }
  }
  return fetch(request);
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = fileOf(event.request.url);
  if (name) event.respondWith(answer(name, event.request));
});
