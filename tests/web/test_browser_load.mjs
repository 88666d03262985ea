// A site whose typesaber.wasm cannot be fetched (a server with the page and
// the script only): the page says it could not load the game, rather than
// staying black.
//
//   node test_browser_load.mjs --site DIR [--engine chromium|firefox|webkit]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fail, launchBrowser, log, openGame, pageState, parseArgs, runChecks, startServer, until } from './lib.mjs';

const args = parseArgs();
const partial = fs.mkdtempSync(path.join(os.tmpdir(), 'typesaber-partial-site-'));
for (const f of ['index.html', 'typesaber.js']) fs.copyFileSync(path.join(args.site, f), path.join(partial, f));
const server = await startServer(partial);
const browser = await launchBrowser(args.engine);
await runChecks(async () => {
  const page = await openGame(browser, server.url);
  await until('the page to give up', 15, async () => (await pageState(page)) === 'failed');
  const status = await page.$eval('#status', (e) => e.textContent);
  if (!status.startsWith('ゲームを読み込めませんでした')) fail(`the page says "${status}"`);
  else log(`ok   without its .wasm the page says: ${status}`);
}, async () => {
  await browser.close();
  server.stop();
  fs.rmSync(partial, { recursive: true, force: true });
});
