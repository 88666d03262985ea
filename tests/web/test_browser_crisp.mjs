// The title screen at device pixel ratios 1, 1.25, 1.5, 2 and 3 and at
// several window sizes: where a whole k >= 1 device pixels per picture pixel
// fits, the canvas is 640k x 432k device pixels on whole device pixels, and
// each of its pixels shows on the screen as a k x k block of exactly its
// colour, no blended pixel anywhere; where none fits, the whole canvas shows
// within the window, scaled down. A DPR change at the same window size
// (another monitor, the browser's zoom) is followed too.
//
// WebDriver classic sets no DPR: WebKitGTK runs the cases of DPR 1, then in
// browsers on desktops of scale 2 and 3 those of DPR 2 and 3. GTK's X11
// desktop has whole scales only, so WebKitGTK never sees 1.25 or 1.5.
//
//   node test_browser_crisp.mjs --site DIR [--engine chromium|firefox|webkit]
import { CYAN, canvasPixels, count, fail, launchBrowser, log, openGame, pageState, parseArgs, runChecks, startServer,
  until } from './lib.mjs';
import { decodePng } from './png.mjs';

const args = parseArgs();
const engine = args.engine || 'chromium';

// Window sizes in CSS pixels, each at the ratios in turn (the same size, the
// ratio alone changing, as on a move to another monitor).
const CASES = [
  { size: [1280, 800], ratios: [1, 1.25, 1.5, 2, 3] },
  { size: [683, 384], ratios: [1, 1.25, 1.5, 2, 3] },
  { size: [2560, 1440], ratios: [1.5] },
  { size: [900, 700], ratios: [1, 2] },
  { size: [320, 240], ratios: [1, 3] },
];

// Where the canvas is, in device pixels, and how much room the page has.
function layout(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    const d = window.devicePixelRatio;
    const root = document.documentElement;
    return { ratio: d, left: r.left * d, top: r.top * d, width: r.width * d, height: r.height * d,
             roomW: Math.floor(root.clientWidth * d), roomH: Math.floor(root.clientHeight * d),
             clientW: root.clientWidth, clientH: root.clientHeight, resizes: window.__resizes };
  });
}

// Whole device pixels, to the engines' own layout unit (1/64 CSS pixel),
// which they round away when they paint.
const whole = (v, ratio) => Math.abs(v - Math.round(v)) <= ratio / 64 + 1e-9;

// The screenshot against the canvas: the first differing block, or ''.
function compareBlocks(shot, canvas, at, k) {
  for (let y = 0; y < 432; ++y) {
    for (let x = 0; x < 640; ++x) {
      const c = (y * 640 + x) * 4;
      for (let dy = 0; dy < k; ++dy) {
        for (let dx = 0; dx < k; ++dx) {
          const s = ((at.top + y * k + dy) * shot.width + at.left + x * k + dx) * 4;
          if (shot.rgba[s] !== canvas[c] || shot.rgba[s + 1] !== canvas[c + 1] || shot.rgba[s + 2] !== canvas[c + 2]) {
            return `picture pixel (${x}, ${y}) is (${canvas.slice(c, c + 3).join(',')}) but device pixel ` +
                   `(${at.left + x * k + dx}, ${at.top + y * k + dy}) shows (${shot.rgba.slice(s, s + 3).join(',')})`;
          }
        }
      }
    }
  }
  return '';
}

async function checkCrisp(page, name, at) {
  const k = Math.floor(Math.min(at.roomW / 640, at.roomH / 432));
  if (![at.left, at.top, at.width, at.height].every((v) => whole(v, at.ratio))) {
    fail(`${name}: the canvas lies at (${at.left}, ${at.top}), ${at.width} x ${at.height} device pixels: not whole`);
    return;
  }
  const place = { left: Math.round(at.left), top: Math.round(at.top) };
  if (Math.round(at.width) !== 640 * k || Math.round(at.height) !== 432 * k) {
    fail(`${name}: the canvas is ${at.width} x ${at.height} device pixels, want ${640 * k} x ${432 * k} (k ${k})`);
    return;
  }
  // The title screen is still; a frame that changed under the screenshot is taken again.
  for (let attempt = 0; attempt < 3; ++attempt) {
    // The new place painted before the screenshot.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const before = await canvasPixels(page);
    const shot = decodePng(await page.screenshot());
    const after = await canvasPixels(page);
    if (!before.equals(after)) continue;
    const scale = shot.width / at.clientW;
    if (Math.abs(scale - at.ratio) > 0.01) {
      fail(`${name}: the screenshot is ${shot.width} px wide for ${at.clientW} CSS px at DPR ${at.ratio}`);
      return;
    }
    const wrong = compareBlocks(shot, before, place, k);
    if (wrong) fail(`${name}: ${wrong}`);
    else log(`ok   ${name}: k ${k}, ${640 * k} x ${432 * k} at (${place.left}, ${place.top}), every block exact`);
    return;
  }
  fail(`${name}: the title screen kept changing under the screenshots`);
}

