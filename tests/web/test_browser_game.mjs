// The game in a browser (each engine), from the title screen into a game: the title
// screen is pixel for pixel the desktop's, "1" starts the countdown, the first
// UFO comes down above the lane of its letter, its letter explodes it and the
// panel counts one UFO fewer, a wrong letter (typed as through an input
// method) counts a miss. A screenshot of
// the page in the game is kept in --out.
//
//   node test_browser_game.mjs --site DIR --reference web_reference --out DIR [--engine chromium|firefox|webkit]
import fs from 'node:fs';
import path from 'node:path';
import {
  CYAN, LANE_X, RED, WHITE, YELLOW, canvasPixels, count, fail, findUfo, laneOf, launchBrowser, loadReference, log,
  mask, openGame, pageErrors, pageState, parseArgs, readGlyph, readNumber, runChecks, startServer, until,
} from './lib.mjs';

const args = parseArgs();
const { title: expectedTitle, glyphs } = loadReference(args.reference);

function differingPixels(a, b) {
  let n = 0, x0 = 640, y0 = 432, x1 = -1, y1 = -1;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
    const p = i / 4, x = p % 640, y = Math.floor(p / 640);
    ++n;
    x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
  }
  return { n, box: `x ${x0}-${x1}, y ${y0}-${y1}` };
}

