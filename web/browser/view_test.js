// The picture viewer's page in a real browser (see browser.js):
//   node view_test.js PAGE_DIR NATIVE_DIR GIVEN_DIR
// PAGE_DIR holds plnview.html; NATIVE_DIR/NAME/ the pictures the native plnview shows for file NAME
// alone (headless, captured, virtual clock); GIVEN_DIR the files a user gives the page: rgb24.bmp,
// bad.gif, base.jpg and lossy.webp where there, and the files of GIVEN_DIR/absent (of formats the
// web build leaves out, which the viewer names on its line) through the file chooser, mono.pcx
// dropped on the screen.
// Exits 1 on the first failed check.
'use strict';
const fs = require('fs');
const path = require('path');
const { readPng, hashRgb } = require('./png.js');
const { check, ended, changes, withBrowser, runTest } = require('./browser.js');

const [pageDir, nativeDir, givenDir] = process.argv.slice(2);
if (!givenDir) {
  console.error('usage: node view_test.js PAGE_DIR NATIVE_DIR GIVEN_DIR');
  process.exit(2);
}

// The native pictures of one file, in the order shown (after the screen's first, black one).
function framesOf(name) {
  const dir = path.join(nativeDir, name);
  return fs.readdirSync(dir).filter((f) => /^frame_\d+\.png$/.test(f)).sort().slice(1)
    .map((f) => { const p = readPng(path.join(dir, f)); return hashRgb(p.width, p.height, p.rgb); });
}
// The picture of a still file.
function nativeOf(name) {
  const frames = framesOf(name);
  check(frames.length > 0 && frames.every((h) => h === frames[0]), `the native viewer shows ${name} (${frames.length} pictures)`);
  return [frames[0]];
}

async function main() {
  const started = Date.now();
  await withBrowser(pageDir, async (context, base, watch) => {
    const page = context.pages()[0] || await context.newPage();
    watch(page);
    const said = []; // plnview's lines on standard error
    page.on('console', (m) => said.push(m.text()));
    await page.goto(`${base}/plnview.html?clock=virtual`);
    // The pictures drawn since `from`, one entry per change.
    const shownSince = async (from) => changes(await page.evaluate((n) => window.pelrinSeen.slice(n), from), 640, 480);
    const seenCount = () => page.evaluate(() => window.pelrinSeen.length);
    // Waits until the pictures drawn since `from` include `hashes` in their order.
    const waitFor = async (from, hashes, what) => {
      const ok = await page.waitForFunction(([n, want]) => {
        let at = 0;
        for (let i = n; i < window.pelrinSeen.length && at < want.length; ++i)
          if (window.pelrinSeen[i].hash === want[at]) ++at;
        return at === want.length;
      }, [from, hashes], { timeout: 30000, polling: 50 }).then(() => true, () => false);
      const shown = await shownSince(from);
      check(ok, `${what} (${shown.length} pictures since)`);
    };
    const press = async (key) => {
      const from = await seenCount();
      await page.keyboard.press(key);
      return from;
    };

    // The first packed file, as the native viewer shows it.
    const first = nativeOf('fade2.png');
    await waitFor(0, [first[0]], 'the first picture is the native plnview\'s picture of fade2.png');
    check(await page.evaluate(() => document.title) === 'plnview' &&
          await page.isVisible('#pelrin-open'), 'the page is named plnview and offers its open button');
    await page.click('#pelrin-canvas');
    await waitFor(await press('ArrowRight'), [nativeOf('plnspr.png')[0]], 'the right arrow shows the next file');

    // The animation plays on the virtual clock: its frames in the native order, around once.
    const frames = [...new Set(framesOf('anim.gif'))];
    check(frames.length >= 3, `the native viewer shows the animation's ${frames.length} frames`);
    await waitFor(await press('ArrowRight'), [...frames, frames[0]], 'the animated GIF advances frame after frame');

    // Files chosen by the user: shown from the first, in the order chosen, a bad one with its line.
    const absentDir = path.join(givenDir, 'absent');
    const absent = fs.existsSync(absentDir) ? fs.readdirSync(absentDir).sort() : [];
    const present = ['base.jpg', 'lossy.webp'].filter((f) => fs.existsSync(path.join(givenDir, f)));
    const chosen = ['rgb24.bmp', 'bad.gif', ...present].map((f) => path.join(givenDir, f))
      .concat(absent.map((f) => path.join(absentDir, f)));
    let from = await seenCount();
    await page.setInputFiles('#pelrin-files', chosen);
    await waitFor(from, [nativeOf('rgb24.bmp')[0]], 'a file chosen is shown at once');
    await waitFor(await press('ArrowRight'), [nativeOf('bad.gif')[0]], 'a damaged file gives plnview\'s own error line');
    check(said.some((l) => /^plnview: \/added\/\d+\/bad\.gif: /.test(l)), 'and its line on standard error');
    for (const f of present)
      await waitFor(await press('ArrowRight'), [nativeOf(f)[0]], `${f} is shown as natively`);
    for (const f of absent) {
      await press('ArrowRight');
      let line;
      for (let waited = 0; !line && waited < 30000; waited += 50) {
        line = said.find((l) => l.includes(`/${f}: `));
        if (!line) await page.waitForTimeout(50);
      }
      check(/: [A-Za-z]+ pictures are not in this build$/.test(line || ''), `a format the build leaves out is named: ${line}`);
    }

    // A file dropped on the screen.
    from = await seenCount();
    const bytes = [...fs.readFileSync(path.join(givenDir, 'mono.pcx'))];
    await page.evaluate((b) => {
      const t = new DataTransfer();
      t.items.add(new File([new Uint8Array(b)], 'mono.pcx'));
      document.getElementById('pelrin-canvas').dispatchEvent(new DragEvent('drop', { dataTransfer: t, bubbles: true }));
    }, bytes);
    await waitFor(from, [nativeOf('mono.pcx')[0]], 'a file dropped on the screen is shown');

    // Zoom out and in: another picture, then the first again.
    const mono = nativeOf('mono.pcx')[0];
    from = await press('-');
    await page.keyboard.press('+');
    const zoomed = await page.waitForFunction(([n, back]) => {
      const since = window.pelrinSeen.slice(n).map((p) => p.hash);
      const other = since.findIndex((h) => h !== back);
      return other >= 0 && since.indexOf(back, other) > other;
    }, [from, mono], { timeout: 30000, polling: 50 }).then(() => true, () => false);
    check(zoomed, '- and + change the zoom and back');
    await page.keyboard.press('Escape');
    const end = await ended(page, 30);
    check(end.state === 'ended' && end.code === 1, `Escape ends the viewer (${end.status}, 1: a file did not load)`);
  });
  console.log(`figures: viewer page test ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

runTest(main);
