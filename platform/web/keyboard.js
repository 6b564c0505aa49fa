// @ts-check
// The PC keyboard as the page types into it: browser key events become BIOS
// keystroke words (scan code << 8 | character), as INT 16h function 00h
// returns them, stored straight into the BIOS keyboard buffer in the shared
// memory; Ctrl-C or Ctrl-Break becomes the PC's Ctrl-Break. The worker's
// program polls the buffer as a memory read and sleeps on the link record's
// event word while it waits.
import { bda } from './bios_data.js';
import { cp437CodePoints } from './cp437.js';
import { link, linkWords } from './link.js';

const area = bda.segment * 16; // the data area's linear address
const head = area + bda.keyboardHead,
  tail = area + bda.keyboardTail;
const first = bda.keyboardFirst,
  past = bda.keyboardPast;

/**
 * The keyboard of one running program.
 * @param {WebAssembly.Memory} memory the program's shared memory
 * @param {number} base the address of the PC's megabyte in it
 * @param {number} linkAddress the address of the link record
 */
export function pcKeyboard(memory, base, linkAddress) {
  const bytes = new Uint8Array(memory.buffer);
  const words = new Uint16Array(memory.buffer);
  const ints = new Int32Array(memory.buffer, linkAddress, linkWords);
  const hiddenWord = new Int32Array(memory.buffer, (base + area + bda.pageHidden) & ~3, 1);
  /** @param {number} address */
  const word = (address) => Atomics.load(words, (base + address) >> 1);
  const signal = () => {
    Atomics.add(ints, link.keyboardEvents, 1);
    Atomics.notify(ints, link.keyboardEvents);
  };
  return {
    /**
     * Stores one keystroke word; false when the buffer is full (15 keys).
     * @param {number} key
     */
    type(key) {
      while (Atomics.compareExchange(ints, link.keyboardLock, 0, 1) !== 0) {}
      const at = word(tail);
      const next = at + 2 === past ? first : at + 2;
      const room = next !== word(head);
      if (room) {
        bytes[base + area + at] = key & 0xff;
        bytes[base + area + at + 1] = (key >> 8) & 0xff;
        Atomics.store(words, (base + tail) >> 1, next);
      }
      Atomics.store(ints, link.keyboardLock, 0);
      signal();
      return room;
    },
    // Ctrl-Break: taken by the program at its next BIOS or DOS call.
    ctrlBreak() {
      Atomics.store(ints, link.breakRequested, 1);
      signal();
    },
    /**
     * While the page is hidden the program's next keyboard poll sleeps;
     * shown again, it goes on.
     * @param {boolean} hidden
     */
    pageHidden(hidden) {
      Atomics.store(bytes, base + area + bda.pageHidden, hidden ? 1 : 0);
      // A paused program sleeps on the aligned word that holds the byte.
      if (!hidden) Atomics.notify(hiddenWord, 0);
    },
    waitingForKey: () => Atomics.load(ints, link.waitingForKey) === 1,
    paused: () => Atomics.load(ints, link.paused) === 1,
    breakPending: () => Atomics.load(ints, link.breakRequested) === 1,
    bells: () => Atomics.load(ints, link.bells),
    keysWaiting() {
      const h = word(head),
        t = word(tail);
      return ((t - h + (past - first)) % (past - first)) / 2;
    },
  };
}

/** @type {Map<number, number>} code point -> byte, for the glyphs of 01h-FFh */
const byteOfCodePoint = new Map();
cp437CodePoints.forEach((codePoint, byte) => {
  if (byte > 0 && !byteOfCodePoint.has(codePoint)) byteOfCodePoint.set(codePoint, byte);
});
byteOfCodePoint.set(0xa0, 0xff);

/**
 * The code page 437 byte of one character, -1 if the code page lacks it.
 * Controls stay themselves.
 * @param {string} character
 */
export function cp437Byte(character) {
  const codePoint = character.codePointAt(0) ?? -1;
  if (codePoint >= 0 && codePoint < 0x7f) return codePoint;
  return byteOfCodePoint.get(codePoint) ?? -1;
}

/** @param {number} scan @param {number} character */
const word = (scan, character) => (scan << 8) | character;

