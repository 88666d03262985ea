// Lighthouse (from npm, run against Debian's chromium) on the page, as a
// phone and as a desktop: accessibility, best practices and SEO at 100, the
// audits the page once failed (a meta description, a main landmark) passing.
// Performance is printed, not checked: it measures this machine's speed.
// Skipped where Lighthouse is not installed in tests/web (bash scripts/setup.sh).
//
//   node test_lighthouse.mjs --site DIR
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fail, log, parseArgs, root, SKIP, startServer } from './lib.mjs';

const args = parseArgs();
const cli = path.join(root, 'tests/web/node_modules/.bin/lighthouse');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(cli) || !fs.existsSync(chromium)) {
  log(`skipped: ${fs.existsSync(cli) ? chromium : cli} is missing`);
  process.exit(SKIP);
}
const WANT = { accessibility: 1, 'best-practices': 1, seo: 1 };
const AUDITS = ['meta-description', 'landmark-one-main', 'document-title', 'html-has-lang'];
const server = await startServer(args.site);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'typesaber-lighthouse-'));
const run = (preset) => new Promise((resolve, reject) => {
  const out = path.join(scratch, `${preset}.json`);
  const flags = ['--headless=new', '--disable-gpu', ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])];
  execFile(process.execPath, [cli, server.url, '--quiet', '--output=json', `--output-path=${out}`,
                              `--chrome-flags=${flags.join(' ')}`, ...(preset === 'desktop' ? ['--preset=desktop'] : []),
                              '--only-categories=performance,accessibility,best-practices,seo'],
           { env: { ...process.env, CHROME_PATH: chromium }, timeout: 120000 },
           (err, stdout, stderr) => (err ? reject(new Error(`lighthouse: ${err.message} ${stderr}`))
                                         : resolve(JSON.parse(fs.readFileSync(out, 'utf8')))));
});
try {
  for (const preset of ['mobile', 'desktop']) {
    const report = await run(preset);
    const scores = Object.fromEntries(Object.values(report.categories).map((c) => [c.id, c.score]));
    log(`--   ${preset}: ${Object.entries(scores).map(([k, v]) => `${k} ${Math.round(v * 100)}`).join(', ')}`);
    for (const [id, want] of Object.entries(WANT)) {
      if (!(scores[id] >= want)) fail(`${preset}: ${id} ${scores[id]}, want ${want}`);
    }
    for (const id of AUDITS) {
      const a = report.audits[id];
      if (!a || a.score !== 1) fail(`${preset}: the audit ${id}: ${a ? a.score : 'missing'}`);
    }
    if (!process.exitCode) log(`ok   ${preset}: accessibility, best practices and SEO at 100; ${AUDITS.join(', ')} pass`);
  }
} catch (err) {
  fail(err.message);
} finally {
  server.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
}
if (!process.exitCode) log('all checks passed');
