// What the page says and offers around the canvas:
// - JavaScript off: the <noscript> text shows, readable, and nothing says it
//   is loading (Chromium and Firefox);
// - a touch screen with no key pressed yet: 「このゲームにはキーボードが必要です」
//   beside the title, until the first key (Chromium's touch emulation;
//   Firefox with (pointer: coarse) reported to the page);
// - the page without focus (in a portal's frame, another field focused):
//   「ここをクリックしてから遊んでください」 outside the canvas; a click on the game gives
//   it the keys (Chromium and Firefox);
// - full screen on a 1366 x 768 screen, from the page's button: the picture
//   as large as the room holds, sharp: every picture pixel spread alike
//   (nearest-neighbour to twice the size, then smoothed down), no pixel
//   doubled in one column and not the next; back out of full screen the page
//   is as before (all three; WebKitGTK's MiniBrowser, on an Xvfb screen of
//   that size, makes its full-screen window 1366 x 806);
// - what an install and a search engine read: the manifest's landscape
//   orientation, its maskable icon (opaque to the corners) and a wide
//   screenshot of the declared size, a meta description, a main landmark
//   holding the canvas, the canvas named (all three).
// WebKitGTK's WebDriver turns no JavaScript off, emulates no touch and has
// no frames here: those are left out there.
//
//   node test_browser_notices.mjs --site DIR [--engine chromium|firefox|webkit]
import { CYAN, canvasPixels, count, fail, launchBrowser, log, openGame, pageState, parseArgs, runChecks, startServer,
  until } from './lib.mjs';
import { decodePng } from './png.mjs';

const args = parseArgs();
const engine = args.engine || 'chromium';
const NEEDS_KEYBOARD = 'このゲームにはキーボードが必要です', CLICK_HERE = 'ここをクリックしてから遊んでください';
const server = await startServer(args.site);
const titleShown = async (page) =>
  (await pageState(page)) === 'running' && (await count(page, 176, 306, 200, 18, CYAN)) > 150;
const notice = (frame) => frame.evaluate(() => {
  const n = document.getElementById('notice');
  return n && !n.hidden ? n.textContent : '';
});

// The picture 640 x 432 nearest-neighbour to twice its size, then each
// device pixel the average of the area it covers: the ideal of the sharp scale.
function ideal(rgba, w, h) {
  const out = new Float64Array(w * h * 3);
  const sx = 1280 / w, sy = 864 / h;
  const weights = (i, s) => {  // the 2x pixels under device pixel i, with their shares
    const a = i * s, b = (i + 1) * s, list = [];
    for (let p = Math.floor(a); p < Math.ceil(b - 1e-9); ++p) list.push([p >> 1, (Math.min(b, p + 1) - Math.max(a, p)) / s]);
    return list;
  };
  const cols = Array.from({ length: w }, (_, i) => weights(i, sx));
  for (let y = 0; y < h; ++y) {
    const rows = weights(y, sy);
    for (let x = 0; x < w; ++x) {
      for (const [py, wy] of rows) {
        for (const [px, wx] of cols[x]) {
          const s = (py * 640 + px) * 4, o = (y * w + x) * 3;
          for (let c = 0; c < 3; ++c) out[o + c] += rgba[s + c] * wx * wy;
        }
      }
    }
  }
  return out;
}

