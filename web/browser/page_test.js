// The demo and the example in a real browser: Debian's chromium, headless, driven by playwright-core.
//   node page_test.js PAGE_DIR NATIVE_FRAMES_DIR NATIVE_TEXT_PNG WALK_KEYS_FILE
// PAGE_DIR holds plndemo.html and hello.html; NATIVE_FRAMES_DIR the frames of the native walk
// (32 bits, then the walk's keys, virtual clock); NATIVE_TEXT_PNG the native text screen of the
// menu. Every picture the page draws is read back from the canvas at its place and size.
// Prints the figures it measured; exits 1 on the first failed check.
'use strict';
const fs = require('fs');
const path = require('path');
const { readPng, hashRgb } = require('./png.js');
const { check, ended, changes, withBrowser, runTest } = require('./browser.js');

const [pageDir, framesDir, textPng, keysFile] = process.argv.slice(2);
if (!keysFile) {
  console.error('usage: node page_test.js PAGE_DIR NATIVE_FRAMES_DIR NATIVE_TEXT_PNG WALK_KEYS_FILE');
  process.exit(2);
}

async function main() {
  const native = fs.readdirSync(framesDir).filter((f) => /^frame_\d+\.png$/.test(f)).sort()
    .map((f) => { const p = readPng(path.join(framesDir, f)); return { name: f, hash: hashRgb(p.width, p.height, p.rgb), p }; });
  check(native.length > 100, `the native walk has ${native.length} frames`);
  const nativeHashes = new Map(native.map((f, i) => [f.hash, i]));
  const text = readPng(textPng);
  const textHash = hashRgb(text.width, text.height, text.rgb);
  const walkKeys = '5 ' + fs.readFileSync(keysFile, 'utf8').replace(/\n/g, ' ').trim();

  const figures = {};
  await withBrowser(pageDir, async (context, base, watch, profile) => {
    // 1. The walk on the virtual clock: the keys of the native walk from the page's address give
    // exactly the native walk's frames, in its order.
    {
      const page = context.pages()[0] || await context.newPage();
      watch(page);
      const loaded = Date.now();
      await page.goto(`${base}/plndemo.html?clock=virtual&keys=${encodeURIComponent(walkKeys)}`);
      const end = await ended(page, 300);
      const seconds = (Date.now() - loaded) / 1000;
      check(end.state === 'ended' && end.code === 0 && end.status === 'ended with code 0',
            `the scripted walk ends with code 0 (${end.status})`);
      const seen = await page.evaluate(() => window.pelrinSeen);
      const shown = changes(seen, 640, 480);
      let same = shown.length === native.length;
      for (let i = 0; same && i < shown.length; ++i) same = shown[i].hash === native[i].hash;
      const first = shown.findIndex((p, i) => !native[i] || p.hash !== native[i].hash);
      check(same, `the page shows the native walk's ${native.length} frames in order (page: ${shown.length}` +
                  (first >= 0 ? `, first difference at ${first}` : '') + ')');
      figures.walkSeconds = seconds.toFixed(1);
      figures.walkFramesPerSecond = (seen.filter((p) => p.width === 640).length /
        ((seen[seen.length - 1].at - seen.find((p) => p.width === 640).at) / 1000)).toFixed(1);
      await page.close();
    }

    // 2. A user: the menu's text screen as natively, keys typed on the canvas, F12, full screen,
    // Escape ending with the fade; on the real clock.
    {
      const page = await context.newPage();
      watch(page);
      await page.goto(`${base}/plndemo.html`);
      await page.waitForFunction(() => pelrinPage.state === 'running', null, { timeout: 60000 });
      figures.firstFrameMs = Math.round(await page.evaluate(() => pelrinPage.firstFrameAt));
      // The menu is complete once its last line is there; the cursor blinks, so one of the
      // pictures shown is the native one (the cursor in the same phase).
      await page.waitForFunction((h) => window.pelrinSeen.some((p) => p.hash === h), textHash, { timeout: 20000 })
        .catch(() => {});
      const seenText = await page.evaluate(() => window.pelrinSeen.filter((p) => p.width === 640 && p.height === 400));
      check(seenText.some((p) => p.hash === textHash), `the menu's text screen is the native one (${seenText.length} text pictures drawn)`);

      await page.click('#pelrin-canvas');
      await page.keyboard.press('5');
      await page.waitForFunction(() => window.pelrinSeen.some((p) => p.width === 640 && p.height === 480), null, { timeout: 20000 });
      const before = await page.evaluate(() => window.pelrinSeen.length);
      await page.waitForTimeout(3000);
      const during = await page.evaluate((n) => window.pelrinSeen.slice(n), before);
      const graphics = during.filter((p) => p.width === 640);
      figures.realClockFramesPerSecond = (graphics.length / ((graphics[graphics.length - 1].at - graphics[0].at) / 1000)).toFixed(1);
      // On the real clock the shows move with the host's time; the start is the same as natively.
      const firstShown = (await page.evaluate(() => window.pelrinSeen.find((p) => p.width === 640 && p.height === 480)));
      // A picture may be drawn twice (a key poll between two retraces); the changes count.
      const order = changes(graphics, 640, 480).slice(0, 5).map((p) => nativeHashes.get(p.hash));
      check(order.every((n, i) => n !== undefined && (i === 0 || n > order[i - 1])),
            `'5' typed on the canvas starts the 32-bit shows: their first pictures are the native walk's (${order.join(', ')})`);

      // F12: the picture shown, at its own size, as pelrin_0001.png.
      const wanted = page.waitForEvent('download', { timeout: 20000 });
      await page.keyboard.press('F12');
      const download = await wanted;
      const file = path.join(profile, 'saved.png');
      await download.saveAs(file);
      const saved = readPng(file);
      const savedHash = hashRgb(saved.width, saved.height, saved.rgb);
      const drawn = await page.evaluate(() => window.pelrinSeen.map((p) => p.hash));
      check(download.suggestedFilename() === 'pelrin_0001.png' && saved.width === 640 && saved.height === 480 &&
            drawn.includes(savedHash), `F12 downloads the picture shown as ${download.suggestedFilename()}`);

      // Full screen by the button and back by Alt+Enter; the picture fills the screen by whole multiples.
      await page.click('#pelrin-fullscreen');
      await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 10000 });
      await page.waitForTimeout(500);
      const full = await page.evaluate(() => ({ ...pelrinPage.shown, canvas: [document.getElementById('pelrin-canvas').width,
                                                                              document.getElementById('pelrin-canvas').height] }));
      check(full.shownWidth % 640 === 0 && full.shownHeight === full.shownWidth / 640 * 480,
            `full screen shows the picture at ${full.shownWidth}x${full.shownHeight} in ${full.canvas.join('x')}`);
      await page.keyboard.press('Alt+Enter');
      await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 10000 });
      check(true, 'Alt+Enter leaves full screen');

      // Escape: the fade to black, then the end with code 0.
      const atEscape = await page.evaluate(() => window.pelrinSeen.length);
      await page.click('#pelrin-canvas');
      await page.keyboard.press('Escape');
      const end = await ended(page, 60);
      const after = (await page.evaluate((n) => window.pelrinSeen.slice(n), atEscape))
        .filter((p) => p.width === 640 && p.height === 480);
      // The show may take a step or two before it sees the key; from the last picture that is not
      // darker than the one before, every picture is darker, down to black.
      let top = after.length - 1;
      while (top > 0 && after[top - 1].brightness >= after[top].brightness) --top;
      const fade = after.slice(top);
      let darker = fade.length >= 10 && fade[0].brightness > 50;
      for (let i = 1; darker && i < fade.length; ++i) darker = fade[i].brightness <= fade[i - 1].brightness;
      check(darker && fade[fade.length - 1].brightness === 0, `Escape fades to black in ${fade.length} pictures` +
            (darker ? '' : ` (${fade.map((p) => p.brightness.toFixed(2)).join(' ')})`));
      check(end.state === 'ended' && end.code === 0, `Escape ends the demo with code 0 (${end.status})`);
      await page.close();
    }

    // 3. The example program: its picture and text, then a key ends it.
    {
      const page = await context.newPage();
      watch(page);
      await page.goto(`${base}/hello.html`);
      await page.waitForFunction(() => window.pelrinSeen.some((p) => p.width === 640 && p.height === 480 && p.brightness > 0), null,
                                 { timeout: 60000 });
      check(true, 'hello shows its 640x480 picture');
      await page.click('#pelrin-canvas');
      await page.keyboard.press('Enter');
      const end = await ended(page, 30);
      check(end.state === 'ended' && end.code === 0, `hello ends on a key with code 0 (${end.status})`);
      await page.close();
    }
  });
  console.log(`figures: first frame ${figures.firstFrameMs} ms after the page's start; walk (virtual clock) ` +
              `${figures.walkSeconds} s at ${figures.walkFramesPerSecond} pictures/s; shows on the real clock ` +
              `${figures.realClockFramesPerSecond} pictures/s`);
}

runTest(main);
