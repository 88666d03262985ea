// Shared by the browser tests and benchmarks: the local server, the three
// engines (Debian's chromium and firefox-esr through puppeteer-core, nothing
// downloaded; WebKitGTK through webdriver.mjs), and reading the game's canvas.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchWebKit } from './webdriver.mjs';

export const SKIP = 77;  // CTest's SKIP_RETURN_CODE for these tests
const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch (err) {
  console.error(`puppeteer-core is not installed in tests/web (bash scripts/setup.sh installs it): ${err.message}`);
  process.exit(1);
}

export function log(...args) { console.log(`[${path.basename(process.argv[1], '.mjs')}]`, ...args); }

export function parseArgs(argv = process.argv.slice(2)) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || argv[i + 1] === undefined) throw new Error(`bad arguments: ${argv.join(' ')}`);
    args[argv[i].slice(2)] = argv[i + 1];
  }
  return args;
}

// Serves the site with scripts/web_serve.py on a free port of 127.0.0.1, or
// of another address of this machine.
export async function startServer(site, host = '127.0.0.1') {
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error(`no web build in ${site}`);
  const server = spawn('python3', [path.join(root, 'scripts/web_serve.py'), site, '--port', '0', '--host', host],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the server printed no URL within 20 s')), 20000);
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/http:\/\/[0-9.]+:\d+\//);
      if (m) { clearTimeout(timer); resolve(m[0]); }
    });
    server.on('exit', (code) => { clearTimeout(timer); reject(new Error(`the server ended (${code}): ${out}`)); });
  });
  return { url, stop: () => server.kill() };
}

// The engines the tests run in: Debian's chromium and firefox-esr through
// puppeteer-core (CDP and WebDriver BiDi), and WebKitGTK through
// WebKitWebDriver (tests/web/webdriver.mjs).
export const ENGINES = ['chromium', 'firefox', 'webkit'];

