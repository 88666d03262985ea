// The offline worker (web/sw.js) from the page's side: registered once the
// game shows, where the page may have one (https and localhost; not plain
// http or the disk). A new version of the game, once the worker has it
// whole, takes over only while the program waits on its title menu, and the
// page says there that a reload brings it. Compiled into typesaber.js
// ahead of web/host.js.

var TypesaberUpdate = (function () {
  'use strict';

  let registration = null;
  let onMenu = false;      // the program waits on its title menu
  let newVersion = false;  // a newer version than this page's is installed

  function show() {
    const notice = document.getElementById('update');
    if (!notice || notice.hidden === !(onMenu && newVersion)) return;
    notice.hidden = !(onMenu && newVersion);
    TypesaberHost.fit();
  }

  // Only a page on its title menu lets the waiting version take over: it
  // holds the single-instance lock, so no tab of this browser is in a game,
  // and its own module is in memory already.
  function offer() {
    if (onMenu && registration && registration.waiting) registration.waiting.postMessage('take-over');
  }

  function watch(worker) {
    if (!worker) return;
    const check = () => {
      // Installed beside an active version: a new one.
      if (worker.state !== 'installed' || !registration.active) return;
      newVersion = true;
      offer();
      show();
    };
    worker.addEventListener('statechange', check);
    check();
  }

  function register() {
    if (!navigator.serviceWorker || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register('sw.js').then((reg) => {
      registration = reg;
      reg.addEventListener('updatefound', () => watch(reg.installing));
      watch(reg.installing);
      watch(reg.waiting);
    }).catch((err) => {
      console.warn('タイプセイバー: no offline copy: ' + err);
    });
  }

  function menuWait(waiting) {
    onMenu = waiting;
    offer();
    show();
  }

  return { register, menuWait };
})();