async function fullScreen(browser) {
  const page = await openGame(browser, server.url);
  await page.setViewport({ width: 1366, height: 768 });
  await until('the title screen', 20, () => titleShown(page));
  // Placed for the window first (a window as large as the screen allows,
  // in WebKitGTK a little less): the place to come back to.
  const placed = () => page.evaluate(() => {
    const c = document.getElementById('screen'), d = window.devicePixelRatio;
    const centred = Math.abs(c.getBoundingClientRect().left * d -
                             Math.floor((Math.floor(document.documentElement.clientWidth * d) - 640) / 2)) < 0.5;
    return centred ? [document.body.dataset.scale, c.style.transform] : null;
  });
  let before = null;
  await until('the canvas placed for the window', 5, async () => {
    const a = await placed();
    await new Promise((r) => setTimeout(r, 200));
    const b = await placed();
    before = a && b && a[1] === b[1] ? b : null;
    return before;
  });
  await page.click('#fullscreen');
  const entered = await until('full screen', 5, () => page.evaluate(() => !!document.fullscreenElement))
    .catch(() => false);
  if (!entered) {
    log(`--   ${engine} does not go full screen here: left out`);
    return;
  }
  const at = await until('the larger picture', 5, () => page.evaluate(() => {
    const s = document.getElementById('sharp');
    if (!s || s.hidden) return null;
    const r = s.getBoundingClientRect(), d = window.devicePixelRatio;
    return { left: r.left * d, top: r.top * d, width: r.width * d, height: r.height * d, w: s.width, h: s.height,
             roomW: innerWidth * d, roomH: innerHeight * d, scale: document.body.dataset.scale };
  }));
  const scale = Math.min(at.roomW / 640, at.roomH / 432);
  const w = Math.floor(640 * scale), h = Math.floor(432 * scale);
  if (at.w !== w || at.h !== h || Math.abs(at.width - w) > 0.01 || Math.abs(at.height - h) > 0.01) {
    fail(`full screen: the picture is ${at.width} x ${at.height} (canvas ${at.w} x ${at.h}), want ${w} x ${h}`);
    return;
  }
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const picture = await canvasPixels(page);
  const shot = decodePng(await page.screenshot());
  const want = ideal(picture, w, h);
  const left = Math.round(at.left), top = Math.round(at.top);
  let sum = 0, far = 0, blended = 0;
  const palette = new Set();
  for (let i = 0; i < picture.length; i += 4) palette.add((picture[i] << 16) | (picture[i + 1] << 8) | picture[i + 2]);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const s = ((top + y) * shot.width + left + x) * 4, o = (y * w + x) * 3;
      let worst = 0;
      for (let c = 0; c < 3; ++c) worst = Math.max(worst, Math.abs(shot.rgba[s + c] - want[o + c]));
      sum += worst;
      if (worst > 64) ++far;
      if (!palette.has((shot.rgba[s] << 16) | (shot.rgba[s + 1] << 8) | shot.rgba[s + 2])) ++blended;
    }
  }
  const mean = sum / (w * h);
  log(`--   full screen ${at.roomW} x ${at.roomH}: ${w} x ${h} at (${left}, ${top}); against the ideal: mean ` +
      `${mean.toFixed(2)}, ${far} pixels off by more than 64; ${blended} pixels blended`);
  // Nearest-neighbour straight to the room keeps every colour of the
  // picture (blended 0) and doubles every other column or so (far ~ 10 %).
  if (blended === 0) fail('full screen: no pixel blended: nearest-neighbour at a non-whole scale');
  else if (mean > 6 || far > w * h * 0.002) fail(`full screen: not the sharp scale (mean ${mean.toFixed(2)}, ${far} far off)`);
  else log(`ok   full screen on a 1366 x 768 screen (a room of ${at.roomW} x ${at.roomH}): ${w} x ${h}, sharp, every picture pixel spread alike`);
  await page.evaluate(() => document.exitFullscreen());
  const after = await until('the page as before', 5, async () => {
    const a = await page.evaluate(() => [document.body.dataset.scale, document.getElementById('screen').style.transform,
                                         document.getElementById('screen').style.visibility,
                                         !document.getElementById('sharp') || document.getElementById('sharp').hidden]);
    return a[0] === before[0] && a[1] === before[1] && a[2] === '' && a[3] ? a : null;
  }).catch(() => null);
  if (!after) {
    fail(`out of full screen the page is not as before (${JSON.stringify(before)}): ${JSON.stringify(await page.evaluate(() => [document.body.dataset.scale, document.getElementById('screen').style.transform, document.getElementById('screen').style.visibility, !!document.fullscreenElement]))}`);
  }
  else log(`ok   out of full screen: scale ${after[0]}, as before`);
  await page.close();
}

