// @ts-check
// The page as people use it, in headless Chromium: keys the browser reports
// in every form a keyboard gives them, focus, window sizes and phones (the
// screen read back from screenshots) and full screen, the messages, copy
// and paste, the screen's text for a screen reader, the buttons, a hidden
// tab, the index, and the bytes a page and a reload cost. Most cases type
// into echo_keys, a program that writes each key it reads (an extended key
// as <scan code>).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  canvasPixels,
  cellHeight,
  cellWidth,
  countingProxy,
  openProgram,
  pictureHeight,
  pictureWidth,
  rows,
  rowText,
  screenBytes,
  site,
  startBrowser,
  waitForEnd,
} from './browser.mjs';
import { readPng } from './png.mjs';

/** @type {Awaited<ReturnType<typeof startBrowser>>} */
let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

/** @typedef {import('puppeteer-core').Page} Page */

/**
 * The text of the screen's first rows, as the echo program wrote them.
 * @param {Page} page @param {number} [count]
 */
const echoed = async (page, count = 1) => {
  const screen = await screenBytes(page);
  return Array.from({ length: count }, (_, row) => rowText(screen, row + 1).trimEnd()).join('\n');
};

/**
 * Waits until the echo program has written `text` on its first rows.
 * @param {Page} page @param {string} text
 */
const waitForEcho = (page, text) =>
  page
    .waitForFunction(
      (text) => textscreen.rows().slice(0, text.split('\n').length).join('\n') === text,
      { polling: 'raf', timeout: 10000 },
      text,
    )
    .catch(async (error) => {
      const shown = await page.evaluate(() => textscreen.rows().slice(0, 3).join('\n'));
      throw new Error(
        `waiting for ${JSON.stringify(text)}, the screen shows ${JSON.stringify(shown)}: ${error.message}`,
      );
    });

/**
 * Opens echo_keys and waits until it waits for its first key.
 * @param {string} [query]
 */
async function openEcho(query = '') {
  const page = await openProgram(session, `echo_keys${query}`);
  await page.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  return page;
}

test('keys of every kind reach the program as the BIOS gives them', async () => {
  const page = await openEcho();
  await page.focus('#keys');
  const client = await page.createCDPSession();
  // A key as the browser reports it: its place, what it gives, the
  // modifiers (1 Alt, 2 Ctrl, 8 Shift) and the text it types.
  /** @type {[string, string, number, string, string][]} */
  const cases = [
    ['Numpad7', '7', 0, '7', '7'],
    ['Numpad8', 'ArrowUp', 0, '', '<48>'], // NumLock off
    ['Numpad5', 'Clear', 0, '', '<4C>'],
    ['NumpadDecimal', 'Delete', 0, '', '<53>'],
    ['NumpadAdd', '+', 0, '+', '+'],
    ['NumpadSubtract', '-', 0, '-', '-'],
    ['NumpadMultiply', '*', 0, '*', '*'],
    ['NumpadDivide', '/', 0, '/', '/'],
    ['Numpad8', '8', 2, '', '<8D>'], // Ctrl
    ['Digit2', 'é', 0, 'é', 'é'], // a French layout
    ['Backslash', '£', 8, '£', '£'], // a British layout, shifted
    ['KeyQ', '@', 3, '@', '@'], // AltGr, arriving as Ctrl+Alt
    ['KeyE', '€', 3, '€', ''], // a character code page 437 lacks
    ['KeyX', 'x', 1, '', '<2D>'], // Alt-X
    ['F11', 'F11', 0, '', '<85>'],
    ['Home', 'Home', 2, '', '<77>'],
  ];
  let expected = '';
  for (const [code, key, modifiers, text, echo] of cases) {
    const base = { code, key, modifiers, windowsVirtualKeyCode: 0 };
    await client.send('Input.dispatchKeyEvent', { type: text ? 'keyDown' : 'rawKeyDown', text, ...base });
    await client.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
    expected += echo;
    await waitForEcho(page, expected);
  }
  // Alt held, 1 3 0 on the keypad, Alt let go: code 130, é.
  await page.keyboard.down('Alt');
  for (const digit of ['Numpad1', 'Numpad3', 'Numpad0'])
    await page.keyboard.press(/** @type {any} */ (digit));
  await page.keyboard.up('Alt');
  await waitForEcho(page, (expected += 'é'));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the phone's keys: the soft keyboard's keys, Ctrl held for the next key, text that comes as input", async () => {
  const page = await openEcho();
  await page.click('#soft');
  assert.equal(await page.evaluate(() => document.getElementById('softkeys')?.hidden), false);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'keys');
  // Keys for a finger (44 CSS pixels at least), the arrows as an inverted T.
  const keys = await page.$$eval('#softkeys button', (buttons) =>
    Object.fromEntries(
      buttons.map((button) => {
        const { left, top, right, bottom, width, height } = button.getBoundingClientRect();
        return [String(button.dataset.code), { left, top, right, bottom, width, height }];
      }),
    ),
  );
  const fingerSize = 44;
  for (const [code, key] of Object.entries(keys))
    assert.ok(key.width >= fingerSize && key.height >= fingerSize, `${code}: ${key.width}x${key.height}`);
  const { ArrowUp: up, ArrowLeft: left, ArrowDown: down, ArrowRight: right } = keys;
  assert.equal(up.left + up.width / 2, down.left + down.width / 2, 'Up above Down');
  assert.ok(up.bottom <= down.top, 'Up above Down');
  assert.deepEqual([left.top, right.top], [down.top, down.top], 'Left, Down and Right in a row');
  assert.ok(left.right <= down.left && down.right <= right.left, 'Left, Down, Right in order');
  const soft = (/** @type {string} */ code) => page.click(`#softkeys [data-code="${code}"]`);
  await soft('F1');
  await soft('ArrowUp');
  await soft('Tab');
  await soft('Control');
  await page.keyboard.press('a'); // Ctrl-A: 01h
  await soft('Alt');
  await soft('F2'); // Alt-F2
  let expected = '<3B><48>\t\x01<69>';
  await waitForEcho(page, expected.replace('\t', '○').replace('\x01', '☺'));
  // A phone's keyboard types text into the text area as input.
  await page.evaluate(() => {
    const sink = /** @type {HTMLTextAreaElement} */ (document.getElementById('keys'));
    sink.value = 'ok£';
    sink.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: 'ok£' }));
  });
  expected += 'ok£';
  await waitForEcho(page, expected.replace('\t', '○').replace('\x01', '☺'));
  assert.equal(
    await page.evaluate(() => /** @type {HTMLTextAreaElement} */ (document.getElementById('keys')).value),
    '',
  );
  await soft('Escape');
  assert.equal((await waitForEnd(page)).exitCode, 0);
  await page.close();
});