// Scan codes by KeyboardEvent.code for keys that give a character.
/** @type {Record<string, number>} */
const scanOf = {
  Escape: 0x01,
  Digit1: 0x02,
  Digit2: 0x03,
  Digit3: 0x04,
  Digit4: 0x05,
  Digit5: 0x06,
  Digit6: 0x07,
  Digit7: 0x08,
  Digit8: 0x09,
  Digit9: 0x0a,
  Digit0: 0x0b,
  Minus: 0x0c,
  Equal: 0x0d,
  Backspace: 0x0e,
  Tab: 0x0f,
  KeyQ: 0x10,
  KeyW: 0x11,
  KeyE: 0x12,
  KeyR: 0x13,
  KeyT: 0x14,
  KeyY: 0x15,
  KeyU: 0x16,
  KeyI: 0x17,
  KeyO: 0x18,
  KeyP: 0x19,
  BracketLeft: 0x1a,
  BracketRight: 0x1b,
  Enter: 0x1c,
  KeyA: 0x1e,
  KeyS: 0x1f,
  KeyD: 0x20,
  KeyF: 0x21,
  KeyG: 0x22,
  KeyH: 0x23,
  KeyJ: 0x24,
  KeyK: 0x25,
  KeyL: 0x26,
  Semicolon: 0x27,
  Quote: 0x28,
  Backquote: 0x29,
  Backslash: 0x2b,
  KeyZ: 0x2c,
  KeyX: 0x2d,
  KeyC: 0x2e,
  KeyV: 0x2f,
  KeyB: 0x30,
  KeyN: 0x31,
  KeyM: 0x32,
  Comma: 0x33,
  Period: 0x34,
  Slash: 0x35,
  Space: 0x39,
  IntlBackslash: 0x56,
};

// What each character key gives with Alt (the character is 00h).
/** @type {Record<string, number>} */
const altScanOf = {
  Digit1: 0x78,
  Digit2: 0x79,
  Digit3: 0x7a,
  Digit4: 0x7b,
  Digit5: 0x7c,
  Digit6: 0x7d,
  Digit7: 0x7e,
  Digit8: 0x7f,
  Digit9: 0x80,
  Digit0: 0x81,
  Minus: 0x82,
  Equal: 0x83,
};

// The controls Ctrl gives beside Ctrl-letter: [scan, character].
/** @type {Record<string, number[]>} */
const ctrlWords = {
  Digit2: [0x03, 0x00],
  Digit6: [0x07, 0x1e],
  Minus: [0x0c, 0x1f],
  BracketLeft: [0x1a, 0x1b],
  BracketRight: [0x1b, 0x1d],
  Backslash: [0x2b, 0x1c],
  Space: [0x39, 0x20],
};

// The grey keys: scan codes plain (Shift as plain), with Ctrl, with Alt;
// the character is 00h.
/** @type {Record<string, number[]>} */
const greyKeys = {
  Home: [0x47, 0x77, 0x97],
  ArrowUp: [0x48, 0x8d, 0x98],
  PageUp: [0x49, 0x84, 0x99],
  ArrowLeft: [0x4b, 0x73, 0x9b],
  ArrowRight: [0x4d, 0x74, 0x9d],
  End: [0x4f, 0x75, 0x9f],
  ArrowDown: [0x50, 0x91, 0xa0],
  PageDown: [0x51, 0x76, 0xa1],
  Insert: [0x52, 0x92, 0xa2],
  Delete: [0x53, 0x93, 0xa3],
};

// The keypad's digit keys: the scan code, the character with NumLock on,
// and the scan code with Ctrl. With NumLock off (the browser then names
// the key as a movement key) the character is 00h.
/** @type {Record<string, number[]>} */
const keypadDigits = {
  Numpad7: [0x47, 0x37, 0x77],
  Numpad8: [0x48, 0x38, 0x8d],
  Numpad9: [0x49, 0x39, 0x84],
  Numpad4: [0x4b, 0x34, 0x73],
  Numpad5: [0x4c, 0x35, 0x8f],
  Numpad6: [0x4d, 0x36, 0x74],
  Numpad1: [0x4f, 0x31, 0x75],
  Numpad2: [0x50, 0x32, 0x91],
  Numpad3: [0x51, 0x33, 0x76],
  Numpad0: [0x52, 0x30, 0x92],
  NumpadDecimal: [0x53, 0x2e, 0x93],
};

