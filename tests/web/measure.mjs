// @ts-check
// Measures the web build in headless Chromium: the size of each program's
// .wasm, and the page's frame rate and cells redrawn per frame while the
// demo runs. With --screenshot FILE it also saves a picture of the demo's page.
//   node tests/web/measure.mjs [--screenshot FILE]   (WEB_SITE_DIR: default build/web/site)
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { openProgram, site, startBrowser } from './browser.mjs';

const shot = process.argv.indexOf('--screenshot');
for (const file of readdirSync(join(site, 'programs')).sort())
  console.log(`${file.padEnd(24)} ${statSync(join(site, 'programs', file)).size} bytes`);

const session = await startBrowser();
try {
  const page = await openProgram(session, 'demo');
  const sample = () => page.evaluate(() => ({ now: performance.now(), ...textscreen.stats }));
  await new Promise((resolve) => setTimeout(resolve, 1000)); // past the first full draw
  const first = await sample();
  await new Promise((resolve) => setTimeout(resolve, 5000));
  const last = await sample();
  const frames = last.frames - first.frames,
    seconds = (last.now - first.now) / 1000;
  console.log(
    `demo: ${(frames / seconds).toFixed(1)} frames/s over ${seconds.toFixed(1)} s, ` +
      `${((last.cellsDrawn - first.cellsDrawn) / frames).toFixed(0)} cells redrawn a frame`,
  );
  if (shot > 0) {
    await page.setViewport({ width: 1700, height: 860 });
    await page.screenshot({ path: process.argv[shot + 1] });
  }
} finally {
  await session.close();
}
