// The page's side of the browser host (host/web/web_host.cpp): the keyboard,
// the canvas, the beep, the single-instance lock (web/lock.js), message boxes
// and the end of the program. Compiled into typesaber.js ahead of the program itself.
//
// Keys are read as the desktop reads them with the input method off: the
// character the layout types (its `key`), digits and marks included; by
// where the key is on a US keyboard only while an input method holds it.

var TypesaberHost = (function () {
  'use strict';

  const WIDTH = 640, HEIGHT = 432;
  // Event packing shared with web_host.cpp. TYPED: a character beyond
  // ASCII, its code point above the type; the program makes its key codes.
  const CHAR = 0, NAMED = 1, MODIFIER = 2, REPAINT = 3, TYPED = 4;
  const SHIFT_HELD = 1 << 24, PRESSED = 1 << 25, CTRL = 1 << 26;

  // host::NamedKey, in its order.
  const NAMED_KEYS = ['ArrowRight', 'ArrowLeft', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown',
                      'Insert', 'Delete', 'Clear', 'Execute', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8',
                      'F9', 'F10', 'F11', 'F12'];
  const UNSHIFTED = "1234567890-=[]\\;',./`";
  const SHIFTED = '!@#$%^&*()_+{}|:"<>?~';
  // The US character of each key of the main block, by its place.
  const US_KEYS = {
    Digit1: '1', Digit2: '2', Digit3: '3', Digit4: '4', Digit5: '5', Digit6: '6', Digit7: '7', Digit8: '8',
    Digit9: '9', Digit0: '0', Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\',
    IntlYen: '\\', IntlRo: '\\', Semicolon: ';', Quote: "'", Comma: ',', Period: '.', Slash: '/', Backquote: '`',
    Space: ' ',
  };

  const queue = [];
  let wake = null;        // ends the current wait
  let waitTimer = 0;
  let canvas = null, context = null, image = null;
  let state = 'loading';  // loading, running, ended, refused, failed
  let shiftLeft = false, shiftRight = false, ctrlLeft = false, ctrlRight = false;
  let audio = null, beepUntil = 0;
  let lastBeepMillis = 0, quietTimer = 0;
  // An idle AudioContext keeps an audio thread waking; as the desktop closes
  // its device, the page suspends it this long after the last beep.
  const QUIET_MILLIS = 1500;
  let refreshMillis = 1000 / 60;
  let fittedRatio = 0;    // the DPR the canvas was last placed for

  function element(id) { return document.getElementById(id); }

  function setState(s) {
    state = s;
    document.body.dataset.state = s;
    TypesaberNotices.update();
  }

  function setStatus(text) {
    const status = element('status');
    if (status && status.textContent !== text) {
      status.textContent = text;
      fit();
    }
  }

  function push(packed) {
    queue.push(packed);
    if (wake) {
      const w = wake;
      wake = null;
      clearTimeout(waitTimer);
      w();
    }
  }

  // --- the keyboard ------------------------------------------------------

  function letterOfPlace(code) {
    return /^Key[A-Z]$/.test(code) ? code.charAt(3).toLowerCase() : '';
  }

  // The character a key types, as its code point, or -1 for none (as the
  // desktop host decides).
  function characterFor(e) {
    switch (e.key) {
      case 'Enter': return 13;
      case 'Escape': return 27;
      case 'Backspace': return 8;
      case 'Tab': return 9;
    }
    const altGr = e.ctrlKey && e.altKey;
    const ctrl = e.ctrlKey && !altGr;
    // Alt with a key is a menu shortcut, never a typed character.
    if (e.altKey && !e.ctrlKey) return -1;
    // A dead key types nothing itself: the key after it types the letter it makes.
    if (e.key === 'Dead') return -1;
    let key = e.key;
    const composing = e.isComposing || e.keyCode === 229 || key === 'Process' || key === 'Unidentified';
    const shift = e.shiftKey;
    const caps = e.getModifierState && e.getModifierState('CapsLock');
    if (composing) {
      // An input method holds the character: take the key's place.
      const letter = letterOfPlace(e.code);
      if (letter) key = (shift !== caps) ? letter.toUpperCase() : letter;
      else if (US_KEYS[e.code] !== undefined) {
        key = US_KEYS[e.code];
        if (shift && UNSHIFTED.indexOf(key) >= 0) key = SHIFTED.charAt(UNSHIFTED.indexOf(key));
      } else {
        return -1;
      }
    }
    if ([...key].length !== 1) return -1;  // a named key
    if (key === ' ') return 32;
    if (/^[a-zA-Z]$/.test(key)) {
      if (ctrl) return key.toLowerCase().charCodeAt(0) - 96;
      return key.charCodeAt(0);
    }
    if (ctrl) {
      switch (key) {
        case '[': return 27;
        case '\\': return 28;
        case ']': return 29;
        default: return -1;
      }
    }
    if (key === '\u00a5') key = '\\';  // the yen key of a Japanese keyboard
    const c = key.codePointAt(0);
    return c >= 33 && c !== 127 && (c < 0x80 || c >= 0xa0) ? c : -1;
  }

  function setModifier(which, left, down) {
    const before = which === 'shift' ? (shiftLeft || shiftRight) : (ctrlLeft || ctrlRight);
    if (which === 'shift') { if (left) shiftLeft = down; else shiftRight = down; }
    else { if (left) ctrlLeft = down; else ctrlRight = down; }
    const after = which === 'shift' ? (shiftLeft || shiftRight) : (ctrlLeft || ctrlRight);
    if (before !== after) push(MODIFIER | (after ? PRESSED : 0) | (which === 'ctrl' ? CTRL : 0));
  }

  // Sound may start only after the player has pressed a key; starting it
  // takes a while, so at the first key rather than in the middle of a shot.
  function ensureAudio() {
    if (audio) return audio;
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (Context) audio = new Context();
    } catch (err) {
      audio = null;  // no sound here: the game goes on silently, as on a desktop without a device
    }
    if (audio) quietLater();
    return audio;
  }

  function quietLater() {
    lastBeepMillis = performance.now();
    if (quietTimer) return;
    const check = () => {
      const left = lastBeepMillis + QUIET_MILLIS - performance.now();
      if (left > 0) { quietTimer = setTimeout(check, left); return; }
      quietTimer = 0;
      if (audio && audio.state === 'running') audio.suspend().catch(() => {});
    };
    quietTimer = setTimeout(check, QUIET_MILLIS);
  }

  function onKeyDown(e) {
    if (state !== 'running' && state !== 'loading') return;
    if (e.metaKey) return;  // the system's and the browser's own shortcuts
    ensureAudio();
    if (e.key === 'Shift' || e.key === 'Control') {
      setModifier(e.key === 'Shift' ? 'shift' : 'ctrl', e.code !== 'ShiftRight' && e.code !== 'ControlRight', true);
      return;
    }
    const named = NAMED_KEYS.indexOf(e.key);
    if (named >= 0) {
      push(NAMED | (named << 16) | (e.shiftKey ? SHIFT_HELD : 0));
      // F1-F12 keep their meaning to the browser (reload, full screen, ...).
      if (named < 12) e.preventDefault();
      return;
    }
    const c = characterFor(e);
    if (c < 0) return;
    push(c < 0x80 ? CHAR | (c << 8) : TYPED | (c << 8));
    // Space must not scroll, Backspace not go back, a letter not start a
    // search; of the Ctrl keys only Ctrl+C, the game's own break key.
    if (!e.ctrlKey || c === 3) e.preventDefault();
  }

  function onKeyUp(e) {
    if (e.key === 'Shift' || e.key === 'Control') {
      setModifier(e.key === 'Shift' ? 'shift' : 'ctrl', e.code !== 'ShiftRight' && e.code !== 'ControlRight', false);
    }
  }

  // A key let go while the page had no focus never arrives: start afresh.
  function onBlur() {
    setModifier('shift', true, false);
    setModifier('shift', false, false);
    setModifier('ctrl', true, false);
    setModifier('ctrl', false, false);
  }

  // --- the canvas --------------------------------------------------------

  // The largest whole number k of device pixels per picture pixel that
  // fits, the canvas placed on whole device pixels: a picture pixel is then a
  // k x k block of one colour in every engine. Where not even one device
  // pixel per picture pixel fits, the whole picture is scaled down to the
  // room, blurred but never cut off. The status line, and the update notice
  // below it, take room only while they say something; the notices beside
  // the game (web/notices.js) and the full-screen button take none, under the
  // picture where there is room. In full screen, where k is 1 but the screen
  // holds more, the picture is shown larger, sharp (web/fullscreen.js).
  //
  // An engine may snap a box's place and size to whole CSS pixels before it
  // scales by the DPR (Chromium does, at 1.25, 1.5, 3): so the box is laid
  // out at a whole CSS size, and a transform, which nothing snaps, takes it
  // to its exact place and device size.
  function fit() {
    if (!canvas) return;
    const ratio = window.devicePixelRatio || 1;
    const root = document.documentElement;
    const status = element('status');
    const statusHeight = status && status.textContent ? status.offsetHeight : 0;
    const update = element('update');  // web/update.js's notice, below the status line
    const below = statusHeight + (update && !update.hidden ? update.offsetHeight : 0);
    const roomW = Math.max(Math.floor(root.clientWidth * ratio), 1);
    const roomH = Math.max(Math.floor(root.clientHeight * ratio) - Math.ceil(below * ratio), 1);
    const scale = Math.min(roomW / WIDTH, roomH / HEIGHT);
    const k = Math.floor(scale);
    let w = WIDTH * k, h = HEIGHT * k;
    const larger = !canvas.hidden && k === 1 && TypesaberFullscreen.active() && Math.floor(WIDTH * scale) > WIDTH;
    if (canvas.hidden) {
      w = h = 0;  // only the notice shows, in the middle
    } else if (k < 1 || larger) {
      w = Math.max(Math.floor(WIDTH * scale), 1);
      h = Math.max(Math.floor(HEIGHT * scale), 1);
    }
    const left = Math.max(Math.floor((roomW - w) / 2), 0);
    const top = Math.max(Math.floor((roomH - h) / 2), 0);
    const sharp = TypesaberFullscreen.scaled(larger ? w : 0, h);
    canvas.style.visibility = sharp ? 'hidden' : '';
    place(canvas, sharp ? WIDTH : w, sharp ? HEIGHT : h, left, top, ratio);
    if (sharp) place(sharp, w, h, left, top, ratio);
    if (status) status.style.top = ((top + h) / ratio) + 'px';
    if (update) update.style.top = ((top + h) / ratio + statusHeight) + 'px';
    const aside = element('aside');
    if (aside) {
      const under = (top + h) / ratio + below;
      // No room under the picture: the button goes, a notice lies at the bottom of the window.
      aside.dataset.cramped = '';
      const cramped = root.clientHeight - under < aside.offsetHeight;
      aside.dataset.cramped = cramped ? '1' : '';
      aside.style.top = Math.max(cramped ? root.clientHeight - aside.offsetHeight : under, 0) + 'px';
    }
    document.body.dataset.scale = String(k >= 1 && !larger ? k : w / WIDTH);
    fittedRatio = window.devicePixelRatio;
  }

  // An element of w x h device pixels at (left, top).
  function place(e, w, h, left, top, ratio) {
    const cssW = Math.max(Math.floor(w / ratio), 1), cssH = Math.max(Math.floor(h / ratio), 1);
    e.style.width = cssW + 'px';
    e.style.height = cssH + 'px';
    e.style.transform = 'translate(' + (left / ratio) + 'px, ' + (top / ratio) + 'px) scale(' +
                        (w / ratio / cssW) + ', ' + (h / ratio / cssH) + ')';
  }

  // A move to a monitor of another scale, or the browser's zoom, changes the
  // DPR without a resize: a media query on the present DPR tells.
  function watchRatio() {
    if (!window.matchMedia) return;
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    const changed = () => {
      if (query.removeEventListener) query.removeEventListener('change', changed);
      else query.removeListener(changed);
      fit();
      watchRatio();
    };
    if (query.addEventListener) query.addEventListener('change', changed);
    else query.addListener(changed);
  }

  function measureRefresh() {
    const times = [];
    function frame(t) {
      times.push(t);
      if (times.length < 12) { requestAnimationFrame(frame); return; }
      const gaps = [];
      for (let i = 1; i < times.length; ++i) gaps.push(times[i] - times[i - 1]);
      gaps.sort((a, b) => a - b);
      const median = gaps[gaps.length >> 1];
      if (median >= 4 && median <= 50) refreshMillis = median;
    }
    requestAnimationFrame(frame);
  }

  function start() {
    canvas = element('screen');
    context = canvas.getContext('2d', { alpha: false });
    // Black, as the desktop's window starts, where no frame has drawn yet
    // (an engine may read an untouched canvas as transparent).
    context.fillStyle = '#000';
    context.fillRect(0, 0, WIDTH, HEIGHT);
    canvas.addEventListener('contextrestored', () => push(REPAINT));
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', onBlur);
    window.addEventListener('resize', fit);
    // Compositions have nothing to type into here: the keys are read above.
    for (const type of ['compositionstart', 'compositionupdate', 'compositionend']) {
      window.addEventListener(type, (e) => e.preventDefault());
    }
    window.addEventListener('error', (e) => fault(e.message || String(e.error)));
    window.addEventListener('unhandledrejection', (e) => fault(String(e.reason)));
    TypesaberNotices.start(fit);
    TypesaberFullscreen.start(canvas, fit);
    fit();
    watchRatio();
    measureRefresh();
    setState('loading');
  }

  // --- what the program asks for -----------------------------------------

  function poll() { return queue.length ? queue.shift() : -1; }

  function wait(ms) {
    if (queue.length) return Promise.resolve();
    return new Promise((resolve) => {
      wake = resolve;
      if (ms >= 0) waitTimer = setTimeout(() => { wake = null; resolve(); }, ms);
    });
  }

  // A turn for the browser (keys, a frame) that ends as soon as it has had it.
  const turns = new MessageChannel();
  let turnDone = null;
  turns.port1.onmessage = () => { const done = turnDone; turnDone = null; if (done) done(); };
  function yieldNow() {
    return new Promise((resolve) => { turnDone = resolve; turns.port2.postMessage(0); });
  }

  function present(pointer, x, y, w, h) {
    if (state === 'loading') {
      setState('running');
      setStatus('');
      fit();
      TypesaberUpdate.register();  // once the game shows, not to share the link with its loading
    } else if (window.devicePixelRatio !== fittedRatio) {
      fit();  // a DPR change no event told of
    }
    // A view of the program's own pixels; made again if its memory grew.
    if (!image || image.data.buffer !== HEAPU8.buffer) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
    }
    context.putImageData(image, 0, 0, x, y, w, h);
    TypesaberFullscreen.drew();
  }

  function beep() {
    try {
      if (!ensureAudio()) return;
      if (audio.state === 'suspended') audio.resume();
      const t = audio.currentTime;
      if (t < beepUntil) return;  // one beep at a time
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.frequency.value = 880;
      gain.gain.setValueAtTime(0, t);
      gain.gain.linearRampToValueAtTime(0.2, t + 0.005);
      gain.gain.setValueAtTime(0.2, t + 0.055);
      gain.gain.linearRampToValueAtTime(0, t + 0.06);
      tone.connect(gain).connect(audio.destination);
      tone.start(t);
      tone.stop(t + 0.06);
      beepUntil = t + 0.06;
      quietLater();
    } catch (err) {
      // No sound here: the game goes on silently, as on a desktop without a device.
    }
  }

  // 0: acquired, 1: held by another tab, 2: failed (web/lock.js). The name
  // is the program's ("QKZW" and the program's name, app/web_main.cpp), asked
  // for from here on.
  TypesaberLock.askEarly('QKZWtypesaber');
  let lockName = '', lockFailure = '';  // lockFailure: why the lock could not be taken at all
  function lock(name) {
    lockName = name;
    return Promise.resolve(TypesaberLock.acquire(name)).then((result) => {
      if (result === 2) lockFailure = TypesaberLock.failure() || 'failed';
      return result;
    });
  }

  // The lock that cannot be taken, said in the page's terms: the program's
  // own words (in English, with the engine's) go to the console.
  const LOCK_BOX = {
    blocked: 'このブラウザはこのサイトにデータを保存させない設定のため、タイプセイバーがほかのタブで' +
             '動いていないかを確かめられません。',
    failed: 'タイプセイバーがほかのタブで動いていないかを確かめられません。',
  };
  const BLOCKED_STATUS =
    'このブラウザは、このサイトの Cookie とサイトデータを保存させない設定になっているため、タイプセイバーを始められません。' +
    'ブラウザの設定で、このサイトの Cookie とサイトデータを許可してください。学校などで管理されているパソコンでは、' +
    '管理者にこのサイトの許可を頼んでください。\n' +
    'This browser blocks cookies and site data for this site, so the game cannot make sure that it runs only once, ' +
    'and does not start. Allow cookies and site data for this site in the browser\'s settings; on a managed ' +
    'computer, ask the administrator to allow them for this site.';

  function messageBox(caption, text, icon) {
    const box = element('box');
    if (!box) { console.error(caption + ': ' + text); return; }
    if (lockFailure) {
      console.error(caption + ': ' + text);
      text = LOCK_BOX[lockFailure] || LOCK_BOX.failed;
    }
    element('box-caption').textContent = caption;
    element('box-text').textContent = text;
    box.dataset.icon = ['stop', 'exclamation', 'error'][icon] || 'error';
    box.hidden = false;
    const ok = element('box-ok');
    ok.onclick = () => { box.hidden = true; };
    ok.focus();
  }

  function end(code, refused) {
    TypesaberLock.free();
    document.body.dataset.exitCode = String(code);
    if (refused) {
      canvas.hidden = true;
      setState('refused');
      setStatus('タイプセイバーはこのブラウザの別のタブで動いています。そちらのタブで遊ぶか、' +
                'そのタブを閉じてからこのタブを再読み込みしてください。閉じれば、このタブで自動的に始まります。');
      // One game at a time: this tab starts afresh once the other has let go.
      TypesaberLock.whenFree(lockName, () => location.reload());
      return;
    }
    setState('ended');
    if (lockFailure === 'blocked') {
      setStatus(BLOCKED_STATUS);  // a reload would end the same way
      return;
    }
    setStatus('ゲームは終了しました。もう一度遊ぶときはページを再読み込みしてください。' +
              (code !== 0 ? '（終了コード ' + code + '）' : ''));
  }

  // The desktop's words for a fault, and where the program's current line is.
  let faultBefore = '続行不可能なエラーが発生しました タイプセイバー [', faultAfter = '行]\r\n', faultLine = 0;
  function faultText(before, after, pointer) {
    faultBefore = before;
    faultAfter = after;
    faultLine = pointer;
  }

  // The program stopped on a fault of its own: said in a box, as on the
  // desktop, with the line the program was at; what the engine said goes to
  // the console.
  function fault(what) {
    if (state === 'failed' || state === 'ended' || state === 'refused') return;
    const wasRunning = state === 'running';
    setState('failed');
    TypesaberLock.free();
    if (wasRunning) {
      const line = faultLine && typeof HEAPU16 !== 'undefined' ? HEAPU16[faultLine >> 1] : 0;
      console.error('タイプセイバー: ' + what);
      messageBox(document.title, faultBefore + line + faultAfter, 2);
      setStatus('ゲームは異常終了しました。ページを再読み込みしてください。');
    } else {
      setStatus('ゲームを読み込めませんでした: ' + what + (location.protocol !== 'file:' ? '' :
                ' フォルダーの中身をすべて同じ場所にコピーしてください。 / The game could not be loaded: ' +
                'copy every file of the folder together.'));
    }
  }

  return {
    start, poll, wait, yieldNow, present, beep, lock, messageBox, end, fault, faultText, fit,
    refreshMillis: () => refreshMillis,
  };
})();

Module['onAbort'] = (what) => TypesaberHost.fault(String(what));
Module['printErr'] = (text) => console.error(text);
TypesaberHost.start();
