// @ts-check
// The page's keyboard without a browser: key events as the browser reports
// them (code: the key's place, key: what the layout gives) and the BIOS
// words the PC would give, the Alt-keypad codes, and text typed as text.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { test } from 'node:test';
import { site } from './site.mjs';

/** @type {import('../../platform/web/keyboard.js')} */
const keyboard = await import(pathToFileURL(join(site, 'keyboard.js')).href);
const { altKeypad, biosKey, keysOfText } = keyboard;

/**
 * A key event: modifiers as letters, S Shift, C Ctrl, A Alt, G AltGr
 * (reported as a modifier state).
 * @param {string} code @param {string} key @param {string} modifiers
 */
const event = (code, key, modifiers) => ({
  code,
  key,
  shiftKey: modifiers.includes('S'),
  ctrlKey: modifiers.includes('C'),
  altKey: modifiers.includes('A'),
  altGraph: modifiers.includes('G'),
});

test('every key gives the word the BIOS gives for it', () => {
  /** @type {[string, string, string, number | 'break' | null][]} */
  const cases = [
    // letters and digits by layout: the scan code is the key's place
    ['KeyA', 'a', '', 0x1e61],
    ['KeyA', 'A', 'S', 0x1e41],
    ['KeyA', 'a', 'C', 0x1e01],
    ['KeyA', 'a', 'A', 0x1e00],
    ['KeyA', 'a', 'CA', 0x1e00],
    ['KeyZ', 'z', 'CS', 0x2c1a],
    ['KeyQ', 'a', '', 0x1061], // the A of a French layout, in the US Q's place
    ['Digit1', '1', '', 0x0231],
    ['Digit1', '!', 'S', 0x0221],
    ['Digit1', '1', 'A', 0x7800],
    ['Digit0', '0', 'A', 0x8100],
    ['Minus', '-', 'A', 0x8200],
    ['Equal', '=', 'A', 0x8300],
    ['Digit2', '2', 'C', 0x0300],
    ['Digit6', '6', 'C', 0x071e],
    ['Minus', '-', 'C', 0x0c1f],
    ['BracketLeft', '[', 'C', 0x1a1b],
    ['Backslash', '\\', 'C', 0x2b1c],
    ['BracketRight', ']', 'C', 0x1b1d],
    ['Digit5', '5', 'C', null],
    ['Semicolon', ';', 'C', null],
    ['Semicolon', ';', 'A', 0x2700],
    ['Comma', ',', 'A', 0x3300],
    ['Slash', '/', 'A', 0x3500],
    ['Backquote', '`', '', 0x2960],
    ['IntlBackslash', '<', '', 0x563c],
    ['Space', ' ', '', 0x3920],
    ['Space', ' ', 'C', 0x3920],
    ['Space', ' ', 'A', 0x3920],
    // Ctrl-C and Ctrl-Break are the PC's Ctrl-Break
    ['KeyC', 'c', 'C', 'break'],
    ['KeyC', 'C', 'CS', 'break'],
    ['Pause', 'Pause', 'C', 'break'],
    ['Pause', 'Pause', '', null],
    ['KeyC', 'c', 'CA', 0x2e00],
    // Enter, Backspace, Tab, Escape
    ['Enter', 'Enter', '', 0x1c0d],
    ['Enter', 'Enter', 'C', 0x1c0a],
    ['Enter', 'Enter', 'A', 0x1c00],
    ['Backspace', 'Backspace', '', 0x0e08],
    ['Backspace', 'Backspace', 'C', 0x0e7f],
    ['Backspace', 'Backspace', 'A', 0x0e00],
    ['Tab', 'Tab', '', 0x0f09],
    ['Tab', 'Tab', 'S', 0x0f00],
    ['Tab', 'Tab', 'C', 0x9400],
    ['Tab', 'Tab', 'A', 0xa500],
    ['Escape', 'Escape', '', 0x011b],
    ['Escape', 'Escape', 'S', 0x011b],
    ['Escape', 'Escape', 'A', 0x0100],
    // function keys
    ['F1', 'F1', '', 0x3b00],
    ['F10', 'F10', '', 0x4400],
    ['F1', 'F1', 'S', 0x5400],
    ['F10', 'F10', 'C', 0x6700],
    ['F1', 'F1', 'A', 0x6800],
    ['F11', 'F11', '', 0x8500],
    ['F12', 'F12', '', 0x8600],
    ['F11', 'F11', 'S', 0x8700],
    ['F12', 'F12', 'C', 0x8a00],
    ['F12', 'F12', 'A', 0x8c00],
    ['F13', 'F13', '', null],
    // the grey keys, Shift as plain
    ['ArrowUp', 'ArrowUp', '', 0x4800],
    ['ArrowUp', 'ArrowUp', 'S', 0x4800],
    ['ArrowLeft', 'ArrowLeft', 'C', 0x7300],
    ['ArrowRight', 'ArrowRight', 'A', 0x9d00],
    ['Home', 'Home', '', 0x4700],
    ['End', 'End', 'C', 0x7500],
    ['PageUp', 'PageUp', 'C', 0x8400],
    ['PageDown', 'PageDown', 'A', 0xa100],
    ['Insert', 'Insert', '', 0x5200],
    ['Delete', 'Delete', 'C', 0x9300],
    ['PrintScreen', 'PrintScreen', 'C', 0x7200],
    ['PrintScreen', 'PrintScreen', '', null],
    ['PrintScreen', 'PrintScreen', 'CA', null], // Alt makes it SysReq, which gives no word
    // the keypad with NumLock on: digits; off (named as movement keys): 00h
    ['Numpad7', '7', '', 0x4737],
    ['Numpad8', '8', '', 0x4838],
    ['Numpad5', '5', '', 0x4c35],
    ['Numpad0', '0', '', 0x5230],
    ['NumpadDecimal', '.', '', 0x532e],
    ['NumpadDecimal', ',', '', 0x532c],
    ['Numpad8', 'ArrowUp', '', 0x4800],
    ['Numpad4', 'ArrowLeft', '', 0x4b00],
    ['Numpad7', 'Home', '', 0x4700],
    ['Numpad3', 'PageDown', '', 0x5100],
    ['Numpad0', 'Insert', '', 0x5200],
    ['NumpadDecimal', 'Delete', '', 0x5300],
    ['Numpad5', 'Clear', '', 0x4c00],
    ['Numpad8', 'ArrowUp', 'S', 0x4800],
    ['Numpad8', '8', 'C', 0x8d00],
    ['Numpad5', '5', 'C', 0x8f00],
    ['Numpad9', 'PageUp', 'C', 0x8400],
    ['Numpad8', '8', 'A', null], // Alt and digits compose a code
    ['NumpadAdd', '+', '', 0x4e2b],
    ['NumpadSubtract', '-', '', 0x4a2d],
    ['NumpadMultiply', '*', '', 0x372a],
    ['NumpadDivide', '/', '', 0x352f],
    ['NumpadEnter', 'Enter', '', 0x1c0d],
    ['NumpadAdd', '+', 'C', 0x9000],
    ['NumpadSubtract', '-', 'C', 0x8e00],
    ['NumpadMultiply', '*', 'C', 0x9600],
    ['NumpadDivide', '/', 'C', 0x9500],
    ['NumpadEnter', 'Enter', 'C', 0x1c0a],
    ['NumpadAdd', '+', 'A', 0x4e00],
    ['NumpadDivide', '/', 'A', 0xa400],
    ['NumpadEnter', 'Enter', 'A', 0xa600],
    // characters of code page 437 beyond ASCII, by the layout, AltGr or Ctrl+Alt
    ['Digit2', 'é', '', 0x0382],
    ['Backslash', '£', 'S', 0x2b9c],
    ['Quote', 'ä', '', 0x2884],
    ['KeyE', '€', 'CA', null], // code page 437 has no euro sign
    ['KeyQ', '@', 'CA', 0x1040],
    ['Digit7', '{', 'CA', 0x087b],
    ['Minus', '\\', 'CA', 0x0c5c],
    ['KeyM', 'µ', 'CA', 0x32e6],
    ['Digit3', '£', 'CAS', 0x049c],
    ['KeyL', 'ł', 'G', null],
    ['KeyQ', '@', 'G', 0x1040],
    ['KeyN', 'ñ', '', 0x31a4],
    ['Digit1', '¡', 'CA', 0x02ad],
    // not keys of the PC
    ['Quote', 'Dead', '', null],
    ['KeyA', 'Process', '', null],
    ['ShiftLeft', 'Shift', 'S', null],
    ['ControlLeft', 'Control', 'C', null],
    ['AltLeft', 'Alt', 'A', null],
    ['MetaLeft', 'Meta', '', null],
    ['NumLock', 'NumLock', '', null],
    ['CapsLock', 'CapsLock', '', null],
    ['ScrollLock', 'ScrollLock', '', null],
    ['ContextMenu', 'ContextMenu', '', null],
    ['', 'Unidentified', '', null],
    ['KeyA', '😀', '', null],
  ];
  for (const [code, key, modifiers, expected] of cases) {
    const got = biosKey(event(code, key, modifiers));
    const show = (/** @type {unknown} */ w) =>
      typeof w === 'number' ? w.toString(16).padStart(4, '0') : String(w);
    assert.equal(show(got), show(expected), `${modifiers ? modifiers + '+' : ''}${code} "${key}"`);
  }
});

