// The title over plain http, as on a school's intranet: the page is no
// secure context there, so it has no Web Locks and takes the lock of its
// own (web/lock.js). Chromium maps the name school.test to 127.0.0.1
// (--host-resolver-rules), which gives a plain-http origin on loopback with
// a fast link; 127.0.0.1 itself, a secure context with Web Locks, beside it.
// Each run is a fresh Chromium (a cold load). Prints, per origin, the median
// time from the navigation's start and from the end of typesaber.js's
// transfer to the title's last frame.
//
//   node bench/web_http_title.mjs --site build-web/site [--runs 5]
import { launchBrowser, openGame, pageState, parseArgs, startServer, until } from '../tests/web/lib.mjs';

const args = parseArgs();
const runs = Number(args.runs || 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

const server = await startServer(args.site);
const port = new URL(server.url).port;
const result = {};
try {
  for (const [name, url] of [['plain http (school.test)', `http://school.test:${port}/`], ['127.0.0.1', server.url]]) {
    result[name] = { load: [], script: [] };
    for (let run = 0; run < runs; ++run) {
      const browser = await launchBrowser('chromium', { chromiumArgs: ['--host-resolver-rules=MAP school.test 127.0.0.1'] });
      try {
        const page = await openGame(browser, url);
        const title = await titleDrawnAt(page);
        const script = await page.evaluate(() =>
          performance.getEntriesByType('resource').find((e) => /typesaber\.js$/.test(e.name)).responseEnd);
        const secure = await page.evaluate(() => window.isSecureContext);
        if (name.startsWith('plain') === secure) throw new Error(`${url}: secure context ${secure}`);
        result[name].load.push(title);
        result[name].script.push(title - script);
      } finally {
        await browser.close();
      }
    }
  }
} finally {
  server.stop();
}
const f1 = (x) => x.toFixed(1);
for (const [name, r] of Object.entries(result)) {
  console.log(`${name}: navigation -> title ${f1(median(r.load))} ms (${r.load.map(f1).join(' ')}); ` +
              `typesaber.js received -> title ${f1(median(r.script))} ms (${r.script.map(f1).join(' ')})`);
}
