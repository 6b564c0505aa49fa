// @ts-check
// The text screen as text: each row's cells as Unicode (code page 437's
// glyphs), trailing blanks dropped, rows as lines. For copying the screen and
// for the accessible copy of it that a screen reader reads.
import { bda } from './bios_data.js';
import { cp437CodePoints } from './cp437.js';

const area = bda.segment * 16; // the data area's linear address
const glyphs = cp437CodePoints.map((codePoint) => String.fromCodePoint(codePoint));

/**
 * The rows of the screen shown now (mode 7 at B000h, the others at B800h).
 * @param {Uint8Array} bytes the program's memory
 * @param {number} base the address of the PC's megabyte in it
 * @returns {string[]} 25 rows
 */
export function screenRows(bytes, base) {
  const mode = bytes[base + area + bda.videoMode];
  const columns = Math.min(bytes[base + area + bda.columns] || 80, 80);
  const video = base + (mode === 7 || mode === 15 ? 0xb0000 : 0xb8000);
  /** @type {string[]} */
  const rows = [];
  for (let row = 0; row < 25; ++row) {
    let text = '';
    for (let column = 0; column < columns; ++column)
      text += glyphs[bytes[video + (row * columns + column) * 2]];
    rows.push(text.replace(/[ \u00a0]+$/, ''));
  }
  return rows;
}
