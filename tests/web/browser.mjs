// @ts-check
// The web pages in a real browser: the pages' server started on a free
// localhost port, Debian's Chromium started headless with a fresh profile
// and driven over the DevTools protocol by puppeteer-core, and what a test
// reads from a page: its state, the text screen in memory and the canvas.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium } from './chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const site = process.env.WEB_SITE_DIR || join(here, '../../build/web/site');

// Starts the pages' server on port 0 and resolves with its address.
function startServer() {
  const server = spawn(process.execPath, [join(here, '../../platform/web/serve.mjs'), site, '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    server.stdout.once('data', (line) => resolve({ server, address: String(line).trim() }));
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

// The server and the browser, to be closed with close().
export async function startBrowser() {
  const { server, address } = await startServer();
  const { browser, close } = await launchChromium();
  return {
    address,
    browser,
    async close() {
      await close();
      server.kill();
    },
  };
}

/** @typedef {Awaited<ReturnType<typeof startBrowser>>} Session */
/** @typedef {import('puppeteer-core').Page} Page */
/** @typedef {Page & { errors: string[] }} ProgramPage a page with the errors its scripts threw */

/**
 * Opens run.html for `program` (keys typed ahead as BIOS words, then its
 * arguments) and waits until the program runs.
 * @param {Session} session @param {string} program @param {number[]} [keys] @param {string[]} [args]
 * @returns {Promise<ProgramPage>}
 */
export async function openProgram(session, program, keys = [], args = []) {
  const page = /** @type {ProgramPage} */ (await session.browser.newPage());
  await page.setViewport({ width: 1700, height: 900 });
  /** @type {string[]} */
  const errors = [];
  page.on('pageerror', (error) => errors.push(error instanceof Error ? error.message : String(error)));
  const query =
    (keys.length ? `&keys=${keys.map((k) => k.toString(16)).join(',')}` : '') +
    args.map((arg) => `&arg=${encodeURIComponent(arg)}`).join('');
  await page.goto(`${session.address}run.html?program=${program}${query}`);
  await page.waitForFunction(() => window.textscreen && window.textscreen.state !== 'loading');
  page.errors = errors;
  return page;
}

/**
 * Waits until the program has ended (or could not run) and says how.
 * @param {Page} page
 * @returns {Promise<{ state: string, exitCode: number | null, status: string | null }>}
 */
export const waitForEnd = (page) =>
  page
    .waitForFunction(() => ['ended', 'crashed', 'failed'].includes(textscreen.state))
    .then(() =>
      page.evaluate(() => ({
        state: textscreen.state,
        exitCode: textscreen.exitCode,
        status: document.getElementById('status').textContent,
      })),
    );

// The 4000 bytes of the text screen at B800:0000, as the program left them.
/** @param {Page} page @returns {Promise<number[]>} */
export const screenBytes = (page) =>
  page.evaluate(() => Array.from(new Uint8Array(textscreen.memory.buffer, textscreen.base + 0xb8000, 4000)));

// Rows of text (1-based, 80 columns) and attributes of a screen.
/** @param {number[]} screen @param {number} row */
export const rowText = (screen, row) =>
  String.fromCharCode(...screen.slice((row - 1) * 160, row * 160).filter((_, i) => i % 2 === 0));
/** @param {number[]} screen @param {number} column @param {number} row */
export const attributeAt = (screen, column, row) => screen[((row - 1) * 80 + column - 1) * 2 + 1];

const { cp437CodePoints } = /** @type {{ cp437CodePoints: readonly number[] }} */ (
  await import(pathToFileURL(join(site, 'cp437.js')).href)
);

/**
 * Columns left..right of rows top..bottom (1-based, inclusive) of an
 * 80-column screen, as code page 437's glyphs, one line a row: a literal
 * picture to compare with.
 * @param {number[]} screen @param {number} left @param {number} top @param {number} right @param {number} bottom
 */
export function crop(screen, left, top, right, bottom) {
  const lines = [];
  for (let row = top; row <= bottom; ++row) {
    let line = '';
    for (let column = left; column <= right; ++column)
      line += String.fromCodePoint(cp437CodePoints[screen[((row - 1) * 80 + column - 1) * 2]]);
    lines.push(line);
  }
  return lines.join('\n');
}

/**
 * The same rectangle of attributes, each drawn as the legend's character
 * for it, '?' for any other.
 * @param {number[]} screen @param {number} left @param {number} top @param {number} right @param {number} bottom
 * @param {Record<number, string>} legend
 */
export function attributeCrop(screen, left, top, right, bottom, legend) {
  const lines = [];
  for (let row = top; row <= bottom; ++row) {
    let line = '';
    for (let column = left; column <= right; ++column)
      line += legend[screen[((row - 1) * 80 + column - 1) * 2 + 1]] ?? '?';
    lines.push(line);
  }
  return lines.join('\n');
}

// The canvas's pixels as 0xRRGGBB, row after row (640 x 400).
/** @param {Page} page @returns {Promise<number[]>} */
export const canvasPixels = (page) =>
  page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d')).getImageData(
      0,
      0,
      canvas.width,
      canvas.height,
    ).data;
    const pixels = [];
    for (let i = 0; i < data.length; i += 4) pixels.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return pixels;
  });

// The BIOS words still in the keyboard buffer.
/** @param {Page} page @returns {Promise<number[]>} */
export const keysLeft = (page) =>
  page.evaluate(() => {
    const words = new Uint16Array(textscreen.memory.buffer, textscreen.base + 0x400, 0x20);
    const keys = [];
    for (let at = words[0x1a / 2]; at !== words[0x1c / 2]; at = at + 2 === 0x3e ? 0x1e : at + 2)
      keys.push(words[at / 2]);
    return keys;
  });
