// WebKitGTK for the browser tests: its WebKitWebDriver (Debian's
// webkit2gtk-driver) over plain WebDriver HTTP, with MiniBrowser under a
// private Xvfb, behind the few calls of puppeteer's Page the tests use
// (goto, evaluate, $eval, keyboard, click, setViewport, screenshot, title).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

const MINIBROWSER = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
                     '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser'];

// WebDriver's codes of the keys puppeteer names.
const KEYS = { Escape: '\uE00C', Control: '\uE009', Shift: '\uE008', Enter: '\uE007', Backspace: '\uE003',
               ArrowDown: '\uE015', ArrowUp: '\uE013', ArrowLeft: '\uE012', ArrowRight: '\uE014' };

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// Starts an Xvfb of its own on the first free display, its screen room for
// a 1280 x 800 window at the desktop's scale, or `size` ([w, h]) where
// given (a full-screen window takes the whole screen); resolves to its name.
function startXvfb(children, scale, size) {
  return new Promise((resolve, reject) => {
    const screen = size ? `${size[0]}x${size[1]}x24` : `${1600 * scale}x${1200 * scale}x24`;
    const x = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', screen, '-nolisten', 'tcp'],
                    { stdio: ['ignore', 'pipe', 'ignore'] });
    children.push(x);
    let out = '';
    const timer = setTimeout(() => reject(new Error('Xvfb gave no display within 10 s')), 10000);
    x.stdout.on('data', (c) => {
      out += c;
      if (/\n/.test(out)) { clearTimeout(timer); resolve(`:${out.trim()}`); }
    });
    x.on('error', (e) => { clearTimeout(timer); reject(e); });
    x.on('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb ended (${code})`)); });
  });
}

class Session {
  constructor(base, id, children) { this.base = base; this.id = id; this.children = children; this.current = null; }

  async send(method, what, body) {
    const r = await fetch(`${this.base}/session/${this.id}${what}`, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (json.value && json.value.error) throw new Error(`WebDriver ${what}: ${json.value.error}: ${json.value.message}`);
    return json.value;
  }

  async on(handle) {
    if (this.current === handle) return;
    await this.send('POST', '/window', { handle });
    this.current = handle;
  }

  async newPage() {
    let handle;
    if (!this.firstTaken) {
      this.firstTaken = true;
      handle = await this.send('GET', '/window');
    } else {
      // New windows are opened from a window that still exists.
      if (this.current === null) await this.on((await this.send('GET', '/window/handles'))[0]);
      handle = (await this.send('POST', '/window/new', { type: 'tab' })).handle;
    }
    this.current = null;
    const page = new Page(this, handle);
    await this.on(handle);
    return page;
  }

  async close() {
    try { await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' }); } catch (err) { /* already gone */ }
    for (const c of this.children.reverse()) c.kill();
  }
}

class Page {
  constructor(session, handle) {
    this.session = session;
    this.handle = handle;
    this.preload = [];
    this.keyboard = {
      down: (key) => this.keys([{ type: 'keyDown', value: KEYS[key] || key }]),
      up: (key) => this.keys([{ type: 'keyUp', value: KEYS[key] || key }]),
      press: (key) => this.keys([{ type: 'keyDown', value: KEYS[key] || key }, { type: 'keyUp', value: KEYS[key] || key }]),
    };
  }

  async send(method, what, body) {
    await this.session.on(this.handle);
    return this.session.send(method, what, body);
  }

  // Scripts to run in each page loaded: WebDriver has no hook before a page's
  // own scripts, so they run once it has loaded (the tests' recorder patches
  // prototypes, which catches every call from then on).
  async evaluateOnNewDocument(fn) { this.preload.push(fn); }

  async goto(url) {
    await this.send('POST', '/url', { url });
    for (const fn of this.preload) await this.evaluate(fn);
  }

  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.stack || e) }));`;
    const r = await this.send('POST', '/execute/async', { script, args });
    if (r && r.err !== undefined) throw new Error(`in the page: ${r.err}`);
    return r ? r.ok : r;
  }

  $eval(selector, fn, ...args) {
    return this.evaluate(new Function('selector', 'args',
      `return (${fn}).apply(null, [document.querySelector(selector)].concat(args));`), selector, args);
  }

  keys(actions) {
    return this.send('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  async click(selector) {
    const el = await this.send('POST', '/element', { using: 'css selector', value: selector });
    await this.send('POST', `/element/${Object.values(el)[0]}/click`, {});
  }

  title() { return this.send('GET', '/title'); }

  bringToFront() { return this.session.on(this.handle); }

  // The window's outer size is set so that its viewport gets the size asked.
  async setViewport({ width, height }) {
    for (let i = 0; i < 3; ++i) {
      const [w, h] = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (w === width && h === height) return;
      const rect = await this.send('GET', '/window/rect');
      await this.send('POST', '/window/rect', { width: rect.width + width - w, height: rect.height + height - h });
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async screenshot(options = {}) {
    const b64 = await this.send('GET', '/screenshot');
    if (options.path) fs.writeFileSync(options.path, Buffer.from(b64, 'base64'));
    return options.encoding === 'base64' ? b64 : Buffer.from(b64, 'base64');
  }

  async close() {
    // The session ends with its last window: a blank one keeps it.
    if ((await this.send('GET', '/window/handles')).length === 1) {
      await this.send('POST', '/window/new', { type: 'tab' });
    }
    await this.send('DELETE', '/window');
    this.session.current = null;
  }
}

// A WebDriver session of MiniBrowser; throws when it cannot start.
export async function launchWebKit({ width = 900, height = 700, scale = 1, screen = null } = {}) {
  const driver = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';
  const binary = process.env.MINIBROWSER || MINIBROWSER.find((p) => fs.existsSync(p));
  if (!fs.existsSync(driver)) throw new Error(`${driver} does not exist (Debian's webkit2gtk-driver)`);
  if (!binary) throw new Error('no MiniBrowser (Debian\'s webkit2gtk-driver brings it)');
  const children = [];
  try {
    const display = await startXvfb(children, scale, screen);
    const port = await freePort();
    const env = { ...process.env, DISPLAY: display };
    delete env.WAYLAND_DISPLAY;
    delete env.GDK_SCALE;
    // The desktop's scale, a whole number under X: the page's DPR.
    if (scale !== 1) env.GDK_SCALE = String(scale);
    const d = spawn(driver, [`--port=${port}`, '--host=127.0.0.1'], { stdio: 'ignore', env });
    children.push(d);
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 15000;
    let session;
    for (;;) {
      try {
        const r = await fetch(`${base}/session`, {
          method: 'POST', headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ capabilities: { alwaysMatch: {
            'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } }),
        });
        session = (await r.json()).value;
        break;
      } catch (err) {
        if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not answer within 15 s: ${err.message}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    if (!session || !session.sessionId) throw new Error(`no WebDriver session: ${JSON.stringify(session)}`);
    const s = new Session(base, session.sessionId, children);
    s.viewport = { width, height };
    return s;
  } catch (err) {
    for (const c of children.reverse()) c.kill();
    throw err;
  }
}
