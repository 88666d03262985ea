// One game per browser over plain http, where the page is no secure context
// and has no Web Locks (a school's intranet): served on a private address
// rather than 127.0.0.1, which every engine counts as secure. ctest runs it
// in a network namespace of its own (in_netns.sh), which gives that address
// in TYPESABER_TEST_ADDRESS; nothing is ever served on the machine's own
// network. A second tab is refused while the first plays; once the first tab
// is closed the refused tab starts by itself within 1 s; and the lock a
// crashed tab left (its record, stamped, with no tab to answer for it) frees
// within 5 s too. With the origin's localStorage full, the page plays all
// the same, the lock on BroadcastChannel alone, and a second tab is still
// refused. A page whose program ended before its early request was answered
// leaves no record once the answer comes.
//
// Without that address, the test hides Web Locks from the page before its
// scripts run instead (not possible in WebKitGTK, whose WebDriver runs
// scripts only after a page's own: there the test is skipped).
//
//   node test_browser_lock_http.mjs --site DIR [--engine chromium|firefox|webkit]
import fs from 'node:fs';
import path from 'node:path';
import { CYAN, count, fail, launchBrowser, log, openGame, pageErrors, pageState, parseArgs, root, runChecks,
  startServer, until } from './lib.mjs';

const args = parseArgs();
const engine = args.engine || 'chromium';
const address = process.env.TYPESABER_TEST_ADDRESS || '';
if (!address && engine === 'webkit') {
  log('skipped: no private address (tests/web/in_netns.sh) to serve a page that is not a secure context from');
  process.exit(77);
}
const server = await startServer(args.site, address || '127.0.0.1');
const browser = await launchBrowser(engine);
// (A tab that is loaded again has no page to ask for a moment.)
const titleShown = async (page) =>
  (await pageState(page).catch(() => '')) === 'running' && (await count(page, 176, 306, 200, 18, CYAN).catch(() => 0)) > 150;

async function open() {
  if (address) return openGame(browser, server.url);
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined }));
  return openGame({ engine, newPage: async () => page }, server.url);
}

await runChecks(async () => {
  log(address ? `served on ${server.url}` : `no address but loopback: Web Locks hidden by the test on ${server.url}`);
  const first = await open();
  await until('the first tab\'s title screen', 20, () => titleShown(first));
  const context = await first.evaluate(() => [window.isSecureContext, !!navigator.locks,
    Object.keys(localStorage).filter((k) => k.startsWith('typesaber-lock:'))]);
  if (context[1]) fail(`the page has Web Locks (secure context: ${context[0]}): the fallback is not what runs`);
  if (context[2].length !== 1) fail(`the first tab's lock records: ${JSON.stringify(context[2])}`);
  else log(`ok   no Web Locks (secure context: ${context[0]}); the first tab holds ${context[2][0]}`);
  const key = context[2][0];

  const second = await open();
  await until('the second tab to be refused', 20, async () => (await pageState(second)) === 'refused');
  const notice = await second.$eval('#status', (e) => e.textContent);
  if (!notice.includes('別のタブ')) fail(`the second tab's notice reads "${notice}"`);
  else log(`ok   the second tab shows: ${notice}`);
  await first.bringToFront();
  if (!(await titleShown(first))) fail('the first tab stopped showing its game');

  // --- the first tab closed: its lock frees, the refused tab starts ---------
  await first.close();
  const closedAt = Date.now();
  await until('the refused tab\'s title screen within 1 s of the first tab\'s close', 1, () => titleShown(second));
  log(`ok   ${Date.now() - closedAt} ms after the first tab was closed the refused tab plays`);
  const third = second;

  // --- a crashed tab: its record stays, stamped, and no tab answers --------
  await third.keyboard.press('Escape');
  await until('the third game\'s end', 15, async () => (await pageState(third)) === 'ended');
  const crashedAt = await third.evaluate((key) => {
    const at = Date.now();
    localStorage.setItem(key, JSON.stringify({ id: 'a-tab-that-crashed', at }));
    return at;
  }, key);
  const fourth = await open();
  const shownAt = await until('a tab\'s title screen after another crashed', 8, async () =>
    (await titleShown(fourth)) && fourth.evaluate(() => Date.now()));
  const freedIn = shownAt - crashedAt;
  if (freedIn > 5000) fail(`the crashed tab's lock freed only after ${freedIn} ms`);
  else log(`ok   ${freedIn} ms after a tab crashed holding the lock, a new tab plays`);
  const holder = await fourth.evaluate((key) => JSON.parse(localStorage.getItem(key) || 'null'), key);
  if (!holder || holder.id === 'a-tab-that-crashed') fail(`the record after the take-over: ${JSON.stringify(holder)}`);

  for (const p of [third, fourth]) {
    const errors = await pageErrors(p);
    if (errors.length) fail(`page errors: ${errors.join('; ')}`);
  }
  await fourth.keyboard.press('Escape');
  await until('the fourth game\'s end', 15, async () => (await pageState(fourth)) === 'ended');

  // --- the origin's localStorage full --------------------------------------
  const filled = await third.evaluate(() => {
    localStorage.clear();
    let chunk = 'x'.repeat(1 << 20), n = 0;
    while (chunk.length) {
      try { localStorage.setItem('typesaber-test-fill-' + n, chunk); ++n; } catch (err) { chunk = chunk.slice(0, chunk.length >> 1); }
    }
    try { localStorage.setItem('typesaber-test-probe', '{"id":"x","at":0}'); return -1; } catch (err) { return n; }
  });
  if (filled < 0) fail('localStorage could not be filled');
  const full = await open();
  await until('a tab\'s title screen with localStorage full', 20, () => titleShown(full));
  const fullRefused = await open();
  await until('a second tab to be refused with localStorage full', 20,
              async () => (await pageState(fullRefused)) === 'refused');
  const fullErrors = [...await pageErrors(full), ...await pageErrors(fullRefused)];
  if (fullErrors.length) fail(`page errors with localStorage full: ${fullErrors.join('; ')}`);
  else log(`ok   localStorage full (${filled} entries): the page plays and a second tab is refused`);
  await full.close();
  const fullClosedAt = Date.now();
  await until('the refused tab\'s title with localStorage full, within 1 s of the close', 1,
              () => titleShown(fullRefused));
  log(`ok   ${Date.now() - fullClosedAt} ms after that tab was closed the refused one plays`);
  await fullRefused.evaluate(() => localStorage.clear());

  // --- the page's lock code alone, the program over before the answer ------
  const bare = await browser.newPage();
  await bare.goto(`${server.url}no-such-page`);
  const records = await bare.evaluate(async (source) => {
    Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined });
    (0, eval)(source);
    TypesaberLock.askEarly('typesaber-lock-test');
    TypesaberLock.free();
    const seen = [];
    // Past the query, the stamp and its check, then past a heartbeat.
    for (const ms of [1000, 1500]) {
      await new Promise((r) => setTimeout(r, ms));
      seen.push(localStorage.getItem('typesaber-lock:typesaber-lock-test'));
    }
    return seen;
  }, fs.readFileSync(path.join(root, 'web/lock.js'), 'utf8'));
  if (records.some((r) => r !== null)) fail(`a lock granted after the program ended keeps its record: ${records}`);
  else log('ok   a lock granted after the program ended leaves no record');
}, async () => {
  await browser.close();
  server.stop();
});
