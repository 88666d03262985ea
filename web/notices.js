// The page's notices beside the game, outside the canvas (web/host.js places
// them): on a touch screen with no key pressed yet, that the game needs a
// keyboard; while the page has no focus (a portal's frame, the address bar),
// where to click so that the keys come to the game. Neither changes the game.

var TypesaberNotices = (function () {
  'use strict';

  const NEEDS_KEYBOARD = 'このゲームにはキーボードが必要です';
  const CLICK_HERE = 'ここをクリックしてから遊んでください';
  let notice = null, changed = null, coarse = null;
  let keyPressed = false, focused = true;

  // Only while the game loads or plays: a refused or ended tab says enough.
  function playing() {
    const s = document.body.dataset.state;
    return s === 'loading' || s === 'running';
  }

  function update() {
    if (!notice) return;
    const lines = [];
    if (playing()) {
      if (!keyPressed && coarse && coarse.matches) lines.push(NEEDS_KEYBOARD);
      if (!focused) lines.push(CLICK_HERE);
    }
    const text = lines.join('\n');
    if (notice.textContent === text) return;
    notice.textContent = text;
    notice.hidden = !text;
    changed();
  }

  function regainFocus() {
    // A button clicked last (the full-screen button) would take the keys.
    const active = document.activeElement;
    if (active && active.id === 'fullscreen') active.blur();
    window.focus();
    focused = true;
    update();
  }

  // `onChange` places the notices again when their text changes.
  function start(onChange) {
    notice = document.getElementById('notice');
    if (!notice) return;
    changed = onChange;
    coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
    if (coarse && coarse.addEventListener) coarse.addEventListener('change', update);
    window.addEventListener('keydown', () => { keyPressed = true; focused = true; update(); }, true);
    window.addEventListener('blur', () => { focused = false; update(); });
    window.addEventListener('focus', () => { focused = true; update(); });
    window.addEventListener('pointerdown', regainFocus);
    focused = document.hasFocus();
    update();
  }

  return { start, update };
})();