// A browser of `engine` with a fresh profile and a 900 x 700 viewport; exits
// with SKIP when the engine cannot start here. WebKitGTK takes its DPR from
// the desktop's scale, `scale` (a whole number), and its screen is `screen`
// ([w, h]) where given. `chromiumArgs` and
// `firefoxPrefs` are added to the browser's own; `chromiumPreferences` is
// the profile's Preferences file (as a policy would set them).
export async function launchBrowser(engine = 'chromium',
                                    { scale = 1, screen = null, chromiumArgs = [], firefoxPrefs = {},
                                      chromiumPreferences = null } = {}) {
  if (!ENGINES.includes(engine)) throw new Error(`no engine "${engine}" (${ENGINES.join(', ')})`);
  if (engine === 'webkit') {
    try {
      const browser = await launchWebKit({ scale, screen });
      browser.engine = engine;
      const first = await browser.newPage();
      await first.setViewport({ width: 900, height: 700 });
      browser.firstPage = first;
      return browser;
    } catch (err) {
      console.log(`SKIPPED: WebKitGTK cannot start here (${err.message.split('\n')[0]}); ` +
                  'these tests need Debian\'s webkit2gtk-driver and xvfb');
      process.exit(SKIP);
    }
  }
  const firefox = engine === 'firefox';
  const executablePath = firefox ? (process.env.FIREFOX || '/usr/bin/firefox-esr')
                                 : (process.env.CHROMIUM || '/usr/bin/chromium');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), `typesaber-${engine}-`));
  if (chromiumPreferences && !firefox) {
    fs.mkdirSync(path.join(userDataDir, 'Default'));
    fs.writeFileSync(path.join(userDataDir, 'Default', 'Preferences'), JSON.stringify(chromiumPreferences));
  }
  let args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--disable-quic', '--window-size=900,700',
              `--user-data-dir=${userDataDir}`, ...chromiumArgs];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (firefox) args = ['--width=900', '--height=700'];
  let browser;
  try {
    if (!fs.existsSync(executablePath)) throw new Error(`${executablePath} does not exist`);
    browser = await puppeteer.launch({ browser: firefox ? 'firefox' : 'chrome', executablePath, headless: true,
                                       args, userDataDir, defaultViewport: { width: 900, height: 700 },
                                       timeout: 60000,
                                       // Kept quiet, and no update or telemetry traffic.
                                       extraPrefsFirefox: firefox ? { 'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false, 'media.cubeb.force_null_context': true, ...firefoxPrefs } : undefined });
  } catch (err) {
    console.log(`SKIPPED: ${engine} cannot start here (${err.message.split('\n')[0]}); the browser tests need ` +
                `Debian's ${firefox ? 'firefox-esr' : 'chromium'}`);
    fs.rmSync(userDataDir, { recursive: true, force: true });
    process.exit(SKIP);
  }
  browser.engine = engine;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

// Watches every frame the page puts on its canvas: the time and rectangle of
// each, and for each probe (a rectangle and a colour) the most matching
// pixels any frame showed and when it first showed at least `min`; and
// every tone the page starts.
function recorder() {
  // Tones started, for the beep.
  window.__tones = [];
  const start = OscillatorNode.prototype.start;
  // The states the tones' AudioContext went through.
  window.__audioStates = [];
  OscillatorNode.prototype.start = function (...a) {
    const c = this.context;
    if (!c.__watched) {
      c.__watched = true;
      window.__audioStates.push(c.state);
      c.addEventListener('statechange', () => window.__audioStates.push(c.state));
    }
    window.__tones.push({ t: performance.now(), hz: this.frequency.value, state: c.state });
    return start.apply(this, a);
  };
  // When the page suspends its AudioContext, and the context's state then.
  window.__suspends = [];
  const suspend = AudioContext.prototype.suspend;
  AudioContext.prototype.suspend = function (...a) {
    window.__suspends.push({ t: performance.now(), state: this.state });
    return suspend.apply(this, a);
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.__frames = [];
  window.__probes = {};
  CanvasRenderingContext2D.prototype.putImageData = function (...a) {
    put.apply(this, a);
    const t = performance.now();
    const [x, y, w, h] = a.length >= 7 ? a.slice(3, 7) : [0, 0, this.canvas.width, this.canvas.height];
    window.__frames.push({ t, x, y, w, h });
    for (const p of Object.values(window.__probes)) {
      if (x + w <= p.x || p.x + p.w <= x || y + h <= p.y || p.y + p.h <= y) continue;
      const d = this.getImageData(p.x, p.y, p.w, p.h).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i] === p.rgb[0] && d[i + 1] === p.rgb[1] && d[i + 2] === p.rgb[2]) ++n;
      }
      if (n > p.best) p.best = n;
      if (n >= p.min && p.at < 0) p.at = t;
    }
  };
}

// The errors a page reported (its uncaught exceptions and console errors).
function collectErrors() {
  window.__errors = [];
  window.addEventListener('error', (e) => window.__errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => window.__errors.push(String(e.reason)));
  const error = console.error;
  console.error = (...a) => { window.__errors.push(a.join(' ')); error.apply(console, a); };
}

export async function openGame(browser, url) {
  let page;
  if (browser.engine === 'webkit') {
    page = browser.firstPage || await browser.newPage();
    browser.firstPage = null;
    await page.evaluateOnNewDocument(collectErrors);
  } else {
    page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (err) => errors.push(String(err)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.errors = errors;
  }
  await page.evaluateOnNewDocument(recorder);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// What the page reported as errors so far.
export async function pageErrors(page) {
  if (page.errors) return page.errors;
  return (await page.evaluate(() => window.__errors || [])).slice();
}

// Polls `check` (a function of the page, or a page function) until it gives
// something truthy; fails after `seconds`.
export async function until(what, seconds, check) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

export const RED = [255, 0, 0], YELLOW = [255, 255, 0], WHITE = [255, 255, 255], CYAN = [0, 255, 255];

// Pixels of one colour in a rectangle of the canvas.
export function count(page, x, y, w, h, rgb) {
  return page.evaluate((x, y, w, h, rgb) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] === rgb[0] && d[i + 1] === rgb[1] && d[i + 2] === rgb[2]) ++n;
    return n;
  }, x, y, w, h, rgb);
}

