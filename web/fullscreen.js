// Full screen, from the button beside the game (the Fullscreen API; Esc and
// the browser's own ways leave it). web/host.js places the picture there as
// anywhere: k x k device pixels a picture pixel at the largest whole k that
// fits. Where that k is 1 but the screen holds more (a 1366 x 768 laptop),
// the picture is shown larger at a scale between 1 and 2, kept sharp: drawn
// nearest-neighbour at twice its size, then smoothed down to the room, so
// every picture pixel is as wide as every other (no column doubled where its
// neighbour is not) and the text stays legible.

var TypesaberFullscreen = (function () {
  'use strict';

  const WIDTH = 640, HEIGHT = 432;
  let source = null, shown = null, doubled = null, pending = false;

  function active() {
    return !!(document.fullscreenElement || document.webkitFullscreenElement);
  }

  function draw() {
    pending = false;
    if (!shown || shown.hidden) return;
    const d = doubled.getContext('2d');
    d.imageSmoothingEnabled = false;
    d.drawImage(source, 0, 0, WIDTH * 2, HEIGHT * 2);
    const c = shown.getContext('2d', { alpha: false });
    c.imageSmoothingEnabled = true;
    c.imageSmoothingQuality = 'high';
    c.drawImage(doubled, 0, 0, shown.width, shown.height);
  }

  // The program drew on its canvas: shown again at the next frame.
  function drew() {
    if (!shown || shown.hidden || pending) return;
    pending = true;
    requestAnimationFrame(draw);
  }

  // The element that shows the picture at `w` x `h` device pixels, w between
  // 640 and 1280: the smoothed canvas, drawn now. `w` 0: none, the game's own
  // canvas shows.
  function scaled(w, h) {
    if (!w) {
      if (shown) shown.hidden = true;
      return null;
    }
    if (!shown) {
      shown = document.createElement('canvas');
      shown.id = 'sharp';
      shown.setAttribute('aria-hidden', 'true');
      source.after(shown);
      doubled = document.createElement('canvas');
      doubled.width = WIDTH * 2;
      doubled.height = HEIGHT * 2;
    }
    shown.hidden = false;
    if (shown.width !== w || shown.height !== h) { shown.width = w; shown.height = h; }
    draw();
    return shown;
  }

  // `screen` is the game's canvas; `changed` places the picture again.
  function start(screen, changed) {
    source = screen;
    const button = document.getElementById('fullscreen');
    const root = document.documentElement;
    const enter = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!button || !enter || document.fullscreenEnabled === false) return;  // no full screen here (a frame that may not)
    button.hidden = false;
    button.addEventListener('click', () => {
      button.blur();  // the keys are the game's
      Promise.resolve(enter.call(root)).catch((err) => console.warn('タイプセイバー: no full screen: ' + err));
    });
    const change = () => {
      document.body.dataset.fullscreen = active() ? '1' : '';
      changed();
    };
    document.addEventListener('fullscreenchange', change);
    document.addEventListener('webkitfullscreenchange', change);
  }

  return { start, active, scaled, drew };
})();
