// @ts-check
// The programs' pages in headless Chromium: the demo, the halt and error
// reports, Ctrl-C as Ctrl-Break, and the page's picture read back pixel by pixel.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  attributeCrop,
  bda,
  cellHeight,
  cellWidth,
  colourText,
  columns,
  crop,
  canvasPixels,
  dataArea,
  keysLeft,
  openProgram,
  pictureWidth,
  rowBytes,
  rowText,
  rows,
  screenBytes,
  site,
  startBrowser,
  waitForEnd,
} from './browser.mjs';

/** @type {import('./browser.mjs').Session} */
let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

const banner = 'Nimrel '.repeat(11) + '   ';
const blankRow = ' '.repeat(columns);
const keyQ = 0x1071,
  keyA = 0x1e61,
  keyEnter = 0x1c0d;
const cyan = 0x03; // the banner's attribute, cyan on black
const bannerRows = rows - 1; // the demo leaves the last row blank

/** @param {number[]} screen */
function assertBanner(screen) {
  for (let row = 1; row <= bannerRows; ++row) assert.equal(rowText(screen, row), banner, `row ${row}`);
  assert.equal(rowText(screen, rows), blankRow);
}

// The attribute bytes of the banner's rows, with their indexes in the screen.
/** @param {number[]} screen */
const bannerAttributes = (screen) =>
  screen.slice(0, bannerRows * rowBytes).flatMap((byte, at) => (at % 2 === 1 ? [{ at, byte }] : []));

// The fault a report shows: its message and its address, as SSSS:OOOO.
/** @param {number[]} screen @param {number} row */
function reportedFault(screen, row) {
  const found = /(Fatal Error \d+|Critical Error \d+) at ([0-9A-F]{4}):([0-9A-F]{4})/.exec(
    rowText(screen, row),
  );
  assert.ok(found, rowText(screen, row));
  return { message: found[1], segment: found[2], offset: parseInt(found[3], 16) };
}

// The report boxes as the screen shows them: columns 10-70 of rows 10-15
// (the fault address masked), and the attributes of the box and the cells
// around it (columns 9-71, rows 9-16).
/**
 * @param {number[]} screen
 * @param {string} picture
 * @param {string} attributes
 */
function assertReportBox(screen, picture, attributes) {
  const text = crop(screen, 10, 10, 70, 15).replace(/at [0-9A-F]{4}:[0-9A-F]{4}/, 'at SSSS:OOOO');
  assert.equal(text, picture);
  assert.equal(attributeCrop(screen, 9, 9, 71, 16, { 0x1f: 'W', 0x4f: 'R', 0x07: '.' }), attributes);
}
/** @param {string} inside the box's attribute @param {string} [edge] around it */
const boxAttributes = (inside, edge = '.') =>
  [edge.repeat(63), ...Array(6).fill(`${edge}${inside.repeat(61)}${edge}`), edge.repeat(63)].join('\n');
const haltBox = [
  '╔═════════════════════ Program Halted ══════════════════════╗',
  '║Exit Code = 42                                             ║',
  '║                                                           ║',
  '║                                                           ║',
  '║                                                           ║',
  '╚═══════════════════════════════════════════════════════════╝',
].join('\n');
const consumerBox = [
  '╔═════════════════════ Program Halted ══════════════════════╗',
  '║Exit Code = 42                                             ║',
  '║consumer done                                              ║',
  '║                                                           ║',
  '║                                                           ║',
  '╚═══════════════════════════════════════════════════════════╝',
].join('\n');
const divideBox = [
  '╔═════════════════════════ ERROR ═══════════════════════════╗',
  '║Fatal Error 200 at SSSS:OOOO                               ║',
  '║Press a key...                                             ║',
  '║                                                           ║',
  '║                                                           ║',
  '╚═══════════════════════════════════════════════════════════╝',
].join('\n');

