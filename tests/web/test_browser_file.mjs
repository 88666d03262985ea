// The site copied to a folder and index.html opened from the disk (file://),
// as from a USB stick: the title screen, pixel for pixel the desktop's, and
// "1" starts the countdown. A copy that lacks the module (typesaber.wasm and
// typesaber-wasm.js) says so, in Japanese and English, within 2 s, rather
// than staying on its loading line.
//
//   node test_browser_file.mjs --site DIR --reference web_reference [--engine chromium|firefox|webkit]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { RED, canvasPixels, fail, launchBrowser, loadReference, log, mask, openGame, pageErrors, pageState, parseArgs,
  readGlyph, runChecks, until } from './lib.mjs';

const args = parseArgs();
const { title, glyphs } = loadReference(args.reference);
const stick = fs.mkdtempSync(path.join(os.tmpdir(), 'typesaber-stick-'));
const whole = path.join(stick, 'タイプセイバー');
const partial = path.join(stick, 'partial');
fs.mkdirSync(whole);
fs.mkdirSync(partial);
for (const f of fs.readdirSync(args.site)) {
  if (/\.(gz|br)$/.test(f)) continue;  // a copy for the disk needs none of these
  fs.copyFileSync(path.join(args.site, f), path.join(whole, f));
  if (!/^typesaber(-wasm\.js|\.wasm)$/.test(f)) fs.copyFileSync(path.join(args.site, f), path.join(partial, f));
}
const browser = await launchBrowser(args.engine);
await runChecks(async () => {
  const page = await openGame(browser, pathToFileURL(path.join(whole, 'index.html')).href);
  await until('the title screen from the disk', 20, async () =>
    (await pageState(page)) === 'running' && (await canvasPixels(page)).equals(title));
  log('ok   opened from the disk, the title screen equals the desktop\'s');
  await page.keyboard.press('1');
  await until('the countdown', 5, async () => readGlyph(glyphs, await mask(page, 320, 180, 16, 18, RED)) === '3');
  log('ok   "1" started the countdown');
  const errors = await pageErrors(page);
  if (errors.length) fail(`the page reported errors: ${errors.join('; ')}`);

  const broken = await openGame(browser, pathToFileURL(path.join(partial, 'index.html')).href);
  const openedAt = Date.now();
  const said = await until('the page to say what is wrong', 2, async () => {
    const text = await broken.$eval('#status', (e) => e.textContent);
    return /読み込め(ません|なかった)/.test(text) && /copy every file/.test(text) ? text : null;
  });
  log(`ok   ${Date.now() - openedAt} ms after opening a copy without typesaber-wasm.js it says: ${said}`);
  if ((await pageState(broken)) !== 'failed') fail(`the copy without its module is ${await pageState(broken)}`);
}, async () => {
  await browser.close();
  fs.rmSync(stick, { recursive: true, force: true });
});