test('a click anywhere gives the screen the keyboard; without it the page says so; Shift-Esc and Tab move between', async () => {
  const page = await openEcho();
  const focusShown = () =>
    page.evaluate(() => ({
      focused: textscreen.focused,
      note: !document.getElementById('focus-note')?.hidden,
    }));
  await page.keyboard.press('a');
  await waitForEcho(page, 'a');
  assert.deepEqual(await focusShown(), { focused: true, note: false });
  // Shift-Esc leaves the screen for the buttons: the keys then go nowhere, and the page says so.
  await page.keyboard.down('Shift');
  await page.keyboard.press('Escape');
  await page.keyboard.up('Shift');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'copy');
  assert.deepEqual(await focusShown(), { focused: false, note: true });
  await page.keyboard.press('b');
  // Back by keyboard alone.
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.deepEqual(await focusShown(), { focused: true, note: false });
  await page.keyboard.press('c');
  await waitForEcho(page, 'ac');
  // A click beside the screen, on the page's bar, on the help, on the
  // heading and the rows of the screen's text, in a corner.
  /** @param {string} selector @returns {Promise<[number, number]>} a point inside it */
  const inside = (selector) =>
    page.$eval(selector, (element) => {
      const { left, top, height } = element.getBoundingClientRect();
      return /** @type {[number, number]} */ ([left + 2, top + height / 2]);
    });
  const screenBox = await page.$eval('#screen', (e) => e.getBoundingClientRect().toJSON());
  for (const [where, [x, y]] of [
    ['beside the screen', [screenBox.right + 20, screenBox.top + 100]],
    ['the corner', [2, 2]],
    ['the title', await inside('#program')],
    ['the help', await inside('#help')],
    ["the screen's text", await inside('#text h2')],
    ['its rows', await inside('#rows')],
  ]) {
    await page.focus('#copy');
    assert.equal((await focusShown()).focused, false);
    await page.mouse.click(Number(x), Number(y));
    assert.deepEqual(await focusShown(), { focused: true, note: false }, String(where));
  }
  await page.keyboard.press('d');
  await waitForEcho(page, 'acd');
  await page.close();
});