const server = await startServer(args.site);
const browser = await launchBrowser(args.engine);
await runChecks(async () => {
  const page = await openGame(browser, server.url);

  // --- the title screen, exactly as the desktop draws it -----------------
  let diff = { n: -1 };
  try {
    await until('the title screen', 20, async () => {
      if ((await pageState(page)) !== 'running') return false;
      diff = differingPixels(await canvasPixels(page), expectedTitle);
      return diff.n === 0;
    });
    log('ok   the title screen equals the desktop\'s, pixel for pixel');
  } catch (err) {
    fail(`the title screen: ${diff.n} pixels differ from the desktop's (${diff.box}); state ${await pageState(page)}`);
    throw err;
  }
  const title = await page.title();
  if (title !== 'タイプセイバーＶｅｒ2002.1.5　by ミナモ舎') fail(`document.title is "${title}"`);

  // Keys the game reads keep their default action from the page; the
  // browser's own keys do not.
  const prevented = await page.evaluate(() => ['Space', 'Backspace', 'ArrowDown', 'F5'].map((code) => {
    const key = { Space: ' ', Backspace: 'Backspace', ArrowDown: 'ArrowDown', F5: 'F5' }[code];
    const e = new KeyboardEvent('keydown', { key, code, cancelable: true, bubbles: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  }));
  if (prevented.join() !== 'true,true,true,false') fail(`default actions prevented for Space, Backspace, ArrowDown, F5: ${prevented}`);
  else log('ok   Space, Backspace and the arrows neither scroll nor navigate; F5 stays the browser\'s');

  // --- "1": the get-ready countdown, 3, 2, 1 ------------------------------
  await page.keyboard.press('1');
  for (const digit of ['3', '2', '1']) {
    await until(`the countdown's ${digit}`, 5, async () => readGlyph(glyphs, await mask(page, 320, 180, 16, 18, RED)) === digit);
  }
  log('ok   "1" started the countdown: ３, ２, １');
  if ((await count(page, 176, 198, 240, 126, CYAN)) > 0) fail('the title\'s menu is still on the screen');

  // --- the first UFO, above its letter's lane ------------------------------
  const ufo = await until('the first UFO', 10, () => findUfo(page, glyphs));
  const lane = laneOf(ufo.letter);
  if (!'ASDFGHJKL'.includes(ufo.letter)) fail(`the UFO carries ${ufo.letter}, not a letter of the home row`);
  if (LANE_X[lane] !== ufo.x) fail(`the UFO with ${ufo.letter} flies at x ${ufo.x}, its lane ${lane} is at x ${LANE_X[lane]}`);
  else log(`ok   the first UFO carries ${ufo.letter} above lane ${lane} (x ${ufo.x}), row ${ufo.row}`);
  const body = await count(page, ufo.x - 8, ufo.row * 18 - 10, 33, 33, YELLOW);
  if (body < 50) fail(`no yellow UFO around the letter (${body} pixels)`);
  const ufos = await readNumber(page, glyphs, 8, 0, 2, YELLOW);
  if (ufos !== 30) fail(`the panel shows ${ufos} UFOs, want 30`);
  fs.mkdirSync(args.out, { recursive: true });
  const shot = path.join(args.out, !args.engine || args.engine === 'chromium' ? 'web-game.png' : `web-game-${args.engine}.png`);
  await page.screenshot({ path: shot });
  log(`screenshot: ${shot}`);

  // --- its letter: the beam, the explosion, one UFO fewer -------------------
  const beamX = LANE_X[lane] + 8;
  await page.evaluate((beamX, cx, cy) => {
    window.__probes.beam = { x: beamX, y: 120, w: 3, h: 200, rgb: [255, 0, 0], min: 540, best: 0, at: -1 };
    window.__probes.blast = { x: cx - 36, y: cy - 36, w: 73, h: 73, rgb: [255, 255, 255], min: 60, best: 0, at: -1 };
  }, beamX, ufo.x + 10, ufo.row * 18 + 22);
  await page.keyboard.press(ufo.letter.toLowerCase());
  await until('the panel to count one UFO fewer', 5, async () => (await readNumber(page, glyphs, 8, 0, 2, YELLOW)) === 29);
  const probes = await page.evaluate(() => window.__probes);
  if (probes.beam.at < 0) fail(`no beam from lane ${lane} (at most ${probes.beam.best} red pixels)`);
  if (probes.blast.at < 0) fail(`no explosion at the UFO (at most ${probes.blast.best} white pixels)`);
  if (probes.beam.at >= 0 && probes.blast.at >= 0) log('ok   its letter fired the beam, exploded the UFO, and the panel shows ２９');
  // The beam and the explosion each beep: short tones, one at a time.
  const tones = await page.evaluate(() => window.__tones);
  if (tones.length < 1 || tones.some((t) => t.hz !== 880)) fail(`tones of the shot: ${JSON.stringify(tones)}`);
  for (let i = 1; i < tones.length; ++i) {
    if (tones[i].t - tones[i - 1].t < 55) fail(`two tones ${tones[i].t - tones[i - 1].t} ms apart: one at a time`);
  }

  // --- a wrong letter: a miss ---------------------------------------------
  if ((await readNumber(page, glyphs, 76, 1, 1, YELLOW)) !== 0) fail('the panel shows a miss before any');
  const next = await until('the next UFO', 10, async () => {
    const u = await findUfo(page, glyphs);
    return u && u.row >= 4 ? u : null;
  });
  const wrong = 'ASDFGHJKL'.split('').find((l) => l !== next.letter && laneOf(l) !== laneOf(next.letter));
  // Typed as through a Japanese input method: the key event says only
  // "Process"; the game reads the key by its place, as with the method off.
  await page.evaluate((code) => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Process', code, isComposing: true, bubbles: true }));
  }, `Key${wrong}`);
  await until('the panel to count a miss', 5, async () => (await readNumber(page, glyphs, 76, 1, 1, YELLOW)) === 1);
  const after = await readNumber(page, glyphs, 8, 0, 2, YELLOW);
  if (after !== 29) fail(`a wrong letter changed the UFO count to ${after}`);
  else log(`ok   ${wrong}, typed through an input method, against ${next.letter} counted one miss and left the UFO flying`);

  // --- the sound device: suspended 1.5 s after the last tone ----------------
  // (Where the engine has no sound device its context never runs: nothing to suspend.)
  const quiet = await until('the AudioContext to be suspended', 10, () => page.evaluate(() => {
    const last = window.__tones.length ? window.__tones[window.__tones.length - 1].t : -1;
    const s = window.__suspends.filter((x) => x.t > last);
    if (s.length) return { last, suspended: s[0].t, state: s[0].state };
    const ran = window.__audioStates.includes('running');
    return !ran && performance.now() - last > 3000 ? { neverRan: true } : null;
  }));
  const quietFor = quiet.suspended - quiet.last;
  if (quiet.neverRan) log('--   the AudioContext never ran in this engine here (no sound device): its suspension is not checked');
  else if (quietFor < 1400 || quietFor > 2500) fail(`the AudioContext was suspended ${quietFor} ms after the last tone, want 1500`);
  else if (quiet.state !== 'running') fail(`the AudioContext was ${quiet.state} when suspended`);
  else log(`ok   the AudioContext was suspended ${Math.round(quietFor)} ms after the last tone`);
  // Never sooner than that after a tone.
  const early = await page.evaluate(() => window.__suspends.filter((s) =>
    window.__tones.some((t) => t.t <= s.t && s.t - t.t < 1400)).length);
  if (early) fail(`the AudioContext was suspended ${early} times less than 1.4 s after a tone`);

  if ((await count(page, 0, 0, 640, 432, WHITE)) === 0) fail('the canvas went blank');
  const errors = await pageErrors(page);
  if (errors.length) fail(`the page reported errors: ${errors.join('; ')}`);
}, async () => {
  await browser.close();
  server.stop();
});