test('the demo with a key typed ahead leaves the banner all cyan, the key, and exit code 0', async () => {
  const page = await openProgram(session, 'demo', [keyQ]);
  const end = await waitForEnd(page);
  assert.equal(end.exitCode, 0);
  assert.equal(end.status, 'ended with exit code 0');
  const screen = await screenBytes(page);
  assertBanner(screen);
  for (const { at, byte } of bannerAttributes(screen)) assert.equal(byte, cyan, `attribute byte ${at}`);
  assert.deepEqual(await keysLeft(page), [keyQ]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the demo recolours letters until a key typed in the page ends it with 0', async () => {
  const page = await openProgram(session, 'demo');
  const enough = 1000; // of the banner's 1920 cells
  await page.waitForFunction(
    (at, bytes, cyan, enough) => {
      const screen = new Uint8Array(textscreen.memory.buffer, textscreen.base + at, bytes);
      let recoloured = 0;
      for (let i = 1; i < bytes; i += 2) recoloured += Number(screen[i] !== cyan);
      return recoloured > enough;
    },
    {},
    colourText,
    bannerRows * rowBytes,
    cyan,
    enough,
  );
  assert.equal(await page.evaluate(() => textscreen.state), 'running');
  await page.focus('#keys');
  await page.keyboard.press('a');
  const end = await waitForEnd(page);
  assert.equal(end.exitCode, 0);
  const screen = await screenBytes(page);
  assertBanner(screen);
  const [blue, white] = [0x01, 0x0f]; // the colours the demo picks from, on black
  for (const { at, byte } of bannerAttributes(screen))
    assert.ok(byte >= blue && byte <= white, `attribute byte ${at}: ${byte}`);
  assert.deepEqual(await keysLeft(page), [keyA]);
  await page.close();
});

test('a halt with a code shows the blue report and the exit status beside the screen', async () => {
  const page = await openProgram(session, 'halt42');
  const end = await waitForEnd(page);
  assert.equal(end.exitCode, 42);
  assert.equal(end.status, 'ended with exit code 42');
  assertReportBox(await screenBytes(page), haltBox, boxAttributes('W'));
  await page.close();
});

test("a program of one's own, built unchanged for the web, halts with its report and message", async () => {
  const page = await openProgram(session, 'consumer');
  assert.equal((await waitForEnd(page)).exitCode, 42);
  const screen = await screenBytes(page);
  assert.ok(rowText(screen, 5).includes(' Hello from a consumer '), rowText(screen, 5));
  // The exit message follows the report, inside its box.
  // Beside rows 9-13 of the box, the program's own frame in colours of its own.
  const consumerAttributes = boxAttributes('W').split('\n');
  for (let row = 0; row < 5; ++row) consumerAttributes[row] = `?${consumerAttributes[row].slice(1, -1)}?`;
  consumerAttributes[0] = '?'.repeat(63);
  assertReportBox(screen, consumerBox, consumerAttributes.join('\n'));
  await page.close();
});

// Where a code-section offset of a .wasm lies: the instruction there and
// the function around it, from the toolchain's disassembler. The .wasm has
// no names: the function's comes from its debug twin, whose code is the
// same (the same instruction at the offset in both).
/** @param {string} program @param {number} offset */
function disassembledAt(program, offset) {
  const objdump = process.env.LLVM_OBJDUMP || 'llvm-objdump';
  /** @param {string} file */
  const at = (file) => {
    const listing = execFileSync(objdump, ['-d', join(site, 'programs', file)], {
      encoding: 'utf8',
      maxBuffer: 1 << 26,
    });
    let fn = '';
    for (const line of listing.split('\n')) {
      const name = /^[0-9a-f]+ <(.+)>:$/.exec(line);
      if (name) fn = name[1];
      const instruction = /^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*(\S+)/.exec(line);
      if (instruction && parseInt(instruction[1], 16) === offset) return { fn, op: instruction[2] };
    }
    return null;
  };
  const [shipped, debug] = [at(`${program}.wasm`), at(`${program}.wasm.debug`)];
  return shipped && shipped.op === debug?.op ? { fn: debug.fn, op: shipped.op } : { shipped, debug };
}

test('a division by zero shows the red report at the faulting divide, waits for a key, ends with 200', async () => {
  const page = await openProgram(session, 'divzero');
  await page.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  assert.equal(await page.evaluate(() => textscreen.state), 'running');
  const screen = await screenBytes(page);
  assertReportBox(screen, divideBox, boxAttributes('R'));
  const fault = reportedFault(screen, 11);
  assert.deepEqual([fault.message, fault.segment], ['Fatal Error 200', '0000']);
  assert.deepEqual(disassembledAt('divzero', fault.offset), { fn: 'divide_by_zero_now', op: 'i32.div_s' });

  await page.focus('#keys');
  await page.keyboard.press('Enter');
  const end = await waitForEnd(page);
  assert.equal(end.exitCode, 200);
  assert.deepEqual(await keysLeft(page), []); // the report took the key
  assert.ok(!rowText(await screenBytes(page), 1).includes('Runtime error'));
  await page.close();
});

test('a failed I/O check is reported at the call of the check, in the function that made it', async () => {
  const page = await openProgram(session, 'criterr', [keyEnter]);
  assert.equal((await waitForEnd(page)).exitCode, 152);
  const fault = reportedFault(await screenBytes(page), 11);
  assert.deepEqual([fault.message, fault.segment], ['Critical Error 152', '0000']);
  assert.deepEqual(disassembledAt('criterr', fault.offset), { fn: 'critical_error_program()', op: 'call' });
  await page.close();
});

test("the heap's errors are reported at the call that failed, in the function that made it", async () => {
  for (const [argument, code, fn] of [
    ['full', 203, 'heap_full_now'],
    ['twice', 204, 'heap_twice_now'],
    ['new', 203, 'heap_new_now'],
    ['delete', 204, 'heap_delete_now'],
  ]) {
    const page = await openProgram(session, 'heaperr', [keyEnter], [String(argument)]);
    assert.equal((await waitForEnd(page)).exitCode, code, String(argument));
    const fault = reportedFault(await screenBytes(page), 11);
    assert.deepEqual([fault.message, fault.segment], [`Fatal Error ${code}`, '0000']);
    assert.deepEqual(disassembledAt('heaperr', fault.offset), { fn, op: 'call' });
    await page.close();
  }
});

// The stack lies below the data in the memory: one that overflows traps
// below address 0 instead of running into the PC's memory (whose screen
// would show the frames' bytes, or the engine's own stack run out first).
test("a stack that overflows ends the program as a crash, with the engine's message", async () => {
  const page = await openProgram(session, 'heaperr', [], ['stack']);
  const end = await waitForEnd(page);
  assert.equal(end.state, 'crashed');
  assert.equal(end.exitCode, null);
  assert.match(String(end.status), /^crashed: memory access out of bounds/);
  assert.equal(rowText(await screenBytes(page), 1).trimEnd(), 'Recursing without end...');
  await page.close();
});

test('a key typed ahead answers the error report at once', async () => {
  const page = await openProgram(session, 'divzero', [keyEnter]);
  assert.equal((await waitForEnd(page)).exitCode, 200);
  await page.close();
});

test('Ctrl-C in the page is Ctrl-Break: the demo ends with ^C and 255 once a key stops its loop', async () => {
  const page = await openProgram(session, 'demo');
  await page.focus('#keys');
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  // Only noted: the loop makes no service call, so the break waits for its end.
  await page.waitForFunction(() => textscreen.keyboard.breakPending());
  assert.equal(await page.evaluate(() => textscreen.state), 'running');
  await page.keyboard.press('x');
  const end = await waitForEnd(page);
  assert.equal(end.exitCode, 255);
  const screen = await screenBytes(page);
  assert.ok(rowText(screen, 1).startsWith('^C'), rowText(screen, 1));
  assert.equal(rowText(screen, 2), banner);
  await page.close();
});

test('Ctrl-C ends a key wait: the error report then ends with 255', async () => {
  const page = await openProgram(session, 'divzero');
  await page.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  await page.focus('#keys');
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  assert.equal((await waitForEnd(page)).exitCode, 255);
  assert.match(crop(await screenBytes(page), 1, 12, columns, 12), /║Press a key\.\.\.\^C {2}/);
  await page.close();
});

// The canvas as the screen bytes, the font and the CGA colours make it: an
// attribute's low nibble the foreground, the next three bits the background
// (bit 7 blinks).
const cga = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa, 0x555555, 0x5555ff,
  0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];
