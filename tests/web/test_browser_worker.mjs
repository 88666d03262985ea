// The offline worker on a school's server, where the game's folder has
// other pages beside it: through a page the worker controls, a sibling page,
// a page in a subfolder and a missing page come from the server as they are
// (the missing one a 404). A cache the browser cleared is filled again on the
// next visit and then serves the game with the server's files gone. An
// update copied file by file, caught half done (the new sw.js and script,
// the old module), does not install: the game runs on from the old version's
// cache, and a cache cleared then is not filled from the server. Once the copy is whole, the new version waits while a game is under
// way, takes over when the title menu returns (a second tab open all the
// while), the page says so below the canvas, and a reload brings it.
//
//   node test_browser_worker.mjs --site DIR --reference web_reference [--engine chromium|firefox|webkit]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { CYAN, RED, count, fail, findUfo, launchBrowser, loadReference, log, mask, openGame, pageErrors, pageState,
  parseArgs, readGlyph, root, runChecks, startServer, until } from './lib.mjs';

const args = parseArgs();
const { glyphs } = loadReference(args.reference);
const NOTICE = '新しい版があります。再読み込みすると更新されます';
const MARK = '// the next version';
const FILES = ['index.html', 'typesaber.js', 'typesaber.wasm', 'manifest.webmanifest', 'icon-32.png',
               'icon-192.png', 'icon-512.png'];

// The served folder: the game as built (uncompressed, so that a file
// changed here is the file sent) and two pages of the school's own.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'typesaber-worker-'));
const served = path.join(scratch, 'served');
const next = path.join(scratch, 'next');
for (const dir of [served, next]) {
  fs.mkdirSync(dir);
  for (const f of [...FILES, 'sw.js', 'typesaber-wasm.js']) fs.copyFileSync(path.join(args.site, f), path.join(dir, f));
}
fs.writeFileSync(path.join(served, 'timetable.html'), '<!DOCTYPE html><title>時間割</title><p>月曜 国語');
fs.mkdirSync(path.join(served, 'news'));
fs.writeFileSync(path.join(served, 'news', 'index.html'), '<!DOCTYPE html><title>お知らせ</title><p>運動会');
// The next version: the same program with another script and module (a
// comment, and a custom section the engine skips), and its own worker.
fs.appendFileSync(path.join(next, 'typesaber.js'), `\n${MARK}\n`);
fs.appendFileSync(path.join(next, 'typesaber.wasm'), Buffer.from([0, 5, 4, 0x6e, 0x65, 0x78, 0x74]));
execFileSync('python3', [path.join(root, 'web/site.py'), '--worker', next]);
const versionOf = (dir) => 'typesaber-' + fs.readFileSync(path.join(dir, 'sw.js'), 'utf8').match(/VERSION = '(\w+)'/)[1];
const [first, second] = [versionOf(served), versionOf(next)];
const copy = (f) => fs.copyFileSync(path.join(next, f), path.join(served, f));

const server = await startServer(served);
const url = server.url;
const browser = await launchBrowser(args.engine);
// A tab that loads again by itself may be between two documents when looked at: not yet.
const settled = (check) => async () => {
  try {
    return await check();
  } catch (err) {
    if (/context was destroyed|navigat/i.test(err.message)) return false;
    throw err;
  }
};
const titleShown = async (page) =>
  (await pageState(page)) === 'running' && (await count(page, 176, 306, 200, 18, CYAN)) > 150;