function checkScaledDown(name, at) {
  const inside = at.left >= 0 && at.top >= 0 && at.left + at.width <= at.roomW + 0.5 &&
                 at.top + at.height <= at.roomH + 0.5;
  const fits = Math.abs(at.width / at.height - 640 / 432) < 0.02 &&
               (at.width >= at.roomW - 2 || at.height >= at.roomH - 2);
  if (!inside || !fits) {
    fail(`${name}: the scaled-down canvas is ${at.width} x ${at.height} at (${at.left}, ${at.top}) ` +
         `in ${at.roomW} x ${at.roomH} device pixels`);
  } else {
    log(`ok   ${name}: less than one device pixel a picture pixel: all of it shown, ` +
        `${Math.round(at.width)} x ${Math.round(at.height)}`);
  }
}

// Each case of CASES at the ratios `take` allows, in one page.
async function runCases(page, take) {
  await until('the title screen', 20, async () =>
    (await pageState(page)) === 'running' && (await count(page, 176, 306, 200, 18, CYAN)) > 150);
  await page.evaluate(() => {
    window.__resizes = 0;
    window.addEventListener('resize', () => ++window.__resizes);
  });
  let followedWithoutResize = 0;
  for (const { size: [width, height], ratios } of CASES) {
    for (const ratio of ratios.filter(take)) {
      const name = `${width} x ${height} at DPR ${ratio}`;
      const resizesBefore = (await layout(page)).resizes;
      // Chromium's emulated DPR fires neither a resize nor a media query's
      // change when the size stays (a real monitor's DPR does): there the
      // size moves with it.
      if (engine === 'chromium') await page.setViewport({ width: width + 1, height, deviceScaleFactor: ratio });
      await page.setViewport({ width, height, deviceScaleFactor: ratio });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      if (engine === 'webkit' && (await page.evaluate(() => window.innerWidth)) !== width) {
        log(`--   ${name}: MiniBrowser's window does not get this small; left out`);
        continue;
      }
      // Settled: the page's own DPR, and the canvas placed for it.
      const at = await until(`${name} to be laid out`, 5, async () => {
        const a = await layout(page);
        if (a.ratio !== ratio || a.clientW !== width) return null;
        const k = Math.floor(Math.min(a.roomW / 640, a.roomH / 432));
        const ready = k >= 1 ? Math.round(a.width) === 640 * k : a.width < 640 && a.width > 0;
        // Placed for this size: in the middle across.
        const centred = Math.abs(a.left - (a.roomW - a.width) / 2) <= 1;
        return ready && centred ? a : null;
      }).catch((err) => { fail(err.message); return null; });
      if (!at) continue;
      if (at.resizes === resizesBefore) ++followedWithoutResize;
      if (Math.floor(Math.min(at.roomW / 640, at.roomH / 432)) >= 1) await checkCrisp(page, name, at);
      else checkScaledDown(name, at);
    }
  }
  return followedWithoutResize;
}

const server = await startServer(args.site);
await runChecks(async () => {
  const browser = await launchBrowser(engine);
  let followedWithoutResize = 0;
  try {
    const page = await openGame(browser, server.url);
    followedWithoutResize = await runCases(page, (r) => engine !== 'webkit' || r === 1);
  } finally {
    await browser.close();
  }
  if (engine === 'webkit') {
    for (const scale of [2, 3]) {
      const scaled = await launchBrowser(engine, { scale });
      try {
        await runCases(await openGame(scaled, server.url), (r) => r === scale);
      } finally {
        await scaled.close();
      }
    }
  }
  if (engine === 'firefox' && followedWithoutResize < 4) {
    fail(`only ${followedWithoutResize} DPR changes came without a resize: the media query's path is untested`);
  }
  if (followedWithoutResize) log(`ok   ${followedWithoutResize} DPR changes were followed with no resize event`);
}, async () => {
  server.stop();
});
