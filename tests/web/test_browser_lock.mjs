// One game per browser profile: a second tab of the same page shows a short
// notice instead of a second game, the first plays on, and once the first
// game has ended a new tab plays again. A page whose program ended before
// its early request for the lock was answered lets the lock go once granted.
//
//   node test_browser_lock.mjs --site DIR [--engine chromium|firefox|webkit]
import fs from 'node:fs';
import path from 'node:path';
import { CYAN, count, fail, launchBrowser, log, openGame, pageErrors, pageState, parseArgs, root, startServer, until }
  from './lib.mjs';

const args = parseArgs();
const server = await startServer(args.site);
const browser = await launchBrowser(args.engine);
const titleShown = async (page) =>
  (await pageState(page)) === 'running' && (await count(page, 176, 306, 200, 18, CYAN)) > 150;
try {
  const first = await openGame(browser, server.url);
  await until('the first tab\'s title screen', 20, () => titleShown(first));

  const second = await openGame(browser, server.url);
  await until('the second tab to be refused', 20, async () => (await pageState(second)) === 'refused');
  const notice = await second.$eval('#status', (e) => e.textContent);
  const hidden = await second.$eval('#screen', (e) => e.hidden);
  if (!notice.includes('別のタブ')) fail(`the second tab's notice reads "${notice}"`);
  if (!hidden) fail('the second tab still shows a canvas');
  if (!process.exitCode) log(`ok   the second tab shows: ${notice}`);

  await first.bringToFront();
  if (!(await titleShown(first))) fail('the first tab stopped showing its game');
  await first.keyboard.press('Escape');
  await until('the first game\'s end', 15, async () => (await pageState(first)) === 'ended');
  const third = await openGame(browser, server.url);
  await until('a new tab\'s title screen once the first game ended', 20, () => titleShown(third));
  log('ok   after the first game ended a new tab plays');
  for (const p of [first, second, third]) {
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
} catch (err) {
  fail(err.message);
} finally {
  await browser.close();
  server.stop();
}
if (!process.exitCode) log('all checks passed');
