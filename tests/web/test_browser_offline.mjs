// Installable and offline, in Chromium (its DevTools protocol says what an
// install would find wrong): the manifest and its icons load and Chromium
// finds nothing against installing; the files come compressed from
// web.sh serve; after one visit the offline worker holds the site, and with
// the network gone a reload shows the title screen and "1" starts a game.
// A favicon of its own, not the blank globe.
//
//   node test_browser_offline.mjs --site DIR --reference web_reference
import { CYAN, RED, count, fail, launchBrowser, loadReference, log, mask, openGame, pageState, parseArgs, readGlyph,
  runChecks, startServer, until } from './lib.mjs';

const args = parseArgs();
const { glyphs } = loadReference(args.reference);
const server = await startServer(args.site);
const browser = await launchBrowser('chromium');
const titleShown = async (page) =>
  (await pageState(page)) === 'running' && (await count(page, 176, 306, 200, 18, CYAN)) > 150;
await runChecks(async () => {
  const encodings = {};
  const page = await browser.newPage();
  page.on('response', (r) => { encodings[new URL(r.url()).pathname] = r.headers()['content-encoding'] || ''; });
  const ready = await openGame({ engine: 'chromium', newPage: async () => page }, server.url);
  await until('the title screen', 20, () => titleShown(ready));

  // --- compressed on the wire ----------------------------------------------
  for (const f of ['/', '/typesaber.js', '/typesaber.wasm']) {
    if (encodings[f] !== 'br') fail(`${f} came with content-encoding "${encodings[f]}", want br`);
  }
  if (!process.exitCode) log('ok   the page, script and module came brotli-compressed');

  // --- installable ---------------------------------------------------------
  const cdp = await page.createCDPSession();
  const manifest = await cdp.send('Page.getAppManifest');
  if (manifest.errors.length) fail(`the manifest's errors: ${JSON.stringify(manifest.errors)}`);
  const icons = JSON.parse(manifest.data || '{}').icons || [];
  const sizes = icons.filter((i) => (i.purpose || 'any') === 'any').map((i) => i.sizes).sort().join(' ');
  if (sizes !== '192x192 512x512') fail(`the manifest's icons: ${sizes}`);
  if (!icons.some((i) => i.purpose === 'maskable')) fail('the manifest has no maskable icon');
  for (const icon of icons) {
    const real = await page.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      return `${img.naturalWidth}x${img.naturalHeight}`;
    }, icon.src);
    if (real !== icon.sizes) fail(`${icon.src} is ${real}, the manifest says ${icon.sizes}`);
  }
  const favicon = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="icon"]');
    const r = await fetch(link.href);
    return [link.getAttribute('href'), r.status, r.headers.get('content-type')];
  });
  if (favicon[1] !== 200 || favicon[2] !== 'image/png') fail(`the favicon ${favicon.join(', ')}`);
  const installable = await until('Chromium to weigh the install', 20, async () => {
    const r = await cdp.send('Page.getInstallabilityErrors');
    // While the worker starts, Chromium may still report it missing.
    return r.installabilityErrors.some((e) => /service.worker|no-matching-service-worker/i.test(e.errorId)) ? null : r;
  }).catch(async () => cdp.send('Page.getInstallabilityErrors'));
  const errors = installable.installabilityErrors.map((e) => e.errorId);
  if (errors.length) fail(`Chromium would not install it: ${errors.join(', ')}`);
  if (!process.exitCode) log(`ok   installable: no errors; icons ${sizes}; favicon ${favicon[0]}`);

  // --- offline -------------------------------------------------------------
  await until('the offline worker to hold the site', 20, () => page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    if (!reg || !reg.active) return false;
    const names = (await caches.keys()).filter((n) => n.startsWith('typesaber-'));
    if (names.length !== 1) return false;
    const held = (await (await caches.open(names[0])).keys()).map((r) => new URL(r.url).pathname).sort();
    return held.join(' ') === '/icon-192.png /icon-32.png /icon-512.png /index.html /manifest.webmanifest ' +
                              '/typesaber.js /typesaber.wasm';
  }));
  // The first game ends, so that the lock is free for the reloaded page.
  await page.keyboard.press('Escape');
  await until('the first game\'s end', 15, async () => (await pageState(page)) === 'ended');
  await page.setOfflineMode(true);
  const offline = await page.evaluate(() => fetch('sw.js?' + Math.random()).then(() => 'fetched', () => 'no network'));
  if (offline !== 'no network') fail(`offline, a fetch past the worker still reached the server (${offline})`);
  await page.reload({ waitUntil: 'load' });
  await until('the title screen offline', 20, () => titleShown(page));
  await page.keyboard.press('1');
  await until('the countdown offline', 5, async () => readGlyph(glyphs, await mask(page, 320, 180, 16, 18, RED)) === '3');
  log('ok   offline, a reload showed the title screen and "1" started the countdown');
  await page.setOfflineMode(false);
}, async () => {
  await browser.close();
  server.stop();
});