const font = readFileSync(join(site, 'cp437-8x16.bin'));
const leftmostBit = 0x80; // of a glyph's row
/** @param {number} character @param {number} attribute @param {number} x @param {number} y */
const cellPixel = (character, attribute, x, y) =>
  (font[character * cellHeight + y] << x) & leftmostBit ? cga[attribute & 0x0f] : cga[(attribute >> 4) & 7];
const cells = columns * rows;

// The cursor's cell (0-based, row after row), as the BIOS data area has it.
/** @param {import('./browser.mjs').Page} page */
const cursorCell = (page) =>
  page.evaluate(
    (area, { cursorRow, cursorColumn }, columns) => {
      const data = new Uint8Array(textscreen.memory.buffer, textscreen.base + area, cursorRow + 1);
      return data[cursorRow] * columns + data[cursorColumn];
    },
    dataArea,
    bda,
    columns,
  );

test('the canvas shows the screen: cell centres and every pixel match the font and the CGA colours', async () => {
  const page = await openProgram(session, 'halt42');
  await waitForEnd(page);
  const screen = await screenBytes(page);
  const pixels = await canvasPixels(page);
  const cursor = await cursorCell(page);
  // Read back at the cell centres: the box's title row, in blue and white.
  const [middleX, middleY] = [cellWidth / 2, cellHeight / 2];
  /** @param {number} column @param {number} row */
  const centre = (column, row) =>
    pixels[((row - 1) * cellHeight + middleY) * pictureWidth + (column - 1) * cellWidth + middleX];
  const names = { [cga[1]]: 'b', [cga[15]]: 'W', [cga[0]]: '.' };
  /** @param {number} row */
  const picture = (row) =>
    Array.from({ length: columns }, (_, c) => names[centre(c + 1, row)] ?? '?').join('');
  /** @param {number} row */
  const expectedCentres = (row) =>
    Array.from({ length: columns }, (_, c) => {
      const cell = ((row - 1) * columns + c) * 2;
      return names[cellPixel(screen[cell], screen[cell + 1], middleX, middleY)];
    }).join('');
  for (const row of [9, 10, 11, 15, 16]) assert.equal(picture(row), expectedCentres(row), `row ${row}`);
  assert.equal(picture(9), '.'.repeat(columns));
  // Columns 10-70: the box.
  assert.match(picture(11).slice(9, 70), /^[bW]+$/);
  assert.equal(picture(12).slice(9, 70), picture(13).slice(9, 70));

  // Every pixel of every cell but the blinking cursor's.
  for (let cell = 0; cell < cells; ++cell) {
    if (cell === cursor) continue;
    const x0 = (cell % columns) * cellWidth,
      y0 = Math.floor(cell / columns) * cellHeight;
    for (let y = 0; y < cellHeight; ++y)
      for (let x = 0; x < cellWidth; ++x)
        if (
          pixels[(y0 + y) * pictureWidth + x0 + x] !== cellPixel(screen[cell * 2], screen[cell * 2 + 1], x, y)
        )
          assert.fail(`cell ${(cell % columns) + 1},${Math.floor(cell / columns) + 1} pixel ${x},${y}`);
  }
  await page.close();
});