// The registration and the caches as the page sees them.
const workerState = (page) => page.evaluate(async () => {
  const reg = await navigator.serviceWorker.getRegistration();
  const held = {};
  for (const n of (await caches.keys()).filter((k) => k.startsWith('typesaber-'))) {
    held[n] = (await (await caches.open(n)).keys()).map((r) => new URL(r.url).pathname.slice(1)).sort().join(' ');
  }
  return { active: !!(reg && reg.active), waiting: !!(reg && reg.waiting),
           controlled: !!navigator.serviceWorker.controller, held: JSON.stringify(held) };
});
const holding = (version) => JSON.stringify({ [version]: [...FILES].sort().join(' ') });
// The game ended on its title menu, so that the lock is free for the next page.
async function endGame(page) {
  await page.keyboard.press('Escape');
  await until('the game\'s end', 15, async () => (await pageState(page)) === 'ended');
}
async function openTitle(page, what) {
  await page.goto(url);
  await until(`the title screen ${what}`, 20, () => titleShown(page));
}
const fetched = (page, f) => page.evaluate(async (f) => {
  const r = await fetch(f, { cache: 'no-store' });
  return { status: r.status, text: await r.text() };
}, f);
const noticeShown = (page) => page.evaluate(() => {
  const e = document.getElementById('update');
  return e && !e.hidden ? e.textContent : '';
});

