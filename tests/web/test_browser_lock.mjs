// One game per browser profile: a second tab of the same page shows a short
// notice instead of a second game (saying to reload it once the other tab
// is closed), the first plays on, and the second waits without reloading.
// Once the first game has ended, the refused tab starts by itself within
// 1 s, and a third tab is refused in turn; closing that game's tab starts
// the third within 1 s. A page whose program ended before its early request
// for the lock was answered lets the lock go once granted.
//
//   node test_browser_lock.mjs --site DIR [--engine chromium|firefox|webkit]
import fs from 'node:fs';
import path from 'node:path';
import { CYAN, count, fail, launchBrowser, log, openGame, pageErrors, pageState, parseArgs, root, runChecks,
  startServer, until } from './lib.mjs';

const args = parseArgs();
const server = await startServer(args.site);
const browser = await launchBrowser(args.engine);
// (A tab that is loaded again has no page to ask for a moment.)
const titleShown = async (page) =>
  (await pageState(page).catch(() => '')) === 'running' && (await count(page, 176, 306, 200, 18, CYAN).catch(() => 0)) > 150;
await runChecks(async () => {
  const first = await openGame(browser, server.url);
  await until('the first tab\'s title screen', 20, () => titleShown(first));

  const second = await openGame(browser, server.url);
  await until('the second tab to be refused', 20, async () => (await pageState(second)) === 'refused');
  const notice = await second.$eval('#status', (e) => e.textContent);
  const hidden = await second.$eval('#screen', (e) => e.hidden);
  if (!notice.includes('別のタブ') || !notice.includes('再読み込み')) fail(`the second tab's notice reads "${notice}"`);
  if (!hidden) fail('the second tab still shows a canvas');
  if (!process.exitCode) log(`ok   the second tab shows: ${notice}`);

  // Waiting, not reloading, while the first plays.
  await second.evaluate(() => { window.__sameDocument = true; });
  await new Promise((r) => setTimeout(r, 1500));
  if (!(await second.evaluate(() => window.__sameDocument === true)) || (await pageState(second)) !== 'refused') {
    fail('the refused tab did not wait: it was loaded again while the first tab plays');
  }

  await first.bringToFront();
  if (!(await titleShown(first))) fail('the first tab stopped showing its game');
  await first.keyboard.press('Escape');
  await until('the first game\'s end', 15, async () => (await pageState(first)) === 'ended');
  const endedAt = Date.now();
  await until('the refused tab\'s title screen within 1 s of the first game\'s end', 1, () => titleShown(second));
  log(`ok   ${Date.now() - endedAt} ms after the first game ended the refused tab plays`);

  const third = await openGame(browser, server.url);
  await until('a third tab to be refused', 20, async () => (await pageState(third)) === 'refused');
  await second.close();
  const closedAt = Date.now();
  await until('the third tab\'s title screen within 1 s of the playing tab\'s close', 1, () => titleShown(third));
  log(`ok   ${Date.now() - closedAt} ms after the playing tab was closed the refused third tab plays`);
  for (const p of [first, third]) {
    const errors = await pageErrors(p);
    if (errors.length) fail(`page errors: ${errors.join('; ')}`);
  }

  // The page's lock code alone, on a page of the same server that runs no
  // game: asked early, the program over at once (as when the module fails
  // to load), then the answer.
  const bare = await browser.newPage();
  await bare.goto(`${server.url}no-such-page`);
  const held = await bare.evaluate(async (source) => {
    (0, eval)(source);
    TypesaberLock.askEarly('typesaber-lock-test');
    TypesaberLock.free();
    await new Promise((r) => setTimeout(r, 1000));
    return (await navigator.locks.query()).held.some((l) => l.name === 'typesaber-lock-test');
  }, fs.readFileSync(path.join(root, 'web/lock.js'), 'utf8'));
  if (held) fail('a lock granted after the program ended is still held');
  else log('ok   a lock granted after the program ended is let go');
}, async () => {
  await browser.close();
  server.stop();
});
