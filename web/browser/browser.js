// What the browser tests share: Debian's chromium, headless, driven by playwright-core, with every
// picture a page draws read back from its canvas; the checks that stop a test at the first failure.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('./serve.js');

function check(ok, what) {
  if (!ok) throw new Error(what);
  console.log(`ok: ${what}`);
}

function findChromium() {
  if (process.env.PELRIN_CHROMIUM) return process.env.PELRIN_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir, 'chromium');
    if (fs.existsSync(file)) return file;
  }
  throw new Error('no chromium on PATH (Debian package chromium)');
}

// Runs in the page before its scripts: every drawn picture is read from the canvas, one pixel of
// each of its blocks, and kept as its size and hash (the same hash as png.js).
function observe() {
  window.pelrinSeen = [];
  window.pelrinObserver = (context, s) => {
    const k = s.shownWidth / s.width;
    const picture = { width: s.width, height: s.height, at: performance.now() };
    if (k === Math.floor(k) && s.shownHeight === s.height * k) {
      const all = context.getImageData(s.x, s.y, s.shownWidth, s.shownHeight).data;
      let h = 0x811c9dc5;
      const mix = (v) => { h ^= v; h = Math.imul(h, 0x01000193) >>> 0; };
      mix(s.width & 255); mix(s.width >> 8); mix(s.height & 255); mix(s.height >> 8);
      let sum = 0;
      for (let y = 0; y < s.height; ++y)
        for (let x = 0; x < s.width; ++x) {
          const i = ((y * k) * s.shownWidth + x * k) * 4;
          mix(all[i]); mix(all[i + 1]); mix(all[i + 2]);
          sum += all[i] + all[i + 1] + all[i + 2];
        }
      picture.hash = h >>> 0;
      picture.brightness = sum / (s.width * s.height * 3);
    }
    window.pelrinSeen.push(picture);
  };
}

async function ended(page, seconds) {
  await page.waitForFunction(() => pelrinPage.state === 'ended' || pelrinPage.state === 'failed', null,
                             { timeout: seconds * 1000, polling: 200 });
  return page.evaluate(() => ({ state: pelrinPage.state, code: pelrinPage.exitCode,
                                status: document.getElementById('pelrin-status').textContent }));
}

// The collapsed sequence of pictures of one size (one entry per change).
function changes(seen, width, height) {
  const out = [];
  for (const p of seen)
    if (p.width === width && p.height === height && (out.length === 0 || out[out.length - 1].hash !== p.hash))
      out.push(p);
  return out;
}

// Serves PAGE_DIR on a free port and opens a headless chromium on it; `run(context, base,
// watch, profile)` does the test, `watch(page)` gathering the pages' uncaught errors (a
// program's exit is none). Checks at the end that there were none.
async function withBrowser(pageDir, run) {
  const server = await serve(pageDir, 0);
  const base = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pelrin-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(), headless: true, args, viewport: { width: 1300, height: 1060 },
    acceptDownloads: true, deviceScaleFactor: 1
  });
  try {
    await context.addInitScript(observe);
    const problems = [];
    const watch = (page) => page.on('pageerror', (e) => { if (e.name !== 'ExitStatus' && !/ExitStatus/.test(e.message)) problems.push(e.message); });
    await run(context, base, watch, profile);
    check(problems.length === 0, `no errors in the pages${problems.length ? ': ' + problems.join('; ') : ''}`);
  } finally {
    await context.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// Runs an async main; a failed check (or any error) ends the process with 1.
function runTest(main) {
  main().catch((e) => {
    console.error(`FAILED: ${e.message}`);
    process.exit(1);
  });
}

module.exports = { check, ended, changes, withBrowser, runTest };
