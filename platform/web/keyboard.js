// The PC keyboard as the page types into it: browser key events become BIOS
// keystroke words (scan code << 8 | character), stored straight into the
// BIOS keyboard buffer in the shared memory, and Ctrl-C or Ctrl-Break
// becomes the PC's Ctrl-Break. The worker's program polls the buffer as a
// memory read and sleeps on the link record's event word while it waits.
import { bda } from './bios_data.js';

// The link record (platform/web/web.h), in 32-bit words.
export const link = {
  keyboardEvents: 0,
  breakRequested: 1,
  keyboardLock: 2,
  waitingForKey: 3,
  displayChanges: 4,
  bells: 5,
  paused: 6,
};

const area = bda.segment * 16; // the data area's linear address
const head = area + bda.keyboardHead, tail = area + bda.keyboardTail;
const first = bda.keyboardFirst, past = bda.keyboardPast;

// The keyboard of one running program: `memory` its shared memory, `base`
// the address of the PC's megabyte, `linkAddress` that of the link record.
export function pcKeyboard(memory, base, linkAddress) {
  const bytes = new Uint8Array(memory.buffer);
  const words = new Uint16Array(memory.buffer);
  const ints = new Int32Array(memory.buffer, linkAddress, 7);
  const word = (address) => Atomics.load(words, (base + address) >> 1);
  const signal = () => {
    Atomics.add(ints, link.keyboardEvents, 1);
    Atomics.notify(ints, link.keyboardEvents);
  };
  return {
    // Stores one keystroke word; false when the buffer is full (15 keys).
    type(key) {
      while (Atomics.compareExchange(ints, link.keyboardLock, 0, 1) !== 0) {}
      const at = word(tail);
      const next = at + 2 === past ? first : at + 2;
      const room = next !== word(head);
      if (room) {
        bytes[base + area + at] = key & 0xff;
        bytes[base + area + at + 1] = key >> 8;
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
    // While the page is hidden the program's next keyboard poll sleeps;
    // shown again, it goes on.
    pageHidden(hidden) {
      Atomics.store(bytes, base + area + bda.pageHidden, hidden ? 1 : 0);
      if (!hidden) signal();
    },
    waitingForKey: () => Atomics.load(ints, link.waitingForKey) === 1,
    paused: () => Atomics.load(ints, link.paused) === 1,
    breakPending: () => Atomics.load(ints, link.breakRequested) === 1,
    keysWaiting() {
      const h = word(head), t = word(tail);
      return ((t - h + (past - first)) % (past - first)) / 2;
    },
  };
}

// Scan codes by KeyboardEvent.code for keys that give a character.
const scanOf = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
  Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c,
  Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
  KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a,
  BracketRight: 0x1b, Enter: 0x1c, NumpadEnter: 0x1c, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20,
  KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
  Quote: 0x28, Backquote: 0x29, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d, KeyC: 0x2e,
  KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35,
  Space: 0x39,
};

// Extended keys: scan codes plain, with Ctrl, with Alt (the character is 00h).
const extended = {
  Home: [0x47, 0x77, 0x97], ArrowUp: [0x48, 0x8d, 0x98], PageUp: [0x49, 0x84, 0x99],
  ArrowLeft: [0x4b, 0x73, 0x9b], ArrowRight: [0x4d, 0x74, 0x9d], End: [0x4f, 0x75, 0x9f],
  ArrowDown: [0x50, 0x91, 0xa0], PageDown: [0x51, 0x76, 0xa1], Insert: [0x52, 0x92, 0xa2],
  Delete: [0x53, 0x93, 0xa3],
};

const word = (scan, character) => (scan << 8) | character;

// The BIOS word of a key event, null for keys the PC has none for, or
// "break" for Ctrl-C and Ctrl-Break.
export function biosKey(event) {
  const { code, key, ctrlKey: ctrl, altKey: alt, shiftKey: shift } = event;
  if (ctrl && (code === 'KeyC' || code === 'Pause' || code === 'Cancel')) return 'break';
  const f = /^F(\d+)$/.exec(code);
  if (f) {
    const n = Number(f[1]);
    if (n >= 1 && n <= 10) return word((alt ? 0x68 : ctrl ? 0x5e : shift ? 0x54 : 0x3b) + n - 1, 0);
    if (n === 11 || n === 12)
      return word((alt ? 0x8b : ctrl ? 0x89 : shift ? 0x87 : 0x85) + n - 11, 0);
    return null;
  }
  if (extended[code]) return word(extended[code][alt ? 2 : ctrl ? 1 : 0], 0);
  const scan = scanOf[code];
  if (scan === undefined) return null;
  if (code === 'Enter' || code === 'NumpadEnter')
    return alt ? word(0x1c, 0) : ctrl ? word(0x1c, 0x0a) : word(0x1c, 0x0d);
  if (code === 'Backspace') return alt ? word(0x0e, 0) : ctrl ? word(0x0e, 0x7f) : word(0x0e, 8);
  if (code === 'Tab') return alt ? word(0xa5, 0) : ctrl ? word(0x94, 0) : shift ? word(0x0f, 0) : word(0x0f, 9);
  if (code === 'Escape') return alt ? word(0x01, 0) : word(0x01, 0x1b);
  if (alt) {
    if (code.startsWith('Key') || code === 'Space') return word(scan, code === 'Space' ? 0x20 : 0);
    if (code.startsWith('Digit')) return word(code === 'Digit0' ? 0x81 : 0x78 + Number(code[5]) - 1, 0);
    return code === 'Minus' ? word(0x82, 0) : code === 'Equal' ? word(0x83, 0) : null;
  }
  if (ctrl) {
    if (code.startsWith('Key')) return word(scan, code.charCodeAt(3) - 0x40);
    const controls = { BracketLeft: 0x1b, Backslash: 0x1c, BracketRight: 0x1d, Digit6: 0x1e,
                       Minus: 0x1f, Digit2: 0x00 };
    return code in controls ? word(scan, controls[code]) : null;
  }
  if (key.length !== 1 || key.charCodeAt(0) > 0x7e) return null;
  return word(scan, key.charCodeAt(0));
}
