// @ts-check
// Waits until a program's page has shown each of the given pictures, pixel
// for pixel, leaving out the pixels a mask names: the page's half of the
// look's comparison with DOSBox (tests/dos/look_test.cpp), read from the
// page's picture (the VGA's pixels the canvas shows). The screen blinks, so
// each picture is waited for in its own phase.
//   node tests/web/canvas_shows.mjs PROGRAM MASK PICTURE...
// PICTURE: 640x400 pixels as R, G, B bytes, row after row; MASK: a byte a
// pixel, non-zero where the pixel is left out. Prints, for each picture, the
// fewest pixels the page's picture differed from it by; exits with 0 when
// the page showed every picture, 1 when it did not within 20 s.
import { readFileSync } from 'node:fs';
import { openProgram, startBrowser } from './browser.mjs';

const [program, maskFile, ...pictureFiles] = process.argv.slice(2);
const pixels = 640 * 400;
const mask = readFileSync(maskFile);
const pictures = pictureFiles.map((file) => readFileSync(file));
if (mask.length !== pixels || pictures.some((p) => p.length !== pixels * 3))
  throw new Error('a picture or the mask is not of 640x400 pixels');

const session = await startBrowser();
let status = 1;
try {
  const page = await openProgram(session, program);
  await page.evaluate(
    (mask, pictures) => {
      const decode = (/** @type {string} */ text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      window.lookCheck = { mask: decode(mask), pictures: pictures.map(decode), fewest: [] };
      window.lookCheck.fewest = window.lookCheck.pictures.map(() => Infinity);
    },
    mask.toString('base64'),
    pictures.map((p) => p.toString('base64')),
  );
  try {
    await page.waitForFunction(
      () => {
        const check = window.lookCheck;
        const picture = /** @type {HTMLCanvasElement} */ (textscreen.display.picture);
        const data = /** @type {CanvasRenderingContext2D} */ (picture.getContext('2d')).getImageData(
          0,
          0,
          640,
          400,
        ).data;
        check.pictures.forEach((/** @type {Uint8Array} */ picture, /** @type {number} */ n) => {
          if (check.fewest[n] === 0) return;
          let differ = 0;
          for (let i = 0; i < 640 * 400; ++i)
            if (
              !check.mask[i] &&
              (data[i * 4] !== picture[i * 3] ||
                data[i * 4 + 1] !== picture[i * 3 + 1] ||
                data[i * 4 + 2] !== picture[i * 3 + 2])
            )
              ++differ;
          check.fewest[n] = Math.min(check.fewest[n], differ);
        });
        return check.fewest.every((/** @type {number} */ n) => n === 0);
      },
      { polling: 'raf', timeout: 20000 },
    );
    status = 0;
  } catch (error) {
    if (!String(error).includes('exceeded')) throw error;
  }
  const fewest = await page.evaluate(() => window.lookCheck.fewest);
  console.log(fewest.join(' '));
} finally {
  await session.close();
}
process.exit(status);