/** @param {Page} page */
const boxes = (page) =>
  page.evaluate(() => {
    /** @param {string} id */
    const box = (id) => {
      const r = /** @type {HTMLElement} */ (document.getElementById(id)).getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    return {
      screen: box('screen'),
      status: box('status'),
      scale: textscreen.scale,
      /** @type {{ x: number, y: number, width: number, height: number, zoom: number }} */
      place: textscreen.place,
      scrollWidth: document.documentElement.scrollWidth,
      small: !document.getElementById('small-note')?.hidden,
    };
  });

/**
 * The picture as the browser shows it, read from a screenshot of the
 * canvas: where it lies (CSS pixels of the window), and the screen pixels
 * that are not shown as they should be, every device pixel one of the
 * picture's pixels under it (its cells but the cursor's, which blinks).
 * Shown at a whole zoom, each pixel is a square of that many device pixels;
 * at another, each device pixel shows a pixel it overlaps, unblended.
 * @param {Page} page @param {number} ratio
 */
async function shownPicture(page, ratio) {
  const box = await boxes(page);
  const { place } = box;
  const picture = await canvasPixels(page);
  const shot = readPng(
    await page.screenshot({
      clip: { x: box.screen.left, y: box.screen.top, width: box.screen.width, height: box.screen.height },
      captureBeyondViewport: false,
    }),
  );
  const zoom = place.width / pictureWidth;
  /** @param {number} device @returns {number[]} the picture's pixels a device pixel overlaps */
  const under = (device) => {
    const first = Math.floor(device / zoom),
      last = Math.min(Math.ceil((device + 1) / zoom) - 1, pictureWidth - 1);
    return first === last || Number.isInteger(zoom) ? [first] : [first, last];
  };
  const wrong = [];
  for (let y = 0; y < place.height && wrong.length < 5; ++y)
    for (let x = 0; x < place.width && wrong.length < 5; ++x) {
      const [across, down] = [under(x), under(y)];
      if (across[0] < cellWidth && down[0] < cellHeight) continue; // the cursor's cell
      const got = shot.pixels[(place.y + y) * shot.width + place.x + x];
      if (!down.some((row) => across.some((column) => picture[row * pictureWidth + column] === got)))
        wrong.push(`device pixel ${x},${y}: ${got.toString(16)}`);
    }
  return {
    box,
    wrong,
    deviceBox: { width: shot.width, height: shot.height },
    left: box.screen.left + place.x / ratio,
    top: box.screen.top + place.y / ratio,
    width: place.width / ratio,
    height: place.height / ratio,
  };
}

test('the screen is whole, centred and pixel-exact: the largest whole scale whose cells read, or a phone zoomed to its width', async () => {
  const page = await openProgram(session, 'halt42');
  await waitForEnd(page);
  const readableCell = 10; // CSS pixels
  const margins = 24; // CSS pixels the page may leave beside a picture zoomed to the width
  const centring = 8; // CSS pixels the picture's centre may be off: the coarsest grid, at 2.625
  // width, height, device pixel ratio, a phone's touch screen, and the
  // device pixels a pixel takes (0: zoomed to fit, with a word on seeing it larger)
  /** @type {[number, number, number, boolean, number][]} */
  const cases = [
    [800, 600, 1, false, 1],
    [1366, 768, 1, false, 1],
    [1920, 1080, 1, false, 2],
    [3840, 2160, 1, false, 5],
    [1366, 768, 2, false, 3],
    [1280, 720, 1.5, false, 2],
    [1280, 720, 2.625, false, 4],
    [667, 375, 3, true, 2], // a phone on its side
    [375, 667, 3, true, 0], // upright: its width
    [390, 844, 3, true, 0],
  ];
  for (const [width, height, ratio, phone, scale] of cases) {
    const at = `${width}x${height}@${ratio}`;
    await page.setViewport({ width, height, deviceScaleFactor: ratio, isMobile: phone, hasTouch: phone });
    await page
      .waitForFunction(
        // (a phone's viewport reloads the page: until the program has ended again)
        (at, scale) =>
          textscreen.laidOutFor === at && textscreen.scale === scale && textscreen.state === 'ended',
        { timeout: 10000 },
        `${width}x${height}@${ratio}`,
        scale,
      )
      .catch(async (error) => {
        const state = await page.evaluate(() => [textscreen.laidOutFor, textscreen.scale, textscreen.state]);
        throw new Error(`${at}: laid out for, scale and state ${state}: ${error.message}`);
      });
    const shown = await shownPicture(page, ratio);
    const { box } = shown;
    assert.deepEqual(shown.wrong, [], at);
    assert.deepEqual(
      shown.deviceBox,
      { width: Math.round(box.screen.width * ratio), height: Math.round(box.screen.height * ratio) },
      `${at}: the canvas is a whole number of device pixels`,
    );
    if (scale) assert.equal(box.place.width, pictureWidth * scale, at);
    else assert.ok(shown.width >= width - margins, `${at}: the picture fills the width: ${shown.width}`);
    const cell = shown.height / rows;
    if (scale) assert.ok(cell >= readableCell, `${at}: a cell ${cell} CSS pixels tall`);
    assert.equal(box.small, !scale, `${at}: the word on seeing it larger`);
    assert.ok(
      Math.abs(shown.left + shown.width / 2 - width / 2) <= centring,
      `${at}: centred (left ${shown.left})`,
    );
    assert.ok(shown.left >= 0 && shown.top >= 0 && shown.top + shown.height <= height, at);
    assert.ok(box.scrollWidth <= width, `${at}: no scrolling across`);
    assert.ok(box.status.bottom <= height && box.status.right <= width, `${at}: the status is seen`);
  }
  // Smaller than one device pixel a pixel: whole, the status seen, and a word on seeing it larger.
  await page.setViewport({ width: 320, height: 240, deviceScaleFactor: 1 });
  await page.waitForFunction(() => textscreen.laidOutFor === '320x240@1');
  const box = await boxes(page);
  assert.ok(
    box.screen.left >= 0 && box.screen.top >= 0 && box.screen.right <= 320 && box.screen.bottom <= 240,
    JSON.stringify(box.screen),
  );
  assert.ok(box.screen.width >= 200, JSON.stringify(box.screen));
  assert.ok(box.status.bottom <= 240 && box.scrollWidth <= 320, JSON.stringify(box));
  assert.equal(box.small, true);
  assert.match(await page.$eval('#small-note', (e) => e.textContent ?? ''), /turn the device, zoom in/);
  await page.close();
});

test("the screen is centred again when a scroll bar comes with the screen's text", async () => {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1920, height: 1200 }); // room for all but the screen's text
  await page.goto(`${session.address}run.html?program=demo`);
  await page.waitForFunction(() => document.querySelectorAll('#rows > div').length > 0);
  await page.waitForFunction(() => document.documentElement.scrollHeight > innerHeight);
  const { centre, across } = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { centre: box.left + box.width / 2, across: document.documentElement.clientWidth };
  });
  assert.ok(across < 1920, 'a scroll bar takes room');
  assert.ok(Math.abs(centre - across / 2) <= 1, `the centre at ${centre} of ${across}`);
  await page.close();
});