async function polish(browser) {
  const plain = await openGame(browser, server.url);
  const points = await plain.evaluate(async () => {
    const manifest = await (await fetch('manifest.webmanifest')).json();
    const maskable = (manifest.icons || []).find((i) => i.purpose === 'maskable');
    let corner = -1, size = '';
    if (maskable) {
      const img = new Image();
      img.src = maskable.src;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      corner = g.getImageData(0, 0, 1, 1).data[3];
      size = `${img.width}x${img.height}`;
    }
    const shot = (manifest.screenshots || [])[0];
    let shotSize = '';
    if (shot) {
      const img = new Image();
      img.src = shot.src;
      await img.decode();
      shotSize = `${img.width}x${img.height}`;
    }
    const meta = document.querySelector('meta[name="description"]');
    const main = document.querySelector('main');
    return { orientation: manifest.orientation, maskable: maskable && maskable.sizes, size, corner,
             screenshot: shot && shot.sizes === shotSize && shot.form_factor === 'wide' ? shotSize : JSON.stringify(shot),
             description: meta ? meta.content : '', landmark: !!main && main.contains(document.getElementById('screen')),
             label: document.getElementById('screen').getAttribute('aria-label') || '' };
  });
  if (points.orientation !== 'landscape') fail(`the manifest's orientation: ${points.orientation}`);
  if (!points.maskable || points.size !== points.maskable || points.corner !== 255) fail(`the maskable icon: ${JSON.stringify(points)}`);
  if (!/^\d+x\d+$/.test(points.screenshot || '')) fail(`the manifest's screenshot: ${points.screenshot}`);
  if (points.description.length < 20) fail(`the meta description: "${points.description}"`);
  if (!points.landmark) fail('no main landmark holds the canvas');
  if (!points.label.includes('タイプセイバー')) fail(`the canvas's label: "${points.label}"`);
  if (!process.exitCode) log(`ok   manifest landscape, maskable icon ${points.size} opaque, screenshot ${points.screenshot}, description, main, label "${points.label}"`);
  await plain.keyboard.press('Escape');
  await until('that game\'s end', 10, async () => (await pageState(plain)) === 'ended');
  await plain.close();
}

