// @ts-check
// The PC's text display on a canvas, drawn from video memory as a VGA shows
// it: the code page 437 font, the colours and monochrome look, the 40-column
// modes with doubled pixels, blinking characters and the cursor where and as
// the BIOS data area says. Every value of the look comes from look.js, which
// the build generates from the host's own description (platform/look/look.h),
// so the canvas and the host's pictures cannot differ. Each frame redraws only
// the cells that changed since the last: a character, an attribute, the blink
// phase of a blinking cell, or the cursor's cell; a new mode redraws all.
//
// The cells are drawn on the picture, a canvas of the VGA's 640x400 pixels
// kept off the page (what Save picture saves), and copied from it to the
// page's canvas, the view, which the page sizes in device pixels: each
// pixel as a square of a whole number of them, or zoomed (nearest pixel when
// larger than the picture, smoothed when smaller).

import {
  cellHeight,
  cellWidth,
  characterBlinkFrames,
  colourLook,
  cursorBlinkFrames,
  cursorCover,
  cursorCell,
  modeLook,
  monoLook,
  narrowColumns,
  palette,
  pictureHeight,
  pictureWidth,
  refreshMillihertz,
  underlineLine,
} from './look.js';
import { bda } from './bios_data.js';

const area = bda.segment * 16; // the BIOS data area's linear address

export const columns = 80,
  rows = 25;
export { cellHeight, cellWidth };

/** @param {number} rgb */
const pixel = (rgb) =>
  // ImageData is RGBA in memory: ABGR as a little-endian word
  (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16)) >>> 0;
const colours = palette.map(pixel);

/** The display's frame at `now` (milliseconds), at the VGA's refresh rate. @param {number} now */
export const frameAt = (now) => Math.floor((now * refreshMillihertz) / 1e6);

/**
 * Where the view shows the picture, in the view's pixels: its rectangle, and
 * `zoom` the view's pixels a picture pixel takes across (whole when the
 * picture is shown pixel for pixel).
 * @typedef {{ x: number, y: number, width: number, height: number, zoom: number }} Place
 */

/**
 * A display for one program's memory, shown on `view`; `font` holds 256
 * glyphs of 16 rows, bit 7 leftmost.
 * @param {HTMLCanvasElement} view
 * @param {Uint8Array} font
 * @param {WebAssembly.Memory} memory
 * @param {number} base where the PC's megabyte starts in `memory`
 * @param {Place} place
 */
