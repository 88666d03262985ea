// Figures of the browser build in headless Chromium (Debian's, through
// puppeteer-core): page load to the title screen fully drawn, the transferred
// size, the browser's CPU while the title screen waits, and key to the canvas
// showing the beam. Medians of the runs; each run starts its own Chromium
// with a fresh profile (a cold load) and serves the site on 127.0.0.1.
//
//   node bench/web_bench.mjs --site build-web/site --reference build/web/web_reference [--runs 3]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { LANE_X, findUfo, launchBrowser, loadReference, openGame, pageState, parseArgs, startServer, until }
  from '../tests/web/lib.mjs';

const args = parseArgs();
const runs = Number(args.runs || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const { glyphs } = loadReference(args.reference);

// The title is fully drawn at its last frame: afterwards it waits without drawing.
async function titleDrawnAt(page) {
  await until('the title screen', 30, async () => (await pageState(page)) === 'running');
  let last = -1, stableSince = Date.now();
  for (;;) {
    const t = await page.evaluate(() => (window.__frames.length ? window.__frames[window.__frames.length - 1].t : -1));
    if (t !== last) { last = t; stableSince = Date.now(); }
    if (Date.now() - stableSince > 1500) return last;
    await sleep(50);
  }
}

// CPU seconds of every Chromium process so far, by type, from Chromium's own
// process metrics; and the same processes' nanoseconds on a CPU from the
// kernel's schedstat (Chromium's figure moves in 10 ms ticks).
async function processCpu(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  const byType = {};
  let schedNanos = 0;
  for (const p of processInfo) {
    byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
    try {
      for (const task of fs.readdirSync(`/proc/${p.id}/task`)) {
        schedNanos += Number(fs.readFileSync(`/proc/${p.id}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
      }
    } catch (err) {
      // the process ended meanwhile
    }
  }
  return { byType, schedNanos };
}

// Percent of one core over `seconds`: Chromium's figure for all its
// processes, for the renderer alone, and the kernel's for all.
async function cpuOver(browser, seconds) {
  const a = await processCpu(browser);
  await sleep(seconds * 1000);
  const b = await processCpu(browser);
  let total = 0;
  for (const type of Object.keys(b.byType)) total += b.byType[type] - (a.byType[type] || 0);
  return {
    total: total / seconds * 100,
    renderer: ((b.byType.renderer || 0) - (a.byType.renderer || 0)) / seconds * 100,
    sched: (b.schedNanos - a.schedNanos) / 1e9 / seconds * 100,
  };
}

// Key to canvas: a game of mode 1; each UFO's letter pressed once it is seen,
// timed from the key event to the first frame that puts the beam's column on
// the canvas.
async function keyToBeam(page, shots) {
  await page.keyboard.press('1');
  // "ホームポジションに指を置いて！" in yellow until the countdown is over.
  const prompt = () => page.evaluate(() => {
    const d = document.getElementById('screen').getContext('2d').getImageData(216, 144, 240, 18).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 0) ++n;
    return n > 100;
  });
  await until('the countdown', 5, prompt);
  await until('the end of the countdown', 10, async () => !(await prompt()));
  const latencies = [];
  while (latencies.length < shots) {
    const ufo = await until('a UFO', 15, () => findUfo(page, glyphs));
    const letter = ufo.letter;
    const beamX = LANE_X[ufo.lane] + 8;
    await page.evaluate(() => {
      window.__keyAt = -1;
      window.addEventListener('keydown', (e) => { window.__keyAt = e.timeStamp; }, { once: true, capture: true });
    });
    await page.keyboard.press(letter.toLowerCase());
    const latency = await until('the beam', 5, () => page.evaluate((beamX) => {
      const k = window.__keyAt;
      if (k < 0) return null;
      const f = window.__frames.find((f) => f.t >= k && f.x <= beamX && f.x + f.w > beamX && f.y <= 300 && f.y + f.h > 300);
      return f ? f.t - k : null;
    }, beamX));
    latencies.push(latency);
    await sleep(400);  // the explosion and the next UFO's first step
  }
  return latencies;
}

const site = args.site;
const sizes = {};
for (const f of ['index.html', 'typesaber.js', 'typesaber.wasm']) {
  const bytes = fs.readFileSync(path.join(site, f));
  sizes[f] = { raw: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
}

const server = await startServer(site);
const loads = [], idle = [], blank = [], beams = [];
try {
  for (let run = 0; run < runs; ++run) {
    const browser = await launchBrowser();
    try {
      const page = await openGame(browser, server.url);
      loads.push(await titleDrawnAt(page));
      idle.push(await cpuOver(browser, 10));
      beams.push(...await keyToBeam(page, 10));
      // The same browser with an empty page, for comparison.
      await page.goto('about:blank');
      await sleep(1000);
      blank.push(await cpuOver(browser, 10));
    } finally {
      await browser.close();
    }
  }
} finally {
  server.stop();
}

const f1 = (x) => x.toFixed(1), f2 = (x) => x.toFixed(2);
console.log(`runs: ${runs}; Chromium ${fs.existsSync('/usr/bin/chromium') ? 'from /usr/bin/chromium' : ''}`);
console.log('| figure | goal | median | runs |');
console.log('|---|---|---|---|');
console.log(`| page load (local server) -> title screen fully drawn | <= 1000 ms | ${f1(median(loads))} ms | ${loads.map(f1).join(' ')} |`);
const gz = sizes['typesaber.wasm'].gzip + sizes['typesaber.js'].gzip;
console.log(`| transferred size, .wasm + .js gzip -9 | <= 1.5 MB | ${(gz / 1e6).toFixed(3)} MB (${gz} bytes) | wasm ${sizes['typesaber.wasm'].raw} -> ${sizes['typesaber.wasm'].gzip}, js ${sizes['typesaber.js'].raw} -> ${sizes['typesaber.js'].gzip}, html ${sizes['index.html'].raw} -> ${sizes['index.html'].gzip} |`);
const pick = (xs, k) => xs.map((x) => x[k]);
console.log(`| browser CPU, title screen idle 10 s, all processes (Chromium's metrics) | <= 1 % of a core | ${f2(median(pick(idle, 'total')))} % | ${pick(idle, 'total').map(f2).join(' ')}; renderer alone ${pick(idle, 'renderer').map(f2).join(' ')}; schedstat ${pick(idle, 'sched').map(f2).join(' ')} |`);
console.log(`| the same browser on about:blank, 10 s, for comparison | - | ${f2(median(pick(blank, 'total')))} % | ${pick(blank, 'total').map(f2).join(' ')}; schedstat ${pick(blank, 'sched').map(f2).join(' ')} |`);
console.log(`| key event -> canvas updated with the beam | <= 16.7 ms | ${f2(median(beams))} ms | ${beams.length} keys, max ${f2(Math.max(...beams))} ms |`);