await runChecks(async () => {
  if (engine === 'webkit') {
    // Its WebDriver turns no JavaScript off, emulates no touch and has no
    // frames here: the page's points and full screen, on a 1366 x 768 screen.
    log('--   WebKitGTK: JavaScript off, the touch screen and the frame left out (its WebDriver has none of them)');
    // Each in a browser of its own: a tab opened later is not drawn (nor told of a resize) there.
    for (const run of [polish, fullScreen]) {
      const browser = await launchBrowser(engine, { screen: [1366, 768] });
      try {
        await run(browser);
      } finally {
        await browser.close();
      }
    }
  } else {
    // --- JavaScript off ----------------------------------------------------
    {
      const off = await launchBrowser(engine, { firefoxPrefs: { 'javascript.enabled': false } });
      try {
        const page = await off.newPage();
        if (engine === 'chromium') await page.setJavaScriptEnabled(false);
        await page.goto(server.url, { waitUntil: 'load' });
        const seen = await page.evaluate(() => {
          const p = document.querySelector('noscript p') || null;
          const text = document.body.innerText;
          if (!p) return { text };
          const r = p.getBoundingClientRect();
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return { text, visible: r.width > 0 && r.height > 0 && r.bottom <= innerHeight && p.contains(top),
                   color: getComputedStyle(p).color, size: parseFloat(getComputedStyle(p).fontSize) };
        });
        if (!seen.visible) fail(`JavaScript off: the noscript text is not seen (${JSON.stringify(seen)})`);
        else if (/読み込み中/.test(seen.text)) fail(`JavaScript off: the page still says it is loading: ${seen.text}`);
        else log(`ok   JavaScript off: "${seen.text.replace(/\n/g, ' ')}" shows (${seen.color}, ${seen.size} px), nothing loading`);
      } finally {
        await off.close();
      }
    }

    const browser = await launchBrowser(engine);
    try {
      await polish(browser);


      // --- a touch screen -------------------------------------------------
      const touch = await browser.newPage();
      if (engine === 'chromium') {
        const cdp = await touch.createCDPSession();
        await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
      } else {
        await touch.evaluateOnNewDocument(() => {
          const own = window.matchMedia.bind(window);
          window.matchMedia = (q) => (q === '(pointer: coarse)'
            ? { matches: true, media: q, addEventListener() {}, removeEventListener() {} } : own(q));
        });
      }
      await openGame({ engine, newPage: async () => touch }, server.url);
      await until('the title screen', 20, () => titleShown(touch));
      const coarse = await touch.evaluate(() => matchMedia('(pointer: coarse)').matches);
      const said = await notice(touch);
      if (!coarse) fail('the touch screen is not (pointer: coarse): the test proves nothing');
      else if (!said.includes(NEEDS_KEYBOARD)) fail(`a touch screen's title says "${said}"`);
      else log(`ok   a touch screen's title: ${said}`);
      await touch.keyboard.press('Shift');
      const gone = await until('the touch notice to go at the first key', 5, async () => !(await notice(touch)).includes(NEEDS_KEYBOARD))
        .catch(() => false);
      if (!gone || !(await titleShown(touch))) fail('after a key the touch notice stays, or the title went');
      else log('ok   the first key takes the touch notice away; the title stays');
      await touch.keyboard.press('Escape');  // the game ends, and with it its lock
      await until('the touch game\'s end', 10, async () => (await pageState(touch)) === 'ended');
      await touch.close();

      // --- the page without focus, in a portal's frame ---------------------------
      const portalBrowser = await launchBrowser(engine);
      const portal = await portalBrowser.newPage();
      await portal.setViewport({ width: 1000, height: 760 });
      await portal.goto(`${server.url}no-such-page`).catch(() => {});
      await portal.evaluate((url) => {
        document.body.innerHTML = `<input id="field"><iframe id="game" src="${url}" width="900" height="620"></iframe>`;
      }, server.url);
      const frame = await until('the game\'s frame', 10, () => portal.frames().find((f) => f.url().startsWith(server.url) && f !== portal.mainFrame()));
      await until('the frame\'s title screen', 20, async () => (await frame.evaluate(() => document.body.dataset.state).catch(() => '')) === 'running').catch(async (e) => { throw new Error(e.message + ': ' + await frame.evaluate(() => navigator.locks.query().then((q) => JSON.stringify(q))).catch((x) => x.message)); });
      await portal.focus('#field');
      const hint = await until('the focus hint', 5, async () => (await notice(frame)).includes(CLICK_HERE)).catch(() => false);
      const outside = await frame.evaluate(() => {
        const n = document.getElementById('notice').getBoundingClientRect();
        const c = document.getElementById('screen').getBoundingClientRect();
        return n.height > 0 && (n.top >= c.bottom - 0.5 || n.bottom <= c.top + 0.5);
      });
      if (!hint || !outside) fail(`without focus the frame shows "${await notice(frame)}" (outside the canvas: ${outside})`);
      else log(`ok   without focus: "${CLICK_HERE}", outside the canvas`);
      await portal.click('#game');
      const back = await until('the hint to go at a click', 5, async () => !(await notice(frame)).includes(CLICK_HERE)).catch(() => false);
      await portal.keyboard.press('Escape');
      const ended = await until('the game to end by the key', 5, async () => (await frame.evaluate(() => document.body.dataset.state)) === 'ended')
        .catch(() => false);
      if (!back || !ended) fail(`after a click: hint gone ${back}, the key reached the game ${ended}`);
      else log('ok   a click on the game takes the hint away and gives it the keys');
      await portalBrowser.close();

      // --- full screen on a small laptop ----------------------------------
      await fullScreen(browser);
    } finally {
      await browser.close();
    }
  }
}, async () => {
  server.stop();
});