test('every character code page 437 has, typed by a layout, gives its byte', () => {
  const glyphs = ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼';
  const high =
    '⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  for (const [byte, character] of [...glyphs].entries())
    if (byte > 0) assert.equal(biosKey(event('', character, '')), byte, character); // no scan code: a key of no known place
  for (let byte = 0x20; byte < 0x7f; ++byte)
    assert.equal(biosKey(event('', String.fromCharCode(byte), '')), byte, String.fromCharCode(byte));
  for (const [index, character] of [...high].entries())
    assert.equal(biosKey(event('', character, '')), 0x7f + index, character);
});

test('Alt with keypad digits types the code they make when Alt is let go', () => {
  // digits typed with Alt held, then the word typed at Alt's release
  const cases = [
    [['Numpad1', 'Numpad3', 'Numpad0'], 0x0082],
    [['Numpad6', 'Numpad5'], 0x0041],
    [['Numpad0'], 0x0000],
    [['Numpad2', 'Numpad5', 'Numpad6'], 0x0000], // modulo 256
    [['Numpad9', 'Numpad9', 'Numpad9', 'Numpad9'], (9999 & 0xff) >>> 0],
    [[], null], // Alt alone types nothing
  ];
  for (const [digits, expected] of cases) {
    const composer = altKeypad();
    for (const code of /** @type {string[]} */ (digits))
      assert.ok(composer.down(event(code, code.slice(6), 'A')), code);
    assert.equal(composer.up({ key: 'Alt' }), expected, String(digits));
    assert.equal(composer.up({ key: 'Alt' }), null, 'the code is typed once');
  }
  const composer = altKeypad();
  assert.equal(composer.down(event('Numpad1', '1', '')), false, 'without Alt');
  assert.equal(composer.down(event('Digit1', '1', 'A')), false, 'not the keypad');
  assert.equal(composer.down(event('Numpad1', '1', 'CA')), false, 'with Ctrl');
});

test('text typed as text: lines as Enter, code page 437 bytes, missing characters counted', () => {
  assert.deepEqual(keysOfText('Ab 1\r\nx\ty\n'), {
    keys: [0x1e41, 0x3062, 0x3920, 0x0231, 0x1c0d, 0x2d78, 0x0f09, 0x1579, 0x1c0d],
    missing: 0,
  });
  assert.deepEqual(keysOfText('£5 €é\rz'), {
    keys: [0x009c, 0x0635, 0x3920, 0x0082, 0x1c0d, 0x2c7a],
    missing: 1,
  });
  assert.deepEqual(keysOfText('😀\x01\u0000☺'), { keys: [0x0001], missing: 3 });
  assert.deepEqual(keysOfText(''), { keys: [], missing: 0 });
});