// The keypad's other keys: plain word, Ctrl word, Alt word.
/** @type {Record<string, number[]>} */
const keypadOthers = {
  NumpadAdd: [0x4e2b, 0x9000, 0x4e00],
  NumpadSubtract: [0x4a2d, 0x8e00, 0x4a00],
  NumpadMultiply: [0x372a, 0x9600, 0x3700],
  NumpadDivide: [0x352f, 0x9500, 0xa400],
  NumpadEnter: [0x1c0d, 0x1c0a, 0xa600],
};

// What the US layout's keys give, unshifted and shifted: with Ctrl and Alt
// held, a key giving something else (not a letter or digit either) is an
// AltGr character.
/** @type {Record<string, string>} */
const usPunctuation = {
  Minus: '-_',
  Equal: '=+',
  BracketLeft: '[{',
  BracketRight: ']}',
  Semicolon: ';:',
  Quote: '\'"',
  Backquote: '`~',
  Backslash: '\\|',
  Comma: ',<',
  Period: '.>',
  Slash: '/?',
  IntlBackslash: '\\|',
  Digit1: '1!',
  Digit2: '2@',
  Digit3: '3#',
  Digit4: '4$',
  Digit5: '5%',
  Digit6: '6^',
  Digit7: '7&',
  Digit8: '8*',
  Digit9: '9(',
  Digit0: '0)',
};

/** @param {string} code @param {string} key */
const isAltGraphCharacter = (code, key) =>
  [...key].length === 1 &&
  !/^[A-Za-z0-9 ]$/.test(key) &&
  !(usPunctuation[code] ?? '').includes(key) &&
  !code.startsWith('Numpad');

/**
 * @typedef {object} KeyEvent what a key event says
 * @property {string} code the key's place on the keyboard
 * @property {string} key what it gives in the user's layout
 * @property {boolean} ctrlKey
 * @property {boolean} altKey
 * @property {boolean} shiftKey
 * @property {boolean} [altGraph] AltGr held (getModifierState('AltGraph'))
 */

/**
 * The BIOS word of a key event; null for keys the PC has none for, "break"
 * for Ctrl-C and Ctrl-Break. Alt with a keypad digit is left to
 * altKeypad, which composes a character code from such digits.
 * @param {KeyEvent} event
 * @returns {number | 'break' | null}
 */
export function biosKey(event) {
  const { code, key, shiftKey: shift } = event;
  const single = [...key].length === 1;
  // AltGr arrives as Ctrl+Alt: a character the key gives only that way is typed.
  const altGraph =
    (event.altGraph === true && single) || (event.ctrlKey && event.altKey && isAltGraphCharacter(code, key));
  const ctrl = event.ctrlKey && !altGraph,
    alt = event.altKey && !altGraph;
  if (ctrl && !alt && (code === 'KeyC' || code === 'Pause' || code === 'Cancel')) return 'break';
  const f = /^F(\d+)$/.exec(code);
  if (f) {
    const n = Number(f[1]);
    if (n >= 1 && n <= 10) return word((alt ? 0x68 : ctrl ? 0x5e : shift ? 0x54 : 0x3b) + n - 1, 0);
    if (n === 11 || n === 12) return word((alt ? 0x8b : ctrl ? 0x89 : shift ? 0x87 : 0x85) + n - 11, 0);
    return null;
  }
  const grey = greyKeys[code];
  if (grey) return word(grey[alt ? 2 : ctrl ? 1 : 0], 0);
  const digit = keypadDigits[code];
  if (digit) {
    if (alt) return null; // composing a code: altKeypad
    if (ctrl) return word(digit[2], 0);
    const numLock = /^[0-9.,]$/.test(key);
    return word(digit[0], numLock ? (code === 'NumpadDecimal' ? cp437Byte(key) : digit[1]) : 0);
  }
  const other = keypadOthers[code];
  if (other) return other[alt ? 2 : ctrl ? 1 : 0];
  if (code === 'PrintScreen') return ctrl ? 0x7200 : null;
  const scan = scanOf[code] ?? 0;
  switch (code) {
    case 'Enter':
      return alt ? word(0x1c, 0) : ctrl ? word(0x1c, 0x0a) : word(0x1c, 0x0d);
    case 'Backspace':
      return alt ? word(0x0e, 0) : ctrl ? word(0x0e, 0x7f) : word(0x0e, 8);
    case 'Tab':
      return alt ? word(0xa5, 0) : ctrl ? word(0x94, 0) : shift ? word(0x0f, 0) : word(0x0f, 9);
    case 'Escape':
      return alt ? word(0x01, 0) : word(0x01, 0x1b);
  }
  if (alt) {
    if (altScanOf[code]) return word(altScanOf[code], 0);
    if (code === 'Space') return word(0x39, 0x20);
    return scan ? word(scan, 0) : null;
  }
  if (ctrl) {
    if (code.startsWith('Key')) {
      const letter = /^[a-z]$/i.test(key) ? key.toUpperCase() : code.slice(3);
      return word(scan, letter.charCodeAt(0) - 0x40);
    }
    const control = ctrlWords[code];
    return control ? word(control[0], control[1]) : null;
  }
  if (!single) return null; // a dead key, an IME's composition, a modifier
  const codePoint = key.codePointAt(0) ?? 0;
  const byte = cp437Byte(key);
  if (codePoint < 0x20 || codePoint === 0x7f || byte < 0) return null;
  return word(scan, byte);
}

