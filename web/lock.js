// One game per browser: the single-instance lock of the page (web/host.js
// asks for it). Web Locks where the browser has them (https, localhost,
// file://); elsewhere, as on a school's plain-http intranet, a lock of its own
// through BroadcastChannel, with a record in localStorage where the origin's
// storage takes one:
//
// - the holder answers at once every tab that asks or claims on the channel,
//   and stamps its record once a second (its heartbeat);
// - a tab that finds another tab's fresh record asks, and is refused on an
//   answer within QUERY_MS (a holder answers within its next turn, 50 ms at
//   most: the program yields that often); without one, the holder is gone
//   (a closed tab whose page never heard of it, a crash). Where there is no
//   channel, the record alone tells: the tab watches the stamp, refused if
//   it moves, the lock its own once it is older than STALE_MS;
// - with no such record the lock is very likely free: the tab writes its
//   own and claims on the channel for CLAIM_MS; two tabs claiming together
//   both hear the other, and the smaller id wins;
// - storage that refuses a write (the origin's quota full: on an intranet
//   it is shared with every other application of the host) is treated as no
//   storage: the channel alone, asked for QUERY_MS, since no record tells of
//   a holder;
// - a closing tab removes its record and says so on the channel, so the lock
//   frees at once, and a refused tab waiting for it (whenFree) starts.
// A crashed tab's lock is free after QUERY_MS (with no channel, at most
// STALE_MS + a heartbeat).

var TypesaberLock = (function () {
  'use strict';

  const QUERY_MS = 250, CLAIM_MS = 40, HEARTBEAT_MS = 1000, STALE_MS = 3000, RETRY_MS = 250;
  const ACQUIRED = 0, HELD = 1, FAILED = 2;
  const self = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let release = null;
  // The program has ended (or never started): a lock granted from now on is
  // let go at once, not held until the tab closes.
  let over = false;
  // Why the lock failed: 'blocked' where the browser refuses this site both
  // Web Locks and storage (its cookies and site data blocked).
  let failure = '';

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const recordKey = (name) => 'typesaber-lock:' + name;

  // The origin's localStorage, or null where the browser refuses it.
  function storage() {
    try {
      const s = window.localStorage;
      s.getItem('typesaber-lock:');
      return s;
    } catch (err) {
      return null;
    }
  }

  function readRecord(key) {
    try {
      const r = JSON.parse(localStorage.getItem(key) || 'null');
      return r && typeof r.id === 'string' && typeof r.at === 'number' ? r : null;
    } catch (err) {
      return null;
    }
  }

  // False when the storage refuses the write (full, or gone).
  function stamp(key) {
    try {
      localStorage.setItem(key, JSON.stringify({ id: self, at: Date.now() }));
      return true;
    } catch (err) {
      return false;
    }
  }

  function freshOther(r) {
    return r && r.id !== self && Math.abs(Date.now() - r.at) <= STALE_MS;
  }

  // Posts `message` and listens for up to `ms`: true at the first message
  // `refuses` takes for a refusal.
  function refusedOn(channel, message, ms, refuses) {
    return new Promise((resolve) => {
      let timer = 0;
      const done = (v) => { clearTimeout(timer); channel.removeEventListener('message', listen); resolve(v); };
      const listen = (e) => { if (e.data && refuses(e.data)) done(true); };
      channel.addEventListener('message', listen);
      timer = setTimeout(() => done(false), ms);
      channel.postMessage(message);
    });
  }
  const answersAsk = (channel) => refusedOn(channel, { ask: true, from: self }, QUERY_MS, (d) => d.held);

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
    const key = recordKey(name);
    let stored = !!storage();
    let channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(key) : null;
    if (!stored && !channel) {
      console.warn('タイプセイバー: no Web Locks, no storage and no BroadcastChannel here: a second tab is not refused');
      return ACQUIRED;
    }
    const refused = () => { if (channel) channel.close(); return HELD; };
    let asked = false;
    if (stored && freshOther(readRecord(key))) {
      asked = true;
      if (channel ? await answersAsk(channel) : await recordAlive(key)) return refused();
    }
    if (stored && !stamp(key)) {
      stored = false;
      console.warn('タイプセイバー: the storage refuses a write (full?): the lock goes by BroadcastChannel alone');
    }
    // With no storage, no record would have told of a holder: ask as long as one may take.
    if (!stored && !asked && await answersAsk(channel)) return refused();
    if (channel) {
      if (await refusedOn(channel, { claim: self }, CLAIM_MS, (d) => d.held || (d.claim && d.claim < self))) {
        return refused();
      }
      // Over a claimant that lost, whose write may have come after this one.
      if (stored && !stamp(key)) stored = false;
    } else {
      // The storage alone: two tabs starting together both write; the later write wins.
      await sleep(QUERY_MS / 2);
      const mine = readRecord(key);
      if (!mine || mine.id !== self) return HELD;
    }
    if (channel) {
      channel.onmessage = (e) => {
        const d = e.data || {};
        if ((d.ask && d.from !== self) || (d.claim && d.claim !== self)) channel.postMessage({ held: true });
      };
    }
    const heartbeat = setInterval(() => { if (stored && !stamp(key)) stored = false; }, HEARTBEAT_MS);
    const drop = () => {
      release = null;
      clearInterval(heartbeat);
      if (stored) {
        const r = readRecord(key);
        try { if (r && r.id === self) localStorage.removeItem(key); } catch (err) { /* gone with the storage */ }
      }
      if (channel) { channel.postMessage({ freed: true }); channel.close(); channel = null; }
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
        // A browser that refuses this site's data refuses its Web Locks too;
        // where only the locks are refused, the lock of its own still works.
        if (storage()) {
          console.warn('タイプセイバー: Web Locks refused (' + err + '): the lock goes by storage and BroadcastChannel');
          resolve(fallback(name));
          return;
        }
        failure = err && err.name === 'SecurityError' ? 'blocked' : 'failed';
        console.error('タイプセイバー: the lock failed:', err);
        resolve(FAILED);
      });
    });
  }

  // The page asks as soon as its script runs, while the module is still on
  // its way: an answer takes tens of milliseconds in Chromium (and CLAIM_MS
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

  // Calls `then` once, when the lock `name` that another tab holds looks
  // free: at once with Web Locks; without them when the holder says it has
  // gone or its record goes, or when no tab answers any more (asked every
  // RETRY_MS; with no channel, its record grown stale). The lock itself is
  // not taken: the page that then starts asks for it as any page does.
  function whenFree(name, then) {
    let called = false;
    const call = () => { if (!called) { called = true; then(); } };
    if (navigator.locks) {
      navigator.locks.request(name, () => { call(); }).catch(() => {});
      return;
    }
    const key = recordKey(name);
    const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(key) : null;
    if (channel) channel.addEventListener('message', (e) => { if (e.data && e.data.freed) call(); });
    window.addEventListener('storage', (e) => { if (e.key === key && e.newValue === null) call(); });
    (async () => {
      while (!called) {
        await sleep(RETRY_MS);
        if (called) return;
        if (channel ? await answersAsk(channel) : storage() && freshOther(readRecord(key))) continue;
        call();
      }
    })();
  }

  return { askEarly, acquire, free, whenFree, failure: () => failure };
})();