// A rectangle as a string of 0 and 1, 1 where the pixel has the colour.
export function mask(page, x, y, w, h, rgb) {
  return page.evaluate((x, y, w, h, rgb) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += d[i] === rgb[0] && d[i + 1] === rgb[1] && d[i + 2] === rgb[2] ? '1' : '0';
    return s;
  }, x, y, w, h, rgb);
}

// The whole canvas, RGBA.
export async function canvasPixels(page) {
  const b64 = await page.evaluate(() => {
    const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 432).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

export function pageState(page) { return page.evaluate(() => document.body.dataset.state || ''); }

// The full-width letter or digit a 16 x 18 cell shows, or '' for none.
export function readGlyph(glyphs, cellMask) {
  for (const [name, m] of Object.entries(glyphs)) if (m === cellMask) return name;
  return '';
}

// Reads a number printed in full-width digits in `cells` cells from (column, row).
export async function readNumber(page, glyphs, column, row, cells, rgb) {
  let digits = '';
  for (let k = 0; k < cells; ++k) {
    const m = await mask(page, (column + 2 * k) * 8, row * 18, 16, 18, rgb);
    if (!m.includes('1')) continue;
    const g = readGlyph(glyphs, m);
    if (!/[0-9]/.test(g)) return NaN;
    digits += g;
  }
  return digits === '' ? NaN : Number(digits);
}

export function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exitCode = 1;
}

// A test's checks: an error thrown fails the test, `cleanup` (the browser,
// the server, scratch files) runs whatever happened, and a test that failed
// nothing says so.
export async function runChecks(checks, cleanup) {
  try {
    await checks();
  } catch (err) {
    fail(err.message);
  } finally {
    await cleanup();
  }
  if (!process.exitCode) log('all checks passed');
}

// The desktop's title screen (640 x 432 RGBA) and the masks of the full-width
// capitals and digits, from web_reference (tests/web/web_reference.cpp).
export function loadReference(reference) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'typesaber-web-'));
  try {
    execFileSync(reference, ['title', path.join(scratch, 'title.rgba')]);
    execFileSync(reference, ['glyphs', path.join(scratch, 'glyphs.json')]);
    return {
      title: fs.readFileSync(path.join(scratch, 'title.rgba')),
      glyphs: JSON.parse(fs.readFileSync(path.join(scratch, 'glyphs.json'), 'utf8')),
    };
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// Lanes 1-8 and their letters; the rocket of lane n stands at x = LANE_X[n].
export const LANE_LETTERS = ['', 'AQZ', 'SWX', 'DEC', 'FGRTVB', 'HJYUNM', 'KI', 'LO', 'P'];
export const LANE_X = [0, 64, 128, 192, 256, 384, 448, 512, 576];
export const laneOf = (letter) => LANE_LETTERS.findIndex((s, i) => i > 0 && s.includes(letter));

// The UFO now on its way: its white full-width letter in a lane's column
// (rows 4-18), or null.
export function findUfo(page, glyphs) {
  return page.evaluate((laneX, glyphs) => {
    const c = document.getElementById('screen').getContext('2d');
    for (let lane = 1; lane <= 8; ++lane) {
      const x = laneX[lane];
      const d = c.getImageData(x, 4 * 18, 16, 15 * 18).data;
      for (let row = 4; row <= 18; ++row) {
        let m = '';
        for (let y = 0; y < 18; ++y) {
          for (let i = 0; i < 16; ++i) {
            const k = (((row - 4) * 18 + y) * 16 + i) * 4;
            m += d[k] === 255 && d[k + 1] === 255 && d[k + 2] === 255 ? '1' : '0';
          }
        }
        for (const [name, g] of Object.entries(glyphs)) if (g === m && /[A-Z]/.test(name)) return { letter: name, x, row, lane };
      }
    }
    return null;
  }, LANE_X, glyphs);
}
