// The PC's text display on a canvas: 80x25 cells of 8x16 pixels drawn from
// video memory with the code page 437 font, the CGA's colours, blinking
// characters (attribute bit 7) and the cursor where and as the BIOS data
// area says. Each frame redraws only the cells that changed since the last:
// a character, an attribute, the blink phase of a blinking cell, or the
// cursor's cell.

import { bda } from './bios_data.js';

const area = bda.segment * 16; // the data area's linear address

export const columns = 80, rows = 25, cellWidth = 8, cellHeight = 16;

// The CGA's sixteen colours as 0xRRGGBB.
export const cgaColours = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

// The CGA blinks characters at 1/32 and the cursor at 1/16 of its 60 Hz
// frame rate: each shows for half the period.
const characterBlinkMs = 16000 / 60, cursorBlinkMs = 8000 / 60;

const pixel = (rgb) => // ImageData is RGBA in memory: ABGR as a little-endian word
  (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16)) >>> 0;
const palette = cgaColours.map(pixel);

// Foreground, background, blink and underline of an attribute; in mode 7
// as the monochrome adapter shows it.
export function attributeLook(attribute, monochrome) {
  const blink = (attribute & 0x80) !== 0;
  if (!monochrome)
    return { fg: attribute & 0x0f, bg: (attribute >> 4) & 0x07, blink, underline: false };
  const fgBits = attribute & 0x07, bgBits = (attribute >> 4) & 0x07;
  const bright = (attribute & 0x08) !== 0;
  if (fgBits === 0 && bgBits === 7) return { fg: 0, bg: 7, blink, underline: false };
  if (fgBits === 0) return { fg: 0, bg: 0, blink, underline: false };
  return { fg: bright ? 15 : 7, bg: 0, blink, underline: fgBits === 1 };
}

// A display for one program's memory; `font` holds 256 glyphs of 16 rows,
// bit 7 leftmost.
export function pcDisplay(canvas, font, memory, base) {
  const bytes = new Uint8Array(memory.buffer);
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(columns * cellWidth, rows * cellHeight);
  const pixels = new Uint32Array(image.data.buffer);
  const shown = new Int16Array(columns * rows * 2).fill(-1); // what each cell shows now
  let shownCursor = -1, shownCursorLook = -1, shownBlinkOff = false, shownMono = false;
  const stats = { frames: 0, cellsDrawn: 0, firstFrame: 0, lastFrame: 0 };

  function drawCell(cell, character, attribute, blinkOff, cursorRows, mono) {
    const look = attributeLook(attribute, mono);
    const fg = palette[look.fg], bg = palette[look.bg];
    const hidden = look.blink && blinkOff;
    const x0 = (cell % columns) * cellWidth, y0 = Math.floor(cell / columns) * cellHeight;
    for (let y = 0; y < cellHeight; ++y) {
      let bits = hidden ? 0 : font[character * cellHeight + y];
      if (look.underline && y === cellHeight - 2 && !hidden) bits = 0xff;
      if (cursorRows & (1 << (y >> 1))) bits = 0xff; // a cursor row covers two font rows
      let at = (y0 + y) * columns * cellWidth + x0;
      for (let x = 0; x < cellWidth; ++x, bits <<= 1) pixels[at++] = bits & 0x80 ? fg : bg;
    }
  }

  // Which of the eight CGA scan lines the cursor covers (0: none). A start
  // line with bit 5 set hides it; a start below the end wraps round.
  function cursorLines(start, end) {
    if (start & 0x20) return 0;
    start &= 0x1f;
    end &= 0x1f;
    let lines = 0;
    for (let line = 0; line < 8; ++line)
      if (start <= end ? line >= start && line <= end : line >= start || line <= end)
        lines |= 1 << line;
    return lines;
  }

  // Draws what changed; returns the number of cells drawn.
  function frame(now, force = false) {
    const mode = bytes[base + area + bda.videoMode];
    const mono = mode === 7;
    const video = base + (mono || mode === 15 ? 0xb0000 : 0xb8000);
    const stride = bytes[base + area + bda.columns] || columns;
    const cursorColumn = bytes[base + area + bda.cursorColumn];
    const cursorRow = bytes[base + area + bda.cursorRow];
    const lines = cursorLines(bytes[base + area + bda.cursorStart], bytes[base + area + bda.cursorEnd]);
    const cursorOn = lines !== 0 && Math.floor(now / cursorBlinkMs) % 2 === 0;
    const cursor = cursorColumn < columns && cursorRow < rows && lines !== 0
        ? cursorRow * columns + cursorColumn : -1;
    const cursorLook = cursorOn ? lines : 0;
    const blinkOff = Math.floor(now / characterBlinkMs) % 2 === 1;
    const blinkChanged = blinkOff !== shownBlinkOff || force || mono !== shownMono;
    let drawn = 0, left = columns, top = rows, right = -1, bottom = -1;
    for (let row = 0; row < rows; ++row) {
      for (let column = 0; column < columns; ++column) {
        const cell = row * columns + column;
        const at = video + (row * stride + column) * 2;
        const character = column < stride ? bytes[at] : 0x20;
        const attribute = column < stride ? bytes[at + 1] : 0x07;
        const isCursor = cell === cursor, wasCursor = cell === shownCursor;
        const dirty = force || shown[cell * 2] !== character || shown[cell * 2 + 1] !== attribute ||
            (blinkChanged && attribute & 0x80) || isCursor !== wasCursor ||
            (isCursor && cursorLook !== shownCursorLook);
        if (!dirty) continue;
        shown[cell * 2] = character;
        shown[cell * 2 + 1] = attribute;
        drawCell(cell, character, attribute, blinkOff, isCursor ? cursorLook : 0, mono);
        ++drawn;
        left = Math.min(left, column);
        right = Math.max(right, column);
        top = Math.min(top, row);
        bottom = Math.max(bottom, row);
      }
    }
    shownCursor = cursor;
    shownCursorLook = cursorLook;
    shownBlinkOff = blinkOff;
    shownMono = mono;
    if (drawn > 0)
      context.putImageData(image, 0, 0, left * cellWidth, top * cellHeight,
                           (right - left + 1) * cellWidth, (bottom - top + 1) * cellHeight);
    stats.frames += 1;
    stats.cellsDrawn += drawn;
    if (!stats.firstFrame) stats.firstFrame = now;
    stats.lastFrame = now;
    return drawn;
  }

  return { frame, stats };
}