/**
 * Alt held with keypad digits, as the PC's BIOS composes them: the digits
 * give a code (modulo 256) that is typed, with scan code 0, when Alt is let
 * go.
 */
export function altKeypad() {
  let code = -1;
  return {
    /**
     * Takes a keydown; true when it was such a digit.
     * @param {KeyEvent} event
     */
    down(event) {
      const digit = /^Numpad([0-9])$/.exec(event.code);
      if (!event.altKey || event.ctrlKey || !digit) return false;
      code = ((Math.max(code, 0) * 10 + Number(digit[1])) & 0xff) >>> 0;
      return true;
    },
    /**
     * Takes a keyup; the word to type when Alt was let go after digits.
     * @param {{ key: string }} event
     * @returns {number | null}
     */
    up(event) {
      if (event.key !== 'Alt' || code < 0) return null;
      const typed = code;
      code = -1;
      return typed;
    },
  };
}

// The US layout's scan codes for ASCII 20h-7Eh, shifted or not: what a
// typed character is given when it comes as text (a paste, a phone's
// keyboard) rather than as a key.
const asciiScan = [
  0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0a, 0x0b, 0x09, 0x0d, 0x33, 0x0c, 0x34, 0x35, 0x0b, 0x02,
  0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x27, 0x27, 0x33, 0x0d, 0x34, 0x35, 0x03, 0x1e, 0x30, 0x2e,
  0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16,
  0x2f, 0x11, 0x2d, 0x15, 0x2c, 0x1a, 0x2b, 0x1b, 0x07, 0x0c, 0x29, 0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22,
  0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15,
  0x2c, 0x1a, 0x2b, 0x1b, 0x29,
];

/**
 * The BIOS words of text typed as text: a line break is Enter (CR LF
 * once), a tab Tab; a character code page 437 lacks is left out and
 * counted.
 * @param {string} text
 * @returns {{ keys: number[], missing: number }}
 */
export function keysOfText(text) {
  /** @type {number[]} */
  const keys = [];
  let missing = 0;
  for (const character of text.replace(/\r\n?/g, '\n')) {
    if (character === '\n') keys.push(0x1c0d);
    else if (character === '\t') keys.push(0x0f09);
    else if (character === '\b') keys.push(0x0e08);
    else if (character === '\x1b') keys.push(0x011b);
    else {
      const codePoint = character.codePointAt(0) ?? 0;
      const byte = cp437Byte(character);
      if (codePoint < 0x20 || codePoint === 0x7f || byte < 0) ++missing;
      else keys.push(word(byte >= 0x20 && byte < 0x7f ? asciiScan[byte - 0x20] : 0, byte));
    }
  }
  return { keys, missing };
}