test('each thing that cannot run says why: no such program, a bad key word, a page opened as a file', async () => {
  // the address, and what the status says
  /** @type {[string, RegExp][]} */
  const cases = [
    ['run.html?program=nosuch', /^There is no program "nosuch": programs\/nosuch\.wasm answered 404\.$/],
    ['run.html?program=../demo', /is not a program name/],
    ['run.html?program=demo&keys=zz', /^&keys=: "zz" is not a BIOS key word/],
    ['run.html?program=demo&keys=1c0d,12345', /"12345" is not a BIOS key word/],
    [`run.html?program=demo&keys=${Array(16).fill('1c0d').join(',')}`, /holds 15 keys/],
    [`run.html?program=list_arguments&arg=${'x'.repeat(127)}`, /longer than a DOS command line/],
    ['run.html?program=list_arguments&arg=%E2%82%AC', /a character code page 437 lacks/],
  ];
  for (const [address, message] of cases) {
    const page = await session.browser.newPage();
    await page.goto(`${session.address}${address}`);
    await page.waitForFunction(() => textscreen.state === 'failed');
    assert.match(await page.$eval('#status', (e) => e.textContent ?? ''), message, address);
    await page.close();
  }
  const page = await session.browser.newPage();
  await page.goto(`file://${site}/run.html?program=demo`);
  assert.match(
    await page.$eval('#status', (e) => e.textContent ?? ''),
    /must be served: run bash scripts\/web\.sh/,
  );
  assert.equal(await page.$eval('#status', (e) => /** @type {HTMLElement} */ (e).dataset.state), 'failed');
  await page.close();
});

test('the status: waiting for a key in the error report, and a non-zero exit shown unlike 0', async () => {
  const page = await openProgram(session, 'divzero');
  await page.waitForFunction(() => document.getElementById('status')?.textContent === 'waiting for a key');
  const look = () =>
    page.$eval('#status', (e) => ({
      colour: getComputedStyle(e).color,
      mark: getComputedStyle(e, '::before').content,
    }));
  await page.keyboard.press('Enter');
  await waitForEnd(page);
  const failed = await look();
  const zero = await openProgram(session, 'demo', [0x1071]);
  await waitForEnd(zero);
  const ended = await zero.$eval('#status', (e) => ({
    colour: getComputedStyle(e).color,
    mark: getComputedStyle(e, '::before').content,
  }));
  assert.notEqual(failed.colour, ended.colour);
  assert.equal(ended.mark, 'none');
  assert.notEqual(failed.mark, 'none');
  await page.close();
  await zero.close();
});

