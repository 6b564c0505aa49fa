// @ts-check
// Measures the web build in headless Chromium: the size of each program's
// .wasm (and of its debug file), the bytes the demo's page costs, the page's
// frame rate and cells redrawn per frame while the demo runs, and the time
// from a key's keydown to the frame that shows the program's answer (200
// keys typed into echo_keys 20-60 ms apart: median and 99th percentile),
// and drive C:'s round trip (a call of the drive from the program's worker
// to the drive's and back) and an open and close of a file at the head and
// at the end of a folder of 100 (drive_files). With --screenshot FILE it
// also saves a picture of the demo's page.
//   node tests/web/measure.mjs [--screenshot FILE]   (WEB_SITE_DIR: default build/web/site)
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { openProgram, rowText, screenBytes, site, startBrowser, waitForEnd } from './browser.mjs';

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
  await page.close();

  const cold = await session.browser.newPage();
  const client = await cold.createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.setCacheDisabled', { cacheDisabled: true });
  let bytes = 0;
  client.on('Network.loadingFinished', (event) => {
    bytes += event.encodedDataLength;
  });
  await cold.goto(`${session.address}run.html?program=demo`);
  await cold.waitForFunction(() => textscreen.state === 'running' && textscreen.stats.frames > 2);
  console.log(`demo page: ${bytes} bytes sent`);
  await cold.close();

  const echo = await openProgram(session, 'echo_keys');
  await echo.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  await echo.focus('#keys');
  for (let i = 0; i < 200; ++i) {
    await echo.keyboard.press(i % 78 === 77 ? 'Enter' : 'x');
    await new Promise((resolve) => setTimeout(resolve, 20 + Math.random() * 40));
  }
  await echo.waitForFunction(() => textscreen.latencies.length >= 200, { timeout: 5000 }).catch(() => {});
  /** @param {string} what @param {number[]} values */
  const spread = (what, values) => {
    const sorted = [...values].sort((x, y) => x - y);
    const at = (/** @type {number} */ share) =>
      sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
    console.log(
      `${what}: median ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms, ` +
        `max ${sorted[sorted.length - 1].toFixed(1)} ms over ${sorted.length} keys`,
    );
  };
  const { latencies, frameLatencies } = await echo.evaluate(() => ({
    latencies: textscreen.latencies,
    frameLatencies: textscreen.frameLatencies,
  }));
  spread('key to canvas (the draw done)', latencies);
  spread("key to canvas (the frame's time)", frameLatencies);
  await echo.close();

  // The core walks a folder's listing a call an entry to find a name.
  const drive = await session.browser.newPage();
  await drive.goto(`${session.address}run.html?program=drive_files&file=A.TXT:aGk=`);
  await waitForEnd(drive);
  await drive.evaluate(async () => {
    for (let i = 1; i < 100; ++i)
      await textscreen.drive.put(`F${String(i).padStart(3, '0')}.TXT`, new Blob(['x']));
  });
  const commands = ['calls', '5000', 'A.TXT', 'opens', '1000', 'A.TXT', 'opens', '200', 'F099.TXT'];
  await drive.goto(
    `${session.address}run.html?program=drive_files${commands.map((word) => `&arg=${word}`).join('')}`,
  );
  await waitForEnd(drive);
  const answers = await screenBytes(drive);
  const [calls, opensFirst, opensLast] = [1, 2, 3].map((row) => rowText(answers, row).trim());
  console.log(`drive: a call's round trip, ${calls}`);
  console.log(`drive: an open and close of the first of 100 files, ${opensFirst}; of the last, ${opensLast}`);
  await drive.close();
  const page2 = await openProgram(session, 'demo');
  if (shot > 0) {
    await page2.setViewport({ width: 1320, height: 900 });
    await page2.screenshot({ path: /** @type {`${string}.png`} */ (process.argv[shot + 1]) });
  }
} finally {
  await session.close();
}
