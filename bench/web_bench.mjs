// Figures of the browser build in headless Chromium (Debian's, through
// puppeteer-core): page load to the title screen fully drawn, the transferred
// size, the browser's CPU while the title screen waits, and key to the canvas
// showing the beam. Medians of the runs; each run starts its own Chromium
// with a fresh profile (a cold load) and serves the site on 127.0.0.1.
//
// Then, in one browser, 10 s of a game with no keys beside the limit of the
// same screen work: bench/web_reference.html, putting the changed rectangles
// of frames the game drew (recorded first) at the game's times, each frame's
// in one task; and about:blank. CPU and wake-ups (context switches) of all
// the browser's processes, from the kernel; the CPU also net of about:blank. And the first load over a slow school link
// (1.6 Mbit/s, 150 ms round trip, Chromium's throttling), with brotli, gzip
// and no compression. And what a first visit costs the server until the
// offline worker holds the game: the page's requests and the worker's.
//
//   node bench/web_bench.mjs --site build-web/site --reference build/web/web_reference [--runs 3]
import fs from 'node:fs';
import http from 'node:http';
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

// Nanoseconds on a CPU and context switches of every thread of the
// browser's processes, by process/thread.
async function usage(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  const tasks = new Map();
  for (const p of processInfo) {
    try {
      for (const task of fs.readdirSync(`/proc/${p.id}/task`)) {
        const nanos = Number(fs.readFileSync(`/proc/${p.id}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
        const status = fs.readFileSync(`/proc/${p.id}/task/${task}/status`, 'utf8');
        let switches = 0;
        for (const m of status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)) switches += Number(m[1]);
        tasks.set(`${p.id}/${task}`, { nanos, switches });
      }
    } catch (err) {
      // the process or thread ended meanwhile
    }
  }
  return tasks;
}

// Percent of one core and wake-ups a second over `seconds`: the threads
// alive at the end, from zero for those started meanwhile (a thread that
// ended meanwhile is lost; a page's renderer that went away is no part).
async function usageOver(browser, seconds) {
  const a = await usage(browser);
  await sleep(seconds * 1000);
  const b = await usage(browser);
  let nanos = 0, switches = 0;
  for (const [key, t] of b) {
    const before = a.get(key) || { nanos: 0, switches: 0 };
    nanos += t.nanos - before.nanos;
    switches += t.switches - before.switches;
  }
  return { cpu: nanos / 1e9 / seconds * 100, wakeups: switches / seconds };
}

// A game of mode 1 past its countdown, no key after the "1".
async function startIdleGame(page) {
  await until('the title screen', 30, async () => (await pageState(page)) === 'running');
  await sleep(1000);
  await page.keyboard.press('1');
  await sleep(4500);
}

// The frames the game puts in `seconds`: each the changed rectangles one task
// put, at the time the task put its first.
async function recordFrames(page, seconds) {
  await page.evaluate(() => {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    const t0 = performance.now();
    window.__capture = [];
    let open = null;  // the frame of the task now running
    CanvasRenderingContext2D.prototype.putImageData = function (...a) {
      const t = performance.now() - t0;
      put.apply(this, a);
      if (!open) {
        open = { t, rects: [] };
        window.__capture.push(open);
        queueMicrotask(() => { open = null; });  // runs once the task's script is done
      }
      const [x, y, w, h] = a.length >= 7 ? a.slice(3, 7) : [0, 0, this.canvas.width, this.canvas.height];
      const d = this.getImageData(x, y, w, h).data;
      let s = '';
      for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
      open.rects.push({ x, y, w, h, rgba: btoa(s) });
    };
  });
  await sleep(seconds * 1000);
  return page.evaluate(() => window.__capture);
}

async function gameAgainstReference(url, seconds) {
  const browser = await launchBrowser();
  try {
    const recording = await openGame(browser, url);
    await startIdleGame(recording);
    const frames = await recordFrames(recording, seconds);
    await recording.close();

    const page = await openGame(browser, url);
    await startIdleGame(page);
    const game = await usageOver(browser, seconds);
    // The same game's next seconds: V8 compiles the module's hot functions
    // again, optimised, once they are hot, in the first seconds of play.
    const settled = await usageOver(browser, seconds);
    const presented = await page.evaluate(() => window.__frames.length);

    await page.goto('about:blank');
    await page.setContent(fs.readFileSync(new URL('./web_reference.html', import.meta.url), 'utf8'));
    await sleep(1000);
    await page.evaluate((frames) => window.replay(frames), frames);
    const reference = await usageOver(browser, seconds);

    await page.goto('about:blank');
    await sleep(1000);
    const blank = await usageOver(browser, seconds);
    const rects = frames.reduce((n, f) => n + f.rects.length, 0);
    return { frames: frames.length, rects, presented, game, settled, reference, blank };
  } finally {
    await browser.close();
  }
}

// The first visit over a slow link: bytes on the wire and the title fully drawn.
async function slowLink(url, acceptEncoding) {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 });
    if (acceptEncoding) await cdp.send('Network.setExtraHTTPHeaders', { headers: { 'Accept-Encoding': acceptEncoding } });
    let bytes = 0;
    cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
    const opened = await openGame({ engine: 'chromium', newPage: async () => page }, url);
    const title = await titleDrawnAt(opened);
    return { title, bytes };
  } finally {
    await browser.close();
  }
}

// A first visit until the offline worker is active: every request and body
// byte the server sent, counted by a proxy in front of it (the page's own
// figures leave out the worker's fetches).
async function firstVisitHeld(url) {
  const upstream = new URL(url);
  let requests = 0, bytes = 0;
  const proxy = http.createServer((req, res) => {
    ++requests;
    const forward = http.request({ host: upstream.hostname, port: upstream.port, path: req.url, method: req.method,
                                   headers: req.headers }, (r) => {
      res.writeHead(r.statusCode, r.headers);
      r.on('data', (c) => { bytes += c.length; });
      r.pipe(res);
    });
    req.pipe(forward);
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  const browser = await launchBrowser();
  try {
    const page = await openGame(browser, `http://127.0.0.1:${proxy.address().port}/`);
    await titleDrawnAt(page);
    await until('the offline worker', 30, () => page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return !!(reg && reg.active && reg.active.state === 'activated');
    }));
    await sleep(500);
    return { requests, bytes };
  } finally {
    await browser.close();
    proxy.close();
  }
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
  var contrast = [];
  for (let run = 0; run < runs; ++run) contrast.push(await gameAgainstReference(server.url, 10));
  var links = {};
  for (const [name, encoding] of [['brotli', ''], ['gzip', 'gzip'], ['none', 'identity']]) {
    links[name] = [];
    for (let run = 0; run < runs; ++run) links[name].push(await slowLink(server.url, encoding));
  }
  var held = [];
  for (let run = 0; run < runs; ++run) held.push(await firstVisitHeld(server.url));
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

const m = (k, f) => median(contrast.map((c) => c[k][f]));
// Net of the browser's own cost: (game - about:blank) / (reference - about:blank),
// of the medians, and of each run beside it.
const net = (k) => f2((m(k, 'cpu') - m('blank', 'cpu')) / (m('reference', 'cpu') - m('blank', 'cpu')));
const netRuns = (k) => contrast.map((c) => f2((c[k].cpu - c.blank.cpu) / (c.reference.cpu - c.blank.cpu))).join(' ');
console.log(`| a game, no keys, 10 s: all processes' CPU | <= 1.3x the reference | ${f2(m('game', 'cpu'))} % ` +
            `(${f2(m('game', 'cpu') / m('reference', 'cpu'))}x) | ${contrast.map((c) => f2(c.game.cpu)).join(' ')} |`);
console.log(`| the same, net of about:blank: (game - blank) / (reference - blank) | <= 1.2x | ${net('game')}x | ${netRuns('game')} |`);
console.log(`| the same game's next 10 s (V8's optimising compile of the hot functions done) | - | ${f2(m('settled', 'cpu'))} % ` +
            `(${f2(m('settled', 'cpu') / m('reference', 'cpu'))}x) | ${contrast.map((c) => f2(c.settled.cpu)).join(' ')} |`);
console.log(`| the same, net of about:blank | <= 1.1x | ${net('settled')}x | ${netRuns('settled')} |`);
console.log(`| the reference page (the game's ${median(contrast.map((c) => c.frames))} frames, ` +
            `${median(contrast.map((c) => c.rects))} rectangles, in 10 s put alone, a frame a task) | - | ` +
            `${f2(m('reference', 'cpu'))} % | ${contrast.map((c) => f2(c.reference.cpu)).join(' ')} |`);
console.log(`| about:blank in the same browser | - | ${f2(m('blank', 'cpu'))} % | ${contrast.map((c) => f2(c.blank.cpu)).join(' ')} |`);
console.log(`| a game, no keys: wake-ups (context switches) a second | <= 1.5x the reference | ${f1(m('game', 'wakeups'))} ` +
            `(${f2(m('game', 'wakeups') / m('reference', 'wakeups'))}x) | ${contrast.map((c) => f1(c.game.wakeups)).join(' ')} |`);
console.log(`| the same game's next 10 s: wake-ups a second | - | ${f1(m('settled', 'wakeups'))} ` +
            `(${f2(m('settled', 'wakeups') / m('reference', 'wakeups'))}x) | ${contrast.map((c) => f1(c.settled.wakeups)).join(' ')} |`);
console.log(`| the reference page: wake-ups a second | - | ${f1(m('reference', 'wakeups'))} | ` +
            `${contrast.map((c) => f1(c.reference.wakeups)).join(' ')} |`);
console.log(`| about:blank: wake-ups a second | - | ${f1(m('blank', 'wakeups'))} | ${contrast.map((c) => f1(c.blank.wakeups)).join(' ')} |`);
for (const [name, xs] of Object.entries(links)) {
  const goal = name === 'none' ? '-' : '<= 1000 ms; gzip <= 140 kB';
  console.log(`| 1.6 Mbit/s, 150 ms link, ${name}: first visit -> title fully drawn | ${goal} | ` +
              `${f1(median(xs.map((x) => x.title)))} ms, ${(median(xs.map((x) => x.bytes)) / 1000).toFixed(1)} kB | ` +
              `${xs.map((x) => f1(x.title)).join(' ')} |`);
}
console.log(`| first visit until the offline worker holds the game: what the server sent, brotli | - | ` +
            `${(median(held.map((h) => h.bytes)) / 1000).toFixed(1)} kB in ${median(held.map((h) => h.requests))} requests | ` +
            `${held.map((h) => h.bytes).join(' ')} |`);