test('copy gives the screen as Unicode text, rows as lines; paste types text at the pace the program reads', async () => {
  const context = session.browser.defaultBrowserContext();
  await context.overridePermissions(session.address.replace(/\/$/, ''), [
    'clipboard-read',
    'clipboard-sanitized-write',
  ]);
  const page = await openProgram(session, 'halt42');
  await waitForEnd(page);
  await page.focus('#keys');
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.getElementById('note')?.textContent === 'Screen copied as text.');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  const lines = copied.split('\n');
  assert.equal(lines[9], `${' '.repeat(9)}╔${'═'.repeat(21)} Program Halted ${'═'.repeat(22)}╗`);
  assert.equal(lines[10], `${' '.repeat(9)}║Exit Code = 42${' '.repeat(45)}║`);
  assert.equal(lines[14], `${' '.repeat(9)}╚${'═'.repeat(59)}╝`);
  assert.equal(copied.endsWith('\n'), true);
  await page.click('#copy');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), copied);
  await page.close();

  // Far more than the 15 keys the BIOS buffer holds, each line an Enter.
  const echo = await openEcho();
  const text = 'The quick brown fox, £5 to é.\r\nJumps over the lazy dog €: 0123456789 ABCDEFGHIJ.\n';
  await echo.evaluate((text) => navigator.clipboard.writeText(text), text);
  await echo.click('#paste');
  await waitForEcho(
    echo,
    'The quick brown fox, £5 to é.\nJumps over the lazy dog : 0123456789 ABCDEFGHIJ.\n',
  );
  // The note stays a few seconds once the paste is typed, then goes.
  const noteOf = () =>
    echo.$eval('#note', (e) => (/** @type {HTMLElement} */ (e).hidden ? '' : e.textContent));
  // CR LF: one Enter
  assert.equal(await noteOf(), 'Pasted 79 keys; left out 1 character code page 437 lacks.');
  await echo.waitForFunction(() => document.getElementById('note')?.hidden, { timeout: 10000 });
  // One key, and no character left out.
  await echo.evaluate(() => navigator.clipboard.writeText('x'));
  await echo.click('#paste');
  await waitForEcho(
    echo,
    'The quick brown fox, £5 to é.\nJumps over the lazy dog : 0123456789 ABCDEFGHIJ.\nx',
  );
  assert.equal(await noteOf(), 'Pasted 1 key.');
  await echo.close();
});

test("the screen's text is in the page for a screen reader, and a changed row is announced", async () => {
  const page = await openEcho();
  await page.waitForFunction(() => document.querySelectorAll('#rows > div').length > 0);
  const region = await page.$eval('#text', (e) => ({
    label: e.getAttribute('aria-label'),
    rows: e.querySelectorAll('#rows > div').length,
  }));
  assert.deepEqual(region, { label: "The screen's text", rows: 25 });
  assert.equal(await page.$eval('#announce', (e) => e.getAttribute('aria-live')), 'polite');
  assert.equal(await page.$eval('#status', (e) => e.getAttribute('role')), 'status');
  await page.keyboard.type('Hello');
  await page.waitForFunction(() => document.querySelector('#rows > div')?.textContent === 'Hello');
  await page.waitForFunction(() => document.getElementById('announce')?.textContent === 'Hello');
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  assert.ok(JSON.stringify(tree).includes('"Hello"'), 'the text is in the accessibility tree');
  await page.close();
});

test('run again after the end, the arguments from the address, the bell', async () => {
  const page = await openProgram(session, 'halt42');
  await waitForEnd(page);
  assert.equal(await page.$eval('#restart', (e) => /** @type {HTMLElement} */ (e).hidden), false);
  await page.evaluate(() => {
    textscreen.state = 'again';
  });
  await page.click('#restart');
  await page.waitForFunction(() => textscreen.state === 'ended');
  assert.equal(await page.evaluate(() => textscreen.exitCode), 42);
  await page.close();

  const args = await openProgram(session, 'list_arguments&arg=one&arg=two%20words&arg=%C3%A9t%C3%A9');
  await waitForEnd(args);
  const screen = await screenBytes(args);
  assert.equal(rowText(screen, 6).slice(11, 23), '3 arguments:');
  assert.equal(rowText(screen, 8).slice(11, 25), '1.  one'.padEnd(14));
  assert.equal(rowText(screen, 9).slice(11, 25), '2.  two words ');
  assert.equal(rowText(screen, 10).slice(11, 20), '3.  \x82t\x82  ');
  assert.equal(await args.title(), 'list_arguments one two words été - textscreen');
  await args.close();

  const echo = await openEcho();
  await echo.keyboard.down('Control');
  await echo.keyboard.press('g');
  await echo.keyboard.up('Control');
  await echo.waitForFunction(() => textscreen.beeps === 1);
  await echo.close();
});

