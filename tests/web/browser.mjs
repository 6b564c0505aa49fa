// @ts-check
// The web pages in a real browser: the pages' server started on a free
// localhost port, Debian's Chromium started headless with a fresh profile
// and driven over the DevTools protocol by puppeteer-core, and what a test
// reads from a page: its state, the text screen in memory and the picture
// its canvas shows; with the sizes and offsets the build generated; and a
// proxy that counts what the server sends.
import { spawn } from 'node:child_process';
import { connect, createServer } from 'node:net';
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

/**
 * @typedef {object} Answer what the server sent for one request, as the proxy passed it on
 * @property {string} target the request's target (its path and query)
 * @property {number} status
 * @property {number} bytes every byte of the answer, its headers included
 */

/**
 * A proxy in front of the pages' server at `address` that counts every byte
 * the server sends through it, by the request each answers: a browser asks
 * one request at a time on a connection (HTTP/1.1 without pipelining), and a
 * GET's head ends at its first empty line. Counted before the browser gets
 * them, so whatever the browser has used is counted. To be closed with close().
 * @param {string} address
 */
export async function countingProxy(address) {
  const { hostname, port } = new URL(address);
  /** @type {Answer[]} */
  const answers = [];
  /** @type {Set<import('node:net').Socket>} */
  const sockets = new Set();
  const proxy = createServer((browser) => {
    const server = connect(Number(port), hostname);
    /** @type {Answer | null} */
    let current = null;
    let head = '';
    for (const socket of [browser, server]) {
      sockets.add(socket);
      socket.on('error', () => {
        browser.destroy();
        server.destroy();
      });
      socket.on('close', () => sockets.delete(socket));
    }
    browser.on('data', (chunk) => {
      head += chunk.toString('latin1');
      for (let end = head.indexOf('\r\n\r\n'); end >= 0; end = head.indexOf('\r\n\r\n')) {
        current = { target: head.slice(0, head.indexOf('\r\n')).split(' ')[1] ?? '', status: 0, bytes: 0 };
        answers.push(current);
        head = head.slice(end + 4);
      }
      server.write(chunk);
    });
    server.on('data', (chunk) => {
      if (current?.bytes === 0) {
        const statusLine = chunk.subarray(0, 12).toString('latin1');
        current.status = Number(/^HTTP\/1\.1 (\d{3})/.exec(statusLine)?.[1]);
      }
      if (current) current.bytes += chunk.length;
      browser.write(chunk);
    });
    browser.on('end', () => server.end());
    server.on('end', () => browser.end());
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', () => resolve(null)));
  proxy.unref(); // a test that fails before close() still ends
  const at = /** @type {import('node:net').AddressInfo} */ (proxy.address());
  return {
    address: `http://127.0.0.1:${at.port}/`,
    answers,
    sent: () => answers.reduce((sum, answer) => sum + answer.bytes, 0),
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => proxy.close(() => resolve(null)));
    },
  };
}

/** @typedef {import('puppeteer-core').Page} Page */
/** @typedef {Page & { errors: string[] }} ProgramPage a page with the errors its scripts threw */

/**
 * Opens run.html for `program` (keys typed ahead as BIOS words, then its
 * arguments, and what the tests make its drive do, as the page's
 * window.textscreenDriveHooks) and waits until the program runs.
 * @param {Session} session @param {string} program @param {number[]} [keys] @param {string[]} [args]
 * @param {object} [driveHooks]
 * @returns {Promise<ProgramPage>}
 */
export async function openProgram(session, program, keys = [], args = [], driveHooks = undefined) {
  const page = /** @type {ProgramPage} */ (await session.browser.newPage());
  await page.setViewport({ width: 1700, height: 900 });
  if (driveHooks)
    await page.evaluateOnNewDocument(
      (hooks) => Object.assign(window, { textscreenDriveHooks: hooks }),
      driveHooks,
    );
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

// What the build generated from the C++ headers and the link: the BIOS data
// area's offsets, code page 437's glyphs, the memory's pages and the look's sizes.
/** @param {string} file */
const generated = (file) => import(pathToFileURL(join(site, file)).href);
export const { bda } = /** @type {{ bda: Readonly<Record<string, number>> }} */ (
  await generated('bios_data.js')
);
const { cp437CodePoints } = /** @type {{ cp437CodePoints: readonly number[] }} */ (
  await generated('cp437.js')
);
export const { memoryPages } = /** @type {{ memoryPages: { initial: number, maximum: number } }} */ (
  await generated('memory.js')
);
export const { cellWidth, cellHeight, pictureWidth, pictureHeight } =
  /** @type {{ cellWidth: number, cellHeight: number, pictureWidth: number, pictureHeight: number }} */ (
    await generated('look.js')
  );

// The text screen of the colour modes: 80 columns by 25 rows of a character
// and an attribute byte each, at B800:0000; the BIOS data area at 0040:0000.
export const columns = 80,
  rows = 25;
export const rowBytes = columns * 2,
  screenSize = rows * rowBytes;
export const colourText = 0xb8000; // in the PC's megabyte
export const dataArea = bda.segment * 16;

// The bytes of the text screen, as the program left them.
/** @param {Page} page @returns {Promise<number[]>} */
export const screenBytes = (page) =>
  page.evaluate(
    (at, size) => Array.from(new Uint8Array(textscreen.memory.buffer, textscreen.base + at, size)),
    colourText,
    screenSize,
  );

// Rows of text (1-based, 80 columns) and attributes of a screen.
/** @param {number[]} screen @param {number} row */
export const rowText = (screen, row) =>
  String.fromCharCode(...screen.slice((row - 1) * rowBytes, row * rowBytes).filter((_, i) => i % 2 === 0));
/** @param {number[]} screen @param {number} column @param {number} row */
export const attributeAt = (screen, column, row) => screen[((row - 1) * columns + column - 1) * 2 + 1];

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
      line += String.fromCodePoint(cp437CodePoints[screen[((row - 1) * columns + column - 1) * 2]]);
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
      line += legend[attributeAt(screen, column, row)] ?? '?';
    lines.push(line);
  }
  return lines.join('\n');
}

// The picture the page shows, its pixels as 0xRRGGBB, row after row: the
// VGA's 640 x 400, drawn off the page and copied to the canvas.
/** @param {Page} page @returns {Promise<number[]>} */
export const canvasPixels = (page) =>
  page.evaluate(() => {
    const picture = /** @type {HTMLCanvasElement} */ (textscreen.display.picture);
    const data = /** @type {CanvasRenderingContext2D} */ (picture.getContext('2d')).getImageData(
      0,
      0,
      picture.width,
      picture.height,
    ).data;
    const pixels = [];
    for (let i = 0; i < data.length; i += 4) pixels.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return pixels;
  });

// The BIOS words still in the keyboard buffer.
/** @param {Page} page @returns {Promise<number[]>} */
export const keysLeft = (page) =>
  page.evaluate(
    (area, { keyboardHead, keyboardTail, keyboardFirst, keyboardPast }) => {
      const bytes = new DataView(textscreen.memory.buffer, textscreen.base + area, keyboardPast);
      const word = (/** @type {number} */ at) => bytes.getUint16(at, true);
      const keys = [];
      for (
        let at = word(keyboardHead);
        at !== word(keyboardTail);
        at = at + 2 === keyboardPast ? keyboardFirst : at + 2
      )
        keys.push(word(at));
      return keys;
    },
    dataArea,
    bda,
  );
