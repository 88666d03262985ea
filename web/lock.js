// One game per browser: the single-instance lock of the page (web/host.js
// asks for it). Web Locks where the browser has them (https, localhost,
// file://); elsewhere, as on a school's plain-http intranet, a lock of its own
// through localStorage and BroadcastChannel:
//
// - the holder answers every tab that asks on the channel, and stamps its
//   record in localStorage once a second (its heartbeat);
// - a tab that asks and gets an answer within QUERY_MS is refused;
// - without an answer, a record stamped within STALE_MS is a holder that may
//   only be slow: the tab watches the stamp, refused if it moves, the lock
//   its own once it is older than STALE_MS (a tab that crashed);
// - a closing tab removes its record, so the lock frees at once.
// A crashed tab's lock is free after at most STALE_MS + a heartbeat.

var TypesaberLock = (function () {
  'use strict';

  const QUERY_MS = 250, HEARTBEAT_MS = 1000, STALE_MS = 3000;
  const ACQUIRED = 0, HELD = 1, FAILED = 2;
  const self = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let release = null;
  // The program has ended (or never started): a lock granted from now on is
  // let go at once, not held until the tab closes.
  let over = false;

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  function readRecord(key) {
    try {
      const r = JSON.parse(localStorage.getItem(key) || 'null');
      return r && typeof r.id === 'string' && typeof r.at === 'number' ? r : null;
    } catch (err) {
      return null;
    }
  }

  // A tab on the channel that holds the lock answers at once.
  async function someoneAnswers(channel) {
    let answered = false;
    const listen = (e) => { if (e.data && e.data.held) answered = true; };
    channel.addEventListener('message', listen);
    channel.postMessage({ ask: true, from: self });
    await sleep(QUERY_MS);
    channel.removeEventListener('message', listen);
    return answered;
  }

  // Waits while another tab's record may still be alive: true if its stamp moved.
  async function recordAlive(key) {
    for (;;) {
      const r = readRecord(key);
      if (!r || r.id === self) return false;
      const age = Date.now() - r.at;
      if (age > STALE_MS || age < -STALE_MS) return false;  // stale, or a clock set back
      const seen = r.at;
      await sleep(Math.min(HEARTBEAT_MS / 2, STALE_MS - age + 50));
      const again = readRecord(key);
      if (again && again.id !== self && again.at !== seen) return true;
    }
  }

  async function fallback(name) {
    const key = 'typesaber-lock:' + name;
    let channel = null;
    try {
      localStorage.getItem(key);
    } catch (err) {
      console.warn('タイプセイバー: no Web Locks and no localStorage here: a second tab is not refused');
      return ACQUIRED;
    }
    if (typeof BroadcastChannel === 'function') channel = new BroadcastChannel(key);
    if (channel && await someoneAnswers(channel)) { channel.close(); return HELD; }
    if (await recordAlive(key)) { if (channel) channel.close(); return HELD; }
    // Two tabs starting together both write; the later write wins, the other sees it.
    const stamp = () => localStorage.setItem(key, JSON.stringify({ id: self, at: Date.now() }));
    stamp();
    await sleep(QUERY_MS / 2);
    const mine = readRecord(key);
    if (!mine || mine.id !== self) { if (channel) channel.close(); return HELD; }
    if (channel) {
      channel.onmessage = (e) => { if (e.data && e.data.ask && e.data.from !== self) channel.postMessage({ held: true }); };
    }
    const heartbeat = setInterval(stamp, HEARTBEAT_MS);
    const drop = () => {
      release = null;
      clearInterval(heartbeat);
      if (channel) { channel.close(); channel = null; }
      const r = readRecord(key);
      if (r && r.id === self) localStorage.removeItem(key);
      window.removeEventListener('pagehide', leave);
    };
    // A game left while it plays frees the lock; should the page come back
    // from the back-forward cache, it is loaded afresh and asks again.
    const leave = () => {
      if (release !== drop) return;
      drop();
      window.addEventListener('pageshow', (e) => { if (e.persisted) location.reload(); }, { once: true });
    };
    window.addEventListener('pagehide', leave);
    release = drop;
    if (over) free();
    return ACQUIRED;
  }

  // 0: acquired, 1: held by another tab, 2: failed.
  function request(name) {
    if (!navigator.locks) return fallback(name);
    return new Promise((resolve) => {
      navigator.locks.request(name, { ifAvailable: true }, (held) => {
        if (!held) { resolve(HELD); return undefined; }
        resolve(ACQUIRED);
        if (over) return undefined;
        // Held until the program ends.
        return new Promise((r) => { release = r; });
      }).catch((err) => {
        console.error('タイプセイバー: the lock failed:', err);
        resolve(FAILED);
      });
    });
  }

  // The page asks as soon as its script runs, while the module is still on
  // its way: an answer takes tens of milliseconds in Chromium (and QUERY_MS
  // and more without Web Locks), and the program's own request then finds it
  // waiting. Asked once; a request under another name is asked afresh.
  let early = null;
  function askEarly(name) {
    if (!early) early = { name, answer: request(name) };
  }

  function acquire(name) {
    const asked = early;
    early = null;
    if (asked && asked.name === name) return asked.answer;
    if (asked) console.error('タイプセイバー: the lock was asked for early as ' + asked.name + ', not ' + name);
    return request(name);
  }

  function free() {
    over = true;
    if (release) { const r = release; release = null; r(); }
  }

  return { askEarly, acquire, free };
})();