export function pcDisplay(view, font, memory, base, place) {
  const bytes = new Uint8Array(memory.buffer);
  const picture = document.createElement('canvas');
  picture.width = pictureWidth;
  picture.height = pictureHeight;
  const context = /** @type {CanvasRenderingContext2D} */ (picture.getContext('2d', { alpha: false }));
  const viewContext = /** @type {CanvasRenderingContext2D} */ (view.getContext('2d', { alpha: false }));
  const image = context.createImageData(pictureWidth, pictureHeight);
  const pixels = new Uint32Array(image.data.buffer);
  const shown = new Int16Array(columns * rows * 2).fill(-1); // what each cell shows now
  let shownCursor = -1,
    shownCursorLines = -1,
    shownBlinkOff = false,
    shownLayout = -1;
  const stats = { frames: 0, cellsDrawn: 0, firstFrame: 0, lastFrame: 0 };

  /**
   * @param {number} x0 @param {number} y0 the cell's top-left pixel
   * @param {number} scale pixels a font pixel is wide
   * @param {number} character
   * @param {number} look the attribute's packed look (look.js)
   * @param {boolean} blinkOff
   * @param {number} cursorLines bit N: the cursor covers line N
   */
  function drawCell(x0, y0, scale, character, look, blinkOff, cursorLines) {
    const fg = colours[look & 0x0f],
      bg = colours[(look >> 4) & 0x0f];
    const hidden = (look & 0x200) !== 0 && blinkOff;
    const underline = (look & 0x100) !== 0 && !hidden;
    for (let y = 0; y < cellHeight; ++y) {
      let bits = hidden ? 0 : font[character * cellHeight + y];
      if (underline && y === underlineLine) bits = 0xff;
      if (cursorLines & (1 << y)) bits = 0xff;
      let at = (y0 + y) * pictureWidth + x0;
      for (let x = 0; x < cellWidth; ++x, bits <<= 1)
        for (let dx = 0; dx < scale; ++dx) pixels[at++] = bits & 0x80 ? fg : bg;
    }
  }

  /**
   * Copies a rectangle of the picture (its pixels) to the view; zoomed by
   * other than a whole number, all of it, so that no seam shows.
   * @param {number} left @param {number} top @param {number} width @param {number} height
   */
  function show(left, top, width, height) {
    if (!Number.isInteger(place.zoom)) [left, top, width, height] = [0, 0, pictureWidth, pictureHeight];
    const across = place.width / pictureWidth,
      down = place.height / pictureHeight;
    viewContext.imageSmoothingEnabled = place.zoom < 1;
    viewContext.imageSmoothingQuality = 'high';
    viewContext.drawImage(
      picture,
      left,
      top,
      width,
      height,
      place.x + left * across,
      place.y + top * down,
      width * across,
      height * down,
    );
  }

  /**
   * Shows the picture at a new place, on a view that may have been resized.
   * @param {Place} where
   */
  function fit(where) {
    place = where;
    viewContext.fillStyle = '#000';
    viewContext.fillRect(0, 0, view.width, view.height);
    show(0, 0, pictureWidth, pictureHeight);
  }

  /**
   * Draws what changed; returns the number of cells drawn.
   * @param {number} now milliseconds, as requestAnimationFrame gives them
   */
  function frame(now, force = false) {
    const mode = bytes[base + area + bda.videoMode] & 0x7f;
    const text = (modeLook[mode] & 1) !== 0,
      mono = (modeLook[mode] & 2) !== 0;
    const width = Math.min(bytes[base + area + bda.columns] || columns, columns);
    const scale = width <= narrowColumns ? 2 : 1;
    const layout = text ? (mono ? 0x100 : 0) | width : -2;
    if (layout !== shownLayout) {
      force = true;
      pixels.fill(colours[0]); // a graphics mode, and what a narrower mode leaves, is black
      shown.fill(-1);
    }
    const frameNumber = frameAt(now);
    const cursorOn = frameNumber % cursorBlinkFrames < cursorBlinkFrames / 2;
    const blinkOff = frameNumber % characterBlinkFrames >= characterBlinkFrames / 2;
    let drawn = 0,
      left = width,
      top = rows,
      right = -1,
      bottom = -1;
    if (text) {
      const looks = mono ? monoLook : colourLook;
      const video = base + (mono ? 0xb0000 : 0xb8000);
      const cursorColumn = bytes[base + area + bda.cursorColumn];
      const cursorRow = bytes[base + area + bda.cursorRow];
      const start = bytes[base + area + bda.cursorStart],
        end = bytes[base + area + bda.cursorEnd];
      const lines = cursorCover[(start & 63) * 64 + (end & 63)];
      const cursor = lines !== 0 ? cursorCell(cursorColumn, cursorRow, width, rows) : -1;
      const cursorLines = cursorOn ? lines : 0;
      const blinkChanged = blinkOff !== shownBlinkOff || force;
      for (let row = 0; row < rows; ++row) {
        for (let column = 0; column < width; ++column) {
          const cell = row * width + column;
          const character = bytes[video + cell * 2],
            attribute = bytes[video + cell * 2 + 1];
          const isCursor = cell === cursor,
            wasCursor = cell === shownCursor;
          const dirty =
            force ||
            shown[cell * 2] !== character ||
            shown[cell * 2 + 1] !== attribute ||
            (blinkChanged && attribute & 0x80) ||
            isCursor !== wasCursor ||
            (isCursor && cursorLines !== shownCursorLines);
          if (!dirty) continue;
          shown[cell * 2] = character;
          shown[cell * 2 + 1] = attribute;
          drawCell(
            column * cellWidth * scale,
            row * cellHeight,
            scale,
            character,
            looks[attribute],
            blinkOff,
            isCursor ? cursorLines : 0,
          );
          ++drawn;
          left = Math.min(left, column);
          right = Math.max(right, column);
          top = Math.min(top, row);
          bottom = Math.max(bottom, row);
        }
      }
      shownCursor = cursor;
      shownCursorLines = cursorLines;
    }
    shownBlinkOff = blinkOff;
    if (layout !== shownLayout) {
      context.putImageData(image, 0, 0);
      show(0, 0, pictureWidth, pictureHeight);
    } else if (drawn > 0) {
      const cellPixels = cellWidth * scale;
      /** @type {[number, number, number, number]} */
      const changed = [
        left * cellPixels,
        top * cellHeight,
        (right - left + 1) * cellPixels,
        (bottom - top + 1) * cellHeight,
      ];
      context.putImageData(image, 0, 0, ...changed);
      show(...changed);
    }
    shownLayout = layout;
    stats.frames += 1;
    stats.cellsDrawn += drawn;
    if (!stats.firstFrame) stats.firstFrame = now;
    stats.lastFrame = now;
    return drawn;
  }

  fit(place);
  return { frame, fit, picture, stats };
}
