// A browser that blocks this site's data (cookies and site data refused, a
// common policy on managed computers): Web Locks and localStorage both
// refuse. The page ends with exit code 1 as on a lock the system refuses, its
// box in Japanese, the status line saying in Japanese, with English below,
// what is wrong and what the player or the admin can change, and no word of
// a reload, which cannot help; the program's own English goes to the console.
// Chromium blocks through its profile's Preferences, Firefox through its
// cookie behaviour 2; WebKitGTK's WebDriver sets neither (skipped).
//
//   node test_browser_blocked.mjs --site DIR [--engine chromium|firefox|webkit]
import { fail, launchBrowser, log, openGame, pageErrors, pageState, parseArgs, runChecks, startServer,
  until } from './lib.mjs';

const args = parseArgs();
const engine = args.engine || 'chromium';
if (engine === 'webkit') {
  log('skipped: WebKitGTK\'s WebDriver cannot block a site\'s data');
  process.exit(77);
}
const server = await startServer(args.site);
const browser = await launchBrowser(engine, {
  chromiumPreferences: { profile: { default_content_setting_values: { cookies: 2 } } },
  firefoxPrefs: { 'network.cookie.cookieBehavior': 2 },
});
await runChecks(async () => {
  const page = await openGame(browser, server.url);
  await until('the page to end', 20, async () => (await pageState(page)) === 'ended');
  const seen = await page.evaluate(() => {
    let storage = 'usable';
    try { localStorage.getItem('x'); } catch (err) { storage = err.name; }
    return { storage, code: document.body.dataset.exitCode, status: document.getElementById('status').textContent,
             box: document.getElementById('box').hidden ? '' : document.getElementById('box-text').textContent };
  });
  if (seen.storage === 'usable') fail('the browser did not block the site\'s data: the test proves nothing');
  if (seen.code !== '1') fail(`exit code ${seen.code}, want 1`);
  const [japanese, english] = seen.status.split('\n');
  if (!/Cookie/.test(japanese || '') || !/許可/.test(japanese) || !/管理者/.test(japanese)) fail(`the status line reads "${seen.status}"`);
  else if (!/cookies and site data/.test(english || '') || !/administrator/.test(english)) fail(`no English below: "${seen.status}"`);
  else if (/再読み込み|reload/i.test(seen.status)) fail(`the status line speaks of a reload: "${seen.status}"`);
  else log(`ok   the status line: ${seen.status.replace('\n', ' | ')}`);
  if (!seen.box || /[A-Za-z]{3}/.test(seen.box)) fail(`the box reads "${seen.box}"`);
  else log(`ok   the box: ${seen.box}`);
  const errors = await pageErrors(page);
  if (!errors.some((e) => /single-instance lock|lock failed/.test(e))) fail(`the console has no English detail: ${errors.join('; ')}`);
  else log('ok   the English detail is on the console');
}, async () => {
  await browser.close();
  server.stop();
});
