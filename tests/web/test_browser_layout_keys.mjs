// One keyboard rule in the page: every row of tests/keyboard_layouts.txt sent
// to the game as Chromium's key events (CDP) with the layout's `key` and the
// key's place as `code`. What the page hands the program must be what the
// desktop and the Windows program put for the same keys: the character the
// layout typed (ASCII as its code, a character beyond ASCII for the program
// to make its key codes of, tests/test_layout_keys.cpp), never the US
// keyboard's character at that place. Then, on the title screen, the French
// "1" key ("&") chooses nothing and Shift with it ("1") starts mode 1.
//
//   node test_browser_layout_keys.mjs --site DIR --reference web_reference [--engine chromium]
import fs from 'node:fs';
import path from 'node:path';
import { CYAN, RED, SKIP, count, fail, launchBrowser, loadReference, log, mask, openGame, pageState, parseArgs,
  readGlyph, root, runChecks, startServer, until } from './lib.mjs';

const args = parseArgs();
if ((args.engine || 'chromium') !== 'chromium') {
  console.log('SKIPPED: key events with a layout\'s `key` and `code` are sent through CDP, Chromium\'s own');
  process.exit(SKIP);
}
const { glyphs } = loadReference(args.reference);

// The table, as tests/window/layout_keys.sh reads it.
const rows = fs.readFileSync(path.join(root, 'tests/keyboard_layouts.txt'), 'utf8').split('\n')
  .map((line) => line.replace(/#.*/, '').trim()).filter((line) => line)
  .map((line) => {
    const [layout, presses, keys, codes] = line.split('|').map((s) => s.trim());
    return { layout, presses: presses.split(/\s+/), keys: keys.split(/\s+/), codes };
  });

// The DOM `code` of each XKB key name: the key's place, whatever the layout.
const CODES = { SPCE: 'Space', ESC: 'Escape', TLDE: 'Backquote', BKSL: 'Backslash', AE13: 'IntlYen', AB11: 'IntlRo' };
'1234567890'.split('').forEach((d, i) => { CODES[`AE${String(i + 1).padStart(2, '0')}`] = `Digit${d}`; });
Object.assign(CODES, { AE11: 'Minus', AE12: 'Equal', AD11: 'BracketLeft', AD12: 'BracketRight', AC10: 'Semicolon',
                       AC11: 'Quote', AB08: 'Comma', AB09: 'Period', AB10: 'Slash' });
['QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM'].forEach((row, r) => row.split('').forEach((letter, i) => {
  CODES[`A${'DCB'[r]}${String(i + 1).padStart(2, '0')}`] = `Key${letter}`;
}));

const keyValue = (k) => (/^U\+[0-9A-F]+$/i.test(k) ? String.fromCodePoint(parseInt(k.slice(2), 16)) : k);

// One press of the table: Shift and Ctrl down around it as a keyboard sends them.
async function press(cdp, token, key) {
  let shift = false, ctrl = false, name = token;
  for (;;) {
    if (name.startsWith('+')) { shift = true; name = name.slice(1); } else if (name.startsWith('^')) { ctrl = true; name = name.slice(1); } else break;
  }
  const code = name.startsWith('U+') ? '' : CODES[name];
  if (code === undefined) throw new Error(`no DOM code for the key ${name}`);
  const modifiers = (shift ? 8 : 0) | (ctrl ? 2 : 0);
  if (shift) await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Shift', code: 'ShiftLeft', modifiers: 8 });
  if (ctrl) await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Control', code: 'ControlLeft', modifiers });
  const character = [...key].length === 1;
  const down = { type: character && !ctrl ? 'keyDown' : 'rawKeyDown', key, code, modifiers };
  if (character && !ctrl) Object.assign(down, { text: key, unmodifiedText: key });
  await cdp.send('Input.dispatchKeyEvent', down);
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, modifiers });
  if (ctrl) await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Control', code: 'ControlLeft', modifiers: shift ? 8 : 0 });
  if (shift) await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Shift', code: 'ShiftLeft', modifiers: 0 });
}

const server = await startServer(args.site);
const browser = await launchBrowser('chromium');
await runChecks(async () => {
  const page = await openGame(browser, server.url);
  await until('the game running', 20, async () => (await pageState(page)) === 'running');
  const cdp = await page.target().createCDPSession();

  // The characters the page hands the program, kept from it meanwhile so
  // that no row starts a game or ends the program: a code below 128 as that
  // code, a character beyond ASCII as U+XXXX.
  await page.evaluate(() => {
    const poll = TypesaberHost.poll;
    window.__typed = [];
    window.__keep = true;
    TypesaberHost.poll = () => {
      for (;;) {
        const packed = poll();
        if (packed < 0 || !window.__keep) return packed;
        const type = packed & 0xF;
        if (type === 0) window.__typed.push(String((packed >> 8) & 0xFF));
        else if (type === 4) window.__typed.push(`U+${(packed >>> 8).toString(16).toUpperCase().padStart(4, '0')}`);
        else if (type !== 2) return packed;  // repaints go on; Shift and Ctrl do not matter here
      }
    };
  });
  const typed = async () => page.evaluate(() => window.__typed.splice(0));

  for (const row of rows) {
    for (let i = 0; i < row.presses.length; ++i) await press(cdp, row.presses[i], keyValue(row.keys[i] ?? ''));
    // The program polls at every statement boundary: the row's characters come within moments.
    let got = [];
    const last = keyValue(row.keys[row.keys.length - 1]);
    const cp = last.codePointAt(0);
    const beyond = [...last].length === 1 && cp >= 0x80;
    // A character beyond ASCII goes to the program as it is; otherwise the row's codes.
    const want = beyond ? `U+${cp.toString(16).toUpperCase().padStart(4, '0')}` : (row.codes === '-' ? '' : row.codes);
    const deadline = Date.now() + 2000;
    while (Date.now() < deadline) {
      got = got.concat(await typed());
      if (got.join(' ') === want && want !== '') break;
      await new Promise((r) => setTimeout(r, 25));
    }
    const what = `${row.layout} ${row.presses.join(' ')} (${row.keys.join(' ')})`;
    if (got.join(' ') === want) log(`ok   ${what}: ${want || '-'}`);
    else fail(`${what}: the page handed '${got.join(' ') || '-'}', want '${want || '-'}'`);
  }

  // --- AZERTY on the title screen: "&" chooses nothing, Shift+1 mode 1 ----
  await page.evaluate(() => { window.__keep = false; });
  const menuShown = async () => (await count(page, 176, 198, 240, 126, CYAN)) > 0;
  if (!(await menuShown())) fail('no mode menu on the title screen');
  await press(cdp, 'AE01', '&');
  // The title screen leaves at once for a chosen mode: it stays for "&".
  let left = false;
  for (const end = Date.now() + 1500; Date.now() < end && !left;) {
    left = !(await menuShown());
    await new Promise((r) => setTimeout(r, 50));
  }
  if (left) fail('"&" (the French 1 key) left the title screen');
  else log('ok   "&" (the French 1 key) chose nothing on the title screen');
  await press(cdp, '+AE01', '1');
  await until('the countdown after Shift+1', 5, async () => readGlyph(glyphs, await mask(page, 320, 180, 16, 18, RED)) === '3');
  log('ok   Shift with the French 1 key ("1") started the countdown');
}, async () => {
  await browser.close();
  server.stop();
});