test('full screen shows the screen alone on black, as large as whole pixels allow; every key goes to the program; Shift-Esc leaves', async () => {
  const page = await openEcho();
  const [width, height] = [1366, 768];
  await page.setViewport({ width, height });
  await page.waitForFunction((at) => textscreen.laidOutFor === at, {}, `${width}x${height}@1`);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'frame' && textscreen.keyboardLocked);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'keys');
  const typed = 'full';
  await page.keyboard.type(typed);
  await waitForEcho(page, typed);
  for (const frame of [1, 2]) await page.evaluate(() => new Promise(requestAnimationFrame)); // drawn
  // The whole window: the picture pixel for pixel in the middle, the way
  // out below it, black everywhere else.
  const picture = await canvasPixels(page);
  const { place, screen, note } = await page.evaluate(() => ({
    place: textscreen.place,
    screen: document.getElementById('screen').getBoundingClientRect().toJSON(),
    note: document.getElementById('full-note')?.getBoundingClientRect().toJSON(),
  }));
  assert.deepEqual([place.width, place.height], [pictureWidth, pictureHeight], 'the largest whole scale: 1');
  const left = screen.left + place.x,
    top = screen.top + place.y;
  assert.deepEqual([left, top], [(width - pictureWidth) / 2, (height - pictureHeight) / 2], 'centred');
  assert.ok(note.top >= top + pictureHeight, 'the way out below the screen');
  assert.match(await page.$eval('#full-note', (e) => e.textContent ?? ''), /Shift-Esc.* leaves/);
  const shot = readPng(await page.screenshot());
  const wrong = [];
  for (let y = 0; y < height && wrong.length < 5; ++y)
    for (let x = 0; x < width && wrong.length < 5; ++x) {
      const got = shot.pixels[y * width + x];
      const [column, row] = [x - left, y - top];
      const onPicture = column >= 0 && column < pictureWidth && row >= 0 && row < pictureHeight;
      const onNote = x >= note.left && x < note.right && y >= note.top && y < note.bottom;
      const cursor = // after 'full', in column 5 of row 1
        column >= typed.length * cellWidth &&
        column < (typed.length + 1) * cellWidth &&
        row >= 0 &&
        row < cellHeight;
      if (onNote || cursor) continue;
      const expected = onPicture ? picture[row * pictureWidth + column] : 0x000000;
      if (got !== expected) wrong.push(`${x},${y}: ${got.toString(16)}, not ${expected.toString(16)}`);
    }
  assert.deepEqual(wrong, []);
  // Keys the browser would keep reach the program: Ctrl-W (17h), then Esc, which ends it.
  await page.keyboard.down('Control');
  await page.keyboard.press('w');
  await page.keyboard.up('Control');
  await waitForEcho(page, `${typed}↨`);
  await page.keyboard.press('Escape');
  assert.equal((await waitForEnd(page)).exitCode, 0);
  assert.equal(await page.evaluate(() => document.fullscreenElement?.id), 'frame');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Escape');
  await page.keyboard.up('Shift');
  await page.waitForFunction(() => document.fullscreenElement === null && !textscreen.keyboardLocked);
  await page.close();
});