// Polls the picture until a cell has shown each of `looks`: its number of
// pixels brighter than `above` (a channel's value 0-255).
/**
 * @param {import('./browser.mjs').Page} page @param {number} column @param {number} row
 * @param {number[]} looks @param {number} [above]
 */
async function waitForLooks(page, column, row, looks, above = 0) {
  await page.waitForFunction(
    (x, y, width, height, looks, above) => {
      const picture = /** @type {HTMLCanvasElement} */ (textscreen.display.picture);
      const data = /** @type {CanvasRenderingContext2D} */ (picture.getContext('2d')).getImageData(
        x,
        y,
        width,
        height,
      ).data;
      let lit = 0;
      for (let i = 0; i < data.length; i += 4)
        lit += Number(Math.max(data[i], data[i + 1], data[i + 2]) > above);
      window.seenLooks ??= new Set();
      window.seenLooks.add(lit);
      return looks.every((n) => window.seenLooks?.has(n));
    },
    { polling: 20 },
    (column - 1) * cellWidth,
    (row - 1) * cellHeight,
    cellWidth,
    cellHeight,
    looks,
    above,
  );
  await page.evaluate(() => {
    window.seenLooks = undefined;
  });
}

test('the cursor blinks where and as the BIOS has it, and so does a cell with attribute bit 7', async () => {
  const page = await openProgram(session, 'halt42');
  await waitForEnd(page);
  const cellPixels = cellWidth * cellHeight;
  // The ending leaves the cursor at the top-left, the BIOS's lines 6-7,
  // which a VGA draws on lines 13-14 of its 16: two rows of pixels.
  await waitForLooks(page, 1, 1, [0, 2 * cellWidth]);
  // A program's cursor shape and place (BIOS data area), then a blinking cell.
  const fullBlock = 0xdb,
    blinkingWhiteOnBlue = 0x9f,
    blue = 0xaa; // the brightest channel of blue: white is brighter
  await page.evaluate(
    (area, { cursorColumn, cursorRow, cursorStart, cursorEnd }, video, rowBytes, fullBlock, attribute) => {
      const data = new Uint8Array(textscreen.memory.buffer, textscreen.base + area, cursorStart + 1);
      data[cursorColumn] = 4;
      data[cursorRow] = 2;
      data[cursorStart] = 0;
      data[cursorEnd] = 7; // column 5, row 3: lines 0-7 of the BIOS's 8, a full block
      const screen = new Uint8Array(textscreen.memory.buffer, textscreen.base + video, 3 * rowBytes);
      const cell = 2 * rowBytes + 1 * 2; // column 2, row 3
      screen[cell] = fullBlock;
      screen[cell + 1] = attribute;
    },
    dataArea,
    bda,
    colourText,
    rowBytes,
    fullBlock,
    blinkingWhiteOnBlue,
  );
  await waitForLooks(page, 5, 3, [0, cellPixels]);
  await waitForLooks(page, 2, 3, [0, cellPixels], blue); // white when shown, blue when hidden
  await page.close();
});

test('the whole screen and its status fit the window, at a whole number of pixels a pixel', async () => {
  const page = await openProgram(session, 'halt42');
  for (const [width, height, shown] of [
    [1700, 900, 1280],
    [1366, 680, 640],
    [1100, 600, 640],
    [1600, 760, 640],
  ]) {
    await page.setViewport({ width, height });
    await page.waitForFunction((shown) => textscreen.place.width === shown, {}, shown).catch(() => {}); // the page lays out again on its resize event
    const box = await page.evaluate(() => {
      const canvas = document.getElementById('screen').getBoundingClientRect();
      const status = document.getElementById('status').getBoundingClientRect();
      return {
        width: textscreen.place.width,
        right: canvas.right,
        bottom: canvas.bottom,
        statusRight: status.right,
        page: document.documentElement.scrollWidth,
      };
    });
    const at = `${width}x${height}`;
    assert.equal(box.width, shown, at);
    assert.ok(
      box.bottom <= height && box.statusRight <= width && box.page <= width,
      `${at}: ${JSON.stringify(box)}`,
    );
  }
  await page.close();
});
