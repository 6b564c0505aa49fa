// @ts-check
// The canvas beyond 80 columns of colour: mode 7's attributes, underline and
// cursor, a cursor past its row's end, and a 40-column mode's doubled pixels, read back from the page's
// picture as pictures of cells ('#' and '.' for the two colours that matter, '?' for any other).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openProgram, startBrowser } from './browser.mjs';

/** @type {import('./browser.mjs').Session} */
let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

const black = 0x000000,
  grey = 0xaaaaaa,
  white = 0xffffff,
  blue = 0x0000aa,
  cyan = 0x00aaaa;

/**
 * The picture's pixels from (x, y), `width` by 16, in `legend`'s characters.
 * @param {import('./browser.mjs').Page} page @param {number} x @param {number} y @param {number} width
 * @param {Record<number, string>} legend
 */
async function crop(page, x, y, width, legend) {
  const rgb = await page.evaluate(
    (x, y, width) => {
      const picture = /** @type {HTMLCanvasElement} */ (textscreen.display.picture);
      const data = /** @type {CanvasRenderingContext2D} */ (picture.getContext('2d')).getImageData(
        x,
        y,
        width,
        16,
      ).data;
      const pixels = [];
      for (let i = 0; i < data.length; i += 4)
        pixels.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return pixels;
    },
    x,
    y,
    width,
  );
  let picture = '';
  for (let row = 0; row < 16; ++row)
    picture +=
      rgb
        .slice(row * width, (row + 1) * width)
        .map((p) => legend[p] ?? '?')
        .join('') + '\n';
  return picture;
}

/**
 * Waits until the picture of a cell is `expected` (the cursor blinks).
 * @param {import('./browser.mjs').Page} page @param {number} x @param {number} y @param {number} width
 * @param {Record<number, string>} legend @param {string} expected
 */
async function waitForCrop(page, x, y, width, legend, expected) {
  let last = '';
  for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
    last = await crop(page, x, y, width, legend);
    if (last === expected) return;
    await page.evaluate(() => new Promise(requestAnimationFrame));
  }
  assert.equal(last, expected);
}

/** @param {boolean} underline */
const g = (underline) =>
  [
    '........',
    '........',
    '........',
    '........',
    '........',
    '.###.##.',
    '##..##..',
    '##..##..',
    '##..##..',
    '##..##..',
    '##..##..',
    '.#####..',
    '....##..',
    '##..##..',
    '.####...',
    underline ? '########' : '........',
  ].join('\n') + '\n';
/** @param {string} picture */
const swap = (picture) => picture.replace(/[#.]/g, (c) => (c === '#' ? '.' : '#'));

// The attribute table of mode 7: attribute A's letter g in column (A % 16) * 5 + 4, row A / 16 + 1.
/** @param {number} attribute */
const letterOf = (attribute) => [((attribute % 16) * 5 + 3) * 8, Math.floor(attribute / 16) * 16];

test('mode 7 shows the monochrome attributes, the underline on the last line, and the cursor', async () => {
  const page = await openProgram(session, 'lmode7');
  await page.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  /** @type {[number, Record<number, string>, string][]} */
  const cases = [
    [0x07, { [grey]: '#', [black]: '.' }, g(false)], // normal
    [0x0f, { [white]: '#', [black]: '.' }, g(false)], // bright
    [0x01, { [grey]: '#', [black]: '.' }, g(true)], // underlined
    [0x09, { [white]: '#', [black]: '.' }, g(true)], // bright, underlined
    [0x08, { [grey]: '#', [black]: '.' }, g(false)], // foreground 8 is normal
    [0x70, { [grey]: '#', [black]: '.' }, swap(g(false))], // reverse
    [0x1f, { [white]: '#', [grey]: '.' }, g(false)], // any background but 0 is normal
    [0x11, { [grey]: '.' }, g(false).replace(/#/g, '.')], // normal on normal: nothing
    [0x00, { [black]: '.' }, g(false).replace(/#/g, '.')], // black on black
  ];
  for (const [attribute, legend, picture] of cases) {
    const [x, y] = letterOf(attribute);
    assert.equal(await crop(page, x, y, 8, legend), picture, `attribute ${attribute.toString(16)}`);
  }
  // The mode's cursor (the BIOS's lines 11-12) at the start of row 25: the VGA's lines 13-14.
  const blankWithCursor = '........\n'.repeat(13) + '########\n'.repeat(2) + '........\n';
  await waitForCrop(page, 0, 24 * 16, 8, { [grey]: '#', [black]: '.' }, blankWithCursor);
  await page.close();
});

test('a cursor set past the row end shows at its CRT controller address, on the next row', async () => {
  const page = await openProgram(session, 'lcurpast');
  await page.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  // Column 85 of row 3 (0-based) is column 5 of row 4: a blank cell, the VGA's lines 13-14.
  const blankWithCursor = '........\n'.repeat(13) + '########\n'.repeat(2) + '........\n';
  await waitForCrop(page, 5 * 8, 4 * 16, 8, { [grey]: '#', [black]: '.' }, blankWithCursor);
  await page.close();
});

test('a 40-column mode fills the canvas with doubled pixels', async () => {
  const page = await openProgram(session, 'lforty');
  await page.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  // Byte 41h in 07h is in column 26 of row 2: 16 pixels wide.
  const a = [
    '........',
    '........',
    '...#....',
    '..###...',
    '.##.##..',
    '##...##.',
    '##...##.',
    '#######.',
    '##...##.',
    '##...##.',
    '##...##.',
    '##...##.',
    '........',
    '........',
    '........',
    '........',
  ];
  const doubled = a.map((row) => row.replace(/./g, (c) => c + c)).join('\n') + '\n';
  assert.equal(await crop(page, 25 * 16, 16, 16, { [grey]: '#', [black]: '.' }), doubled);
  // Attribute 13h (cyan on blue) holds the shade and the letter of columns 7
  // and 8 of row 9; and the 40th column reaches the canvas's right edge.
  const letter = g(false)
    .split('\n')
    .slice(0, 16)
    .map((row) => row.replace(/./g, (c) => c + c));
  assert.equal(await crop(page, 7 * 16, 8 * 16, 16, { [cyan]: '#', [blue]: '.' }), letter.join('\n') + '\n');
  assert.match(await crop(page, 624, 0, 16, { [grey]: '#', [black]: '.' }), /#/); // byte 27h
  await page.close();
});