await runChecks(async () => {
  const page = await openGame(browser, url);
  await until('the title screen', 20, () => titleShown(page));
  await until('the worker to hold the whole game', 20, async () => {
    const s = await workerState(page);
    return s.active && s.held === holding(first);
  });
  await endGame(page);
  await openTitle(page, 'of a page the worker controls');
  if (!(await workerState(page)).controlled) fail('the page the worker held is not controlled by it');

  // --- the school's other pages -------------------------------------------
  for (const [f, want, status] of [['timetable.html', '月曜', 200], ['news/', '運動会', 200],
                                   ['missing.html', '', 404], ['missing/', '', 404]]) {
    const r = await fetched(page, f);
    if (r.status !== status || !r.text.includes(want) || r.text.includes('typesaber.js')) {
      fail(`a fetch of ${f} from the game's page gave ${r.status} (${r.text.slice(0, 60)}), want ${status}`);
    }
  }
  for (const [f, title] of [['timetable.html', '時間割'], ['news/', 'お知らせ'], ['missing.html', ''],
                            ['news/missing/', '']]) {
    await page.goto(url + f);
    const seen = await page.evaluate(() => ({ title: document.title, text: document.body.textContent,
                                              game: !!document.getElementById('screen') }));
    if (seen.game || (title ? seen.title !== title : !seen.text.includes('404'))) {
      fail(`going to ${f} showed "${seen.title}" (${seen.text.slice(0, 60)}; the game's canvas: ${seen.game})`);
    }
  }
  if (!process.exitCode) log('ok   a sibling page, a subfolder and missing pages came from the server as they are');

  // --- a cache the browser cleared ----------------------------------------
  await openTitle(page, 'before the cache is cleared');
  await endGame(page);
  await page.evaluate(async () => { for (const n of await caches.keys()) await caches.delete(n); });
  await openTitle(page, 'with the cache cleared');
  await until('the cache to be filled again', 20, async () => (await workerState(page)).held === holding(first));
  await endGame(page);
  fs.renameSync(served, served + '.away');
  fs.mkdirSync(served);
  try {
    await openTitle(page, 'with the server\'s files gone, from the filled cache');
  } finally {
    fs.rmdirSync(served);
    fs.renameSync(served + '.away', served);
  }
  if (!process.exitCode) log('ok   a cleared cache was filled again and served the game alone');

  // --- an update caught half copied ---------------------------------------
  copy('sw.js');
  copy('typesaber.js');
  const half = await page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update();
    const w = reg.installing || reg.waiting;
    if (!w) return 'no new worker';
    return new Promise((resolve) => {
      const settled = () => ['installed', 'activated', 'redundant'].includes(w.state) && resolve(w.state);
      w.addEventListener('statechange', settled);
      settled();
    });
  });
  const afterHalf = await workerState(page);
  if (half !== 'redundant' || afterHalf.held !== holding(first)) {
    fail(`a half-copied update: its worker ${half}, the caches ${afterHalf.held}`);
  }
  await endGame(page);
  await openTitle(page, 'from the old version\'s cache beside a half-copied update');
  if ((await fetched(page, 'typesaber.js')).text.includes(MARK)) fail('the page got the half-copied update\'s script');
  if (!process.exitCode) log('ok   a half-copied update failed to install; the old version played on whole');
  // Cleared now, the cache is not filled from the half-copied server, not even with the files that match.
  await endGame(page);
  await page.evaluate(async () => { for (const n of await caches.keys()) await caches.delete(n); });
  await openTitle(page, 'from a half-copied server with the cache cleared');
  const mixed = await workerState(page);
  if (/\.(html|js|wasm|png)/.test(mixed.held)) fail(`a cleared cache was filled from a half-copied server: ${mixed.held}`);
  else log('ok   a cleared cache stayed empty while the server held half of an update');

  // --- the whole update: not under a game, then at the title menu ---------
  copy('typesaber.wasm');
  const other = await openGame(browser, url);
  await until('a second tab to be refused', 20, async () => (await pageState(other)) === 'refused');
  await page.bringToFront();
  await page.keyboard.press('1');
  await until('the countdown', 5, async () => readGlyph(glyphs, await mask(page, 320, 180, 16, 18, RED)) === '3');
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await until('the new version to wait', 20, async () => (await workerState(page)).waiting);
  await until('the first UFO', 10, () => findUfo(page, glyphs));
  const during = await workerState(page);
  if (!during.waiting || during.held === holding(second)) fail(`a game under way was replaced: ${JSON.stringify(during)}`);
  if (await noticeShown(page)) fail('the update notice showed during a game');
  // Five misses (Q is never a home-row UFO) end the game; the title returns.
  for (let miss = 0; miss < 5; ++miss) {
    await page.keyboard.press('q');
    await new Promise((r) => setTimeout(r, 300));
  }
  await until('the title screen after the game', 30, () => titleShown(page));
  await until('the new version to take over', 20, async () => {
    const s = await workerState(page);
    return !s.waiting && s.held === holding(second);
  });
  const shown = await until('the update notice', 10, () => noticeShown(page));
  if (shown !== NOTICE) fail(`the update notice reads "${shown}"`);
  const apart = await page.evaluate(() => {
    const a = document.getElementById('update').getBoundingClientRect();
    const c = document.getElementById('screen').getBoundingClientRect();
    return a.top >= c.bottom || a.bottom <= c.top;
  });
  if (!apart) fail('the update notice lies over the canvas');
  if (!process.exitCode) log(`ok   the new version waited out the game, then took over at the title: "${shown}"`);

  // The game ends: the refused tab, waiting for the lock, loads again by
  // itself and plays the new version; a reload of the first is refused then,
  // and plays the new version once the second tab is closed.
  await endGame(page);
  await until('the second tab to start the new version', 20, settled(() => titleShown(other)));
  if (!(await fetched(other, 'typesaber.js')).text.includes(MARK)) fail('the second tab did not load the new version');
  if (await noticeShown(other)) fail('the new version\'s page still shows the update notice');
  await page.goto(url);
  await until('the reloaded first tab to be refused', 20, settled(async () => (await pageState(page)) === 'refused'));
  for (const p of [page, other]) {
    const errors = (await pageErrors(p)).filter((e) => !/404|Failed to load resource/.test(e));
    if (errors.length) fail(`page errors: ${errors.join('; ')}`);
  }
  await other.close();
  await until('the title screen of the new version in the first tab', 20, settled(() => titleShown(page)));
  if (!(await fetched(page, 'typesaber.js')).text.includes(MARK)) fail('a reload did not bring the new version');
  if (await noticeShown(page)) fail('the new version\'s page still shows the update notice');
  if (!process.exitCode) log('ok   a reload brought the new version, in the tab that waited and then in the first');
}, async () => {
  await browser.close();
  server.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});
