// One game per browser profile: a second tab of the same page shows a short
// notice instead of a second game, the first plays on, and once the first
// game has ended a new tab plays again.
//
//   node test_browser_lock.mjs --site DIR [--engine chromium|firefox|webkit]
import { CYAN, count, fail, launchBrowser, log, openGame, pageErrors, pageState, parseArgs, startServer, until }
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
} catch (err) {
  fail(err.message);
} finally {
  await browser.close();
  server.stop();
}
if (!process.exitCode) log('all checks passed');