test("the picture download is the screen as the page shows it, the VGA's 640x400", async () => {
  const page = await openProgram(session, 'halt42');
  await waitForEnd(page);
  const folder = mkdtempSync(join(tmpdir(), 'textscreen-download-'));
  try {
    const client = await page.createCDPSession();
    await client.send('Browser.setDownloadBehavior', {
      behavior: 'allow',
      downloadPath: folder,
      eventsEnabled: true,
    });
    const done = new Promise((resolve) =>
      client.on('Browser.downloadProgress', (event) => event.state === 'completed' && resolve(event)),
    );
    await page.click('#picture');
    await done;
    assert.deepEqual(readdirSync(folder), ['halt42.png']);
    const picture = readPng(readFileSync(join(folder, 'halt42.png')));
    const shown = await canvasPixels(page);
    assert.equal(picture.width, pictureWidth);
    assert.equal(picture.height, pictureHeight);
    // Cells but the blinking cursor's (row 1, column 1).
    let differing = 0;
    for (let i = 0; i < shown.length; ++i)
      if (i % pictureWidth >= cellWidth || i >= pictureWidth * cellHeight)
        differing += picture.pixels[i] !== shown[i] ? 1 : 0;
    assert.equal(differing, 0);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  await page.close();
});

/**
 * The processor share (of one core) each of the browser's processes uses
 * over about a second.
 * @param {import('puppeteer-core').CDPSession} browserSession
 * @returns {Promise<Map<number, number>>} by process id
 */
async function processorShares(browserSession) {
  const times = async () => {
    const { processInfo } = /** @type {{ processInfo: { id: number, cpuTime: number }[] }} */ (
      await browserSession.send(/** @type {any} */ ('SystemInfo.getProcessInfo'))
    );
    return { at: Date.now(), cpu: new Map(processInfo.map((p) => [p.id, p.cpuTime])) };
  };
  const first = await times();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const last = await times();
  const seconds = (last.at - first.at) / 1000;
  return new Map([...last.cpu].map(([id, cpu]) => [id, (cpu - (first.cpu.get(id) ?? cpu)) / seconds]));
}

test('a hidden tab burns no core: the demo sleeps, and goes on when shown again', async () => {
  const page = await openProgram(session, 'demo');
  const browserSession = await session.browser.target().createCDPSession();
  // The demo recolours, at full speed, until a key: its process is the busiest.
  const recolouring = () =>
    page.waitForFunction(
      () => {
        const screen = new Uint8Array(textscreen.memory.buffer, textscreen.base + 0xb8000, 4000);
        const attributes = Array.from(screen.filter((_, i) => i % 2 === 1)).join();
        const changed = window.lastAttributes !== undefined && window.lastAttributes !== attributes;
        window.lastAttributes = attributes;
        return changed;
      },
      { polling: 50 },
    );
  await recolouring();
  const visible = await processorShares(browserSession);
  const [demo, visibleShare] = [...visible].reduce((a, b) => (b[1] > a[1] ? b : a));
  assert.ok(visibleShare > 0.5, `the shown demo used ${visibleShare.toFixed(2)} of a core`);
  const other = await session.browser.newPage();
  await other.bringToFront();
  assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
  // Hidden: the demo's next poll sleeps.
  await page.waitForFunction(() => textscreen.keyboard.paused());
  const hiddenShare = (await processorShares(browserSession)).get(demo) ?? 0;
  console.log(
    `the demo's process: ${visibleShare.toFixed(3)} of a core shown, ${hiddenShare.toFixed(3)} hidden`,
  );
  assert.ok(hiddenShare < 0.05, `the hidden tab used ${hiddenShare.toFixed(3)} of a core`);
  await page.bringToFront();
  await recolouring();
  await other.close();
  await page.focus('#keys');
  await page.keyboard.press('a');
  assert.equal((await waitForEnd(page)).exitCode, 0);
  await page.close();
});

test("the demo page costs at most 50 KB sent, its workers' loads included, the drive's and the mouse's only once wanted; the .wasm comes without DWARF or names, its debug file maps a fault to a line", async () => {
  // Counted as the server sends it: every answer to the page and to its workers.
  const proxy = await countingProxy(session.address);
  const cold = await session.browser.createBrowserContext(); // nothing cached
  const page = await cold.newPage();
  /** @typedef {import('./browser.mjs').Answer} Answer */
  /** @param {Answer[]} answers */
  const listed = (answers) => answers.map(({ target, bytes }) => `${target} ${bytes}`).join(', ');
  /** @param {Answer[]} answers @returns {string[]} */
  const driveFiles = (answers) =>
    answers.map(({ target }) => target).filter((target) => ['/drive.js', '/files.js'].includes(target));
  await page.goto(`${proxy.address}run.html?program=demo`);
  await page.waitForFunction(() => textscreen.state === 'running' && textscreen.stats.frames > 2);
  const start = [...proxy.answers];
  const sent = proxy.sent();
  console.log(`the demo page: ${sent} bytes sent in ${start.length} answers: ${listed(start)}`);
  const targets = start.map(({ target }) => target);
  assert.ok(targets.includes('/worker.js') && targets.includes('/programs/demo.wasm'), targets.join());
  assert.deepEqual(driveFiles(start), [], 'no drive yet');
  assert.ok(!targets.includes('/pointer.js'), 'no mouse: the demo never resets it');
  assert.ok(sent <= 50 * 1024, `${sent} bytes`);
  // The files shown: the drive loads, and is ready.
  await page.click('#drive-show');
  await page.waitForFunction(() => textscreen.drive);
  assert.equal(await page.evaluate(() => textscreen.drive.ready), true);
  const drive = proxy.answers.slice(start.length);
  console.log(`the drive: ${proxy.sent() - sent} bytes more in ${drive.length} answers: ${listed(drive)}`);
  assert.deepEqual(driveFiles(drive).sort(), ['/drive.js', '/files.js']);
  assert.deepEqual(
    proxy.answers.filter(({ status }) => status !== 200 && status !== 304),
    [],
  );
  await cold.close();
  await proxy.close();

  const objdump = process.env.LLVM_OBJDUMP || 'llvm-objdump';
  const sections = execFileSync(objdump, ['-h', join(site, 'programs', 'demo.wasm')], { encoding: 'utf8' });
  assert.doesNotMatch(sections, /\.debug_|^\s*\d+\s+name\s/m);
  // The error report's address, in the debug file beside the program.
  const report = await openProgram(session, 'divzero');
  await report.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  const row11 = rowText(await screenBytes(report), 11).slice(10, 38);
  await report.close();
  const offset = row11.slice(19).replace(':', '');
  const symbolizer = process.env.LLVM_SYMBOLIZER || 'llvm-symbolizer';
  const line = execFileSync(
    symbolizer,
    [`--obj=${join(site, 'programs', 'divzero.wasm.debug')}`, `0x${offset}`],
    { encoding: 'utf8' },
  );
  assert.match(line, /^divide_by_zero_now\n.*tests\/dos\/divide_by_zero\.cpp:\d+:\d+\n/);
});

test('the index lists every program the build made, each described where its source says, each link running it', async () => {
  const built = readdirSync(join(site, 'programs'))
    .filter((file) => file.endsWith('.wasm'))
    .map((file) => file.replace(/\.wasm$/, ''))
    .sort();
  const page = await session.browser.newPage();
  await page.goto(`${session.address}index.html`);
  const listed = await page.$$eval('a[href^="run.html?program="]', (links) =>
    links.map((link) => new URL(/** @type {HTMLAnchorElement} */ (link).href).searchParams.get('program')),
  );
  assert.deepEqual([...listed].sort(), built);
  assert.equal(new Set(listed).size, listed.length, 'each once');
  /** @type {[string, RegExp][]} the program, and its item in the list */
  const items = [
    ['list_arguments', /^list_arguments: The program's arguments: a box listing each one/],
    ['number_table', /^number_table: A table of numbers moved through by the arrow keys/],
    ['echo_keys', /^echo_keys: A program that answers every key at once: .* <scan code in hexadecimal>;/],
    ['halt42', /^halt42$/],
  ];
  for (const [program, description] of items)
    assert.match(
      await page.$eval(
        `a[href="run.html?program=${program}"]`,
        (link) => link.parentElement?.textContent ?? '',
      ),
      description,
    );
  await page.click('a[href="run.html?program=number_table"]');
  await page.waitForFunction(() => window.textscreen?.keyboard?.waitingForKey());
  assert.match(await page.title(), /^number_table/);
  await page.close();
});

test('a reload costs next to nothing: every file the page asks for again answers 304', async () => {
  const page = await session.browser.newPage();
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  const running = () =>
    page.waitForFunction(() => textscreen.state === 'running' && textscreen.stats.frames > 2);
  await page.goto(`${session.address}run.html?program=demo`);
  await running();
  // The statuses as they came over the network (the browser reports a
  // revalidated copy as the 200 it keeps).
  /** @type {Map<string, string>} */
  const urls = new Map();
  /** @type {Map<string, number>} */
  const statuses = new Map();
  let bytes = 0;
  client.on('Network.requestWillBeSent', (event) =>
    urls.set(event.requestId, event.request.url.replace(session.address, '')),
  );
  client.on('Network.responseReceivedExtraInfo', (event) => statuses.set(event.requestId, event.statusCode));
  client.on('Network.loadingFinished', (event) => {
    bytes += event.encodedDataLength;
  });
  await page.reload();
  await running();
  console.log(`a reload of the demo page: ${bytes} bytes in ${statuses.size} answers`);
  const answers = [...statuses].map(([id, status]) => `${status} ${urls.get(id) ?? id}`);
  assert.ok(answers.length >= 5, answers.join(', '));
  assert.deepEqual(
    answers.filter((answer) => !answer.startsWith('304 ')),
    [],
  );
  const mostBytes = 8 * 1024; // the headers alone
  assert.ok(bytes < mostBytes, `${bytes} bytes`);
  await page.close();
});
