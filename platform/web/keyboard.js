// @ts-check
// The PC keyboard as the page types into it: browser key events become BIOS
// keystroke words (scan code << 8 | character), as INT 16h returns them,
// looked up by the key's place in the PC's key table (keys.js, which the
// build writes from platform/pc/include/pc_keys.h), and stored straight into the BIOS
// keyboard buffer in the shared memory; Ctrl-C or Ctrl-Break becomes the PC's
// Ctrl-Break. The worker's program polls the buffer as a memory read and
// sleeps on the link record's event word while it waits.
import { bda } from './bios_data.js';
import { cp437CodePoints } from './cp437.js';
import { pcKeys, typedWords } from './keys.js';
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
/** @param {number} key a BIOS word */
const characterOf = (key) => key & 0xff;

/**
 * With Ctrl and Alt held, whether the key gives a character it gives only
 * so (not a letter or digit, nor what the key types on the US layout): an
 * AltGr character.
 * @param {string} code @param {string} key
 */
function isAltGraphCharacter(code, key) {
  const pc = pcKeys.get(code);
  const us = pc ? [characterOf(pc.plain), characterOf(pc.shift)] : [];
  return (
    [...key].length === 1 &&
    !/^[A-Za-z0-9 ]$/.test(key) &&
    !us.includes(key.codePointAt(0) ?? -1) &&
    !code.startsWith('Numpad')
  );
}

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
  const pc = pcKeys.get(code);
  // A key of the typing block types what the layout gives; any other key,
  // and every key with Ctrl or Alt, gives the table's word.
  const typing = pc === undefined || (!code.startsWith('Numpad') && characterOf(pc.plain) >= 0x20);
  if (pc !== undefined && (alt || ctrl || !typing)) {
    if (ctrl && !alt && code.startsWith('Key')) {
      // The layout's letter gives the control code.
      const letter = /^[a-z]$/i.test(key) ? pcKeys.get(`Key${key.toUpperCase()}`) : pc;
      return word(pc.scan, characterOf((letter ?? pc).ctrl));
    }
    // A keypad digit key moves with NumLock off: the browser has applied
    // NumLock and Shift, and names the key by its digit or its movement.
    const keypadDigit = code.startsWith('Numpad') && characterOf(pc.plain) === 0;
    const unshifted = shift && !keypadDigit ? pc.shift : pc.plain;
    const digit = keypadDigit && /^[0-9.,]$/.test(key);
    const held = alt ? pc.alt : ctrl ? pc.ctrl : digit ? word(pc.scan, cp437Byte(key)) : unshifted;
    return held === 0 ? null : held;
  }
  if (!single || alt || ctrl) return null; // a dead key, an IME's composition, a modifier
  const codePoint = key.codePointAt(0) ?? 0;
  const byte = cp437Byte(key);
  if (codePoint < 0x20 || codePoint === 0x7f || byte < 0) return null;
  return word(pc?.scan ?? 0, byte);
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

/**
 * The BIOS words of text typed as text (a paste, a phone's keyboard): each
 * character as the key that types it gives it, a line break as Enter (CR LF
 * once); a character code page 437 lacks is left out and counted.
 * @param {string} text
 * @returns {{ keys: number[], missing: number }}
 */
export function keysOfText(text) {
  /** @type {number[]} */
  const keys = [];
  let missing = 0;
  for (const character of text.replace(/\r\n?|\n/g, '\r')) {
    const codePoint = character.codePointAt(0) ?? 0;
    const byte = cp437Byte(character);
    const typed = codePoint < typedWords.length ? typedWords[codePoint] : byte > 0 ? word(0, byte) : 0;
    if (typed === 0) ++missing;
    else keys.push(typed);
  }
  return { keys, missing };
}
