// Esc on the title screen (in each engine): the closing screen for about
// three seconds, then the page says the game has ended, the last frame kept.
// And Ctrl+C, the break key: the break report, then any key ends the game;
// and a fault of the program: a message box over the page, the game ended.
// On the way, the canvas is enlarged by whole pixels to a larger window.
//
//   node test_browser_close.mjs --site DIR [--engine chromium|firefox|webkit]
import { CYAN, WHITE, count, fail, launchBrowser, log, openGame, pageErrors, pageState, parseArgs, runChecks,
  startServer, until } from './lib.mjs';

const args = parseArgs();
const server = await startServer(args.site);
const browser = await launchBrowser(args.engine);
await runChecks(async () => {
  const page = await openGame(browser, server.url);
  await until('the title screen', 20, async () =>
    (await pageState(page)) === 'running' && (await count(page, 176, 306, 200, 18, CYAN)) > 150);
  await page.setViewport({ width: 1400, height: 1000 });
  const shown = await until('the canvas to be enlarged', 5, () => page.$eval('#screen', (e) =>
    e.style.width === '1280px' ? [e.style.width, e.style.height, getComputedStyle(e).imageRendering] : null));
  if (shown[1] !== '864px' || shown[2] !== 'pixelated') fail(`the enlarged canvas: ${shown.join(', ')}`);
  else log('ok   a 1400 x 1000 window shows the canvas at 1280 x 864, pixelated');
  const escAt = Date.now();
  await page.keyboard.press('Escape');
  // "タイプセイバーを終了しました。" in white, row 12 from column 28, alone.
  await until('the closing screen', 5, async () =>
    (await count(page, 224, 216, 240, 18, WHITE)) > 300 && (await count(page, 224, 18, 208, 18, CYAN)) === 0);
  const closing = await count(page, 224, 216, 240, 18, WHITE);
  log(`ok   Esc showed the closing screen (${closing} white pixels)`);
  if ((await pageState(page)) !== 'running') fail('the game ended at once, without its closing screen');
  await until('the end of the game', 10, async () => (await pageState(page)) === 'ended');
  const after = Date.now() - escAt;
  const status = await page.$eval('#status', (e) => e.textContent);
  const code = await page.evaluate(() => document.body.dataset.exitCode);
  if (!status.includes('ゲームは終了しました')) fail(`the end line reads "${status}"`);
  if (code !== '0') fail(`exit code ${code}, want 0`);
  // Held three seconds: not ended before (how soon after is no matter here).
  if (after < 2500) fail(`the game ended ${after} ms after Esc, before the closing screen's three seconds`);
  const kept = await count(page, 224, 216, 240, 18, WHITE);
  if (kept !== closing) fail(`the last frame was not kept (${kept} white pixels, were ${closing})`);
  if (!await page.$eval('#screen', (e) => !e.hidden && e.offsetWidth >= 640)) fail('the canvas is hidden');
  // Keys after the end are the page's again.
  const prevented = await page.evaluate(() => {
    const e = new KeyboardEvent('keydown', { key: ' ', code: 'Space', cancelable: true, bubbles: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  });
  if (prevented) fail('Space is still held back from the page after the end');
  if (!process.exitCode) log(`ok   ${after} ms after Esc the page says: ${status}`);
  const errors = await pageErrors(page);
  if (errors.length) fail(`the page reported errors: ${errors.join('; ')}`);

  // --- Ctrl+C: the break report in the title's last colour, then a key ---
  const again = await openGame(browser, server.url);
  await until('the title screen again', 20, async () =>
    (await pageState(again)) === 'running' && (await count(again, 176, 306, 200, 18, CYAN)) > 150);
  await again.keyboard.down('Control');
  await again.keyboard.press('c');
  await again.keyboard.up('Control');
  // "中断しました タイプセイバー[..行]" and "任意のキーを押してください", rows 19 and 20.
  await until('the break report', 5, async () => (await count(again, 0, 342, 200, 36, CYAN)) > 300);
  if ((await pageState(again)) !== 'running') fail('Ctrl+C ended the game before a key');
  await again.keyboard.press('x');
  await until('the end after the break report', 5, async () => (await pageState(again)) === 'ended');
  const breakCode = await again.evaluate(() => document.body.dataset.exitCode);
  if (breakCode !== '0') fail(`exit code ${breakCode} after the break report, want 0`);
  if ((await count(again, 0, 342, 200, 36, CYAN)) <= 300) fail('the break report is gone from the last frame');
  if (!process.exitCode) log('ok   Ctrl+C showed the break report and a key ended the game');
  const againErrors = await pageErrors(again);
  if (againErrors.length) fail(`the page reported errors: ${againErrors.join('; ')}`);

  // --- a fault: an error nothing in the program caught ---------------------
  const faulty = await openGame(browser, server.url);
  await until('the title screen once more', 20, async () =>
    (await pageState(faulty)) === 'running' && (await count(faulty, 176, 306, 200, 18, CYAN)) > 150);
  await faulty.evaluate(() => setTimeout(() => { throw new Error('a fault for the test'); }, 0));
  await until('the fault\'s message box', 5, () => faulty.$eval('#box', (e) => !e.hidden));
  const box = await faulty.evaluate(() => [document.getElementById('box-caption').textContent,
                                           document.getElementById('box-text').textContent, document.title]);
  if (box[0] !== box[2]) fail(`the box's caption is "${box[0]}", not the window's title "${box[2]}"`);
  if (!box[1].startsWith('続行不可能なエラーが発生しました タイプセイバー')) fail(`the box says "${box[1]}"`);
  // The desktop's words: the program's current line, in the title's key loop.
  const line = /^続行不可能なエラーが発生しました タイプセイバー \[(\d+)行\]\r?\n?$/.exec(box[1]);
  if (!line || Number(line[1]) === 0) fail(`the box does not give the line as the desktop does: "${box[1]}"`);
  else log(`ok   the fault box reads as the desktop's: ${box[1].trim()}`);
  if ((await pageState(faulty)) !== 'failed') fail(`after the fault the page is ${await pageState(faulty)}`);
  await faulty.click('#box-ok');
  if (!(await faulty.$eval('#box', (e) => e.hidden))) fail('OK did not close the box');
  if (!process.exitCode) log('ok   a fault showed its message box over the page, and OK closed it');
}, async () => {
  await browser.close();
  server.stop();
});
