// @ts-check
// The page as people use it, in headless Chromium: keys the browser reports
// in every form a keyboard gives them, focus, window sizes, the messages,
// copy and paste, the screen's text for a screen reader, the buttons, a
// hidden tab and the bytes a page costs. Most cases type into echo_keys, a
// program that writes each key it reads (an extended key as <scan code>).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openProgram, rowText, screenBytes, site, startBrowser, waitForEnd } from './browser.mjs';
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
  // A click beside the screen, on the page's bar, below everything.
  for (const [x, y] of [
    [1650, 300],
    [5, 5],
    [600, 880],
  ]) {
    await page.focus('#copy');
    assert.equal((await focusShown()).focused, false);
    await page.mouse.click(x, y);
    assert.deepEqual(await focusShown(), { focused: true, note: false }, `${x},${y}`);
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
      scrollWidth: document.documentElement.scrollWidth,
      small: !document.getElementById('small-note')?.hidden,
    };
  });

test('the screen is shown whole at the largest whole scale that fits, every pixel an equal square', async () => {
  const page = await openProgram(session, 'halt42');
  await waitForEnd(page);
  const screen = await screenBytes(page);
  const font = readFileSync(join(site, 'cp437-8x16.bin'));
  // width, height, device pixel ratio: the device pixels a screen pixel takes
  /** @type {[number, number, number, number][]} */
  const cases = [
    [800, 600, 1, 1],
    [1366, 768, 1, 1],
    [1920, 1080, 1, 2],
    [3840, 2160, 1, 5],
    [1366, 768, 2, 3],
    [1280, 720, 1.5, 2],
  ];
  for (const [width, height, ratio, scale] of cases) {
    const at = `${width}x${height}@${ratio}`;
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await page.waitForFunction((scale) => textscreen.scale === scale, {}, scale).catch(() => {});
    const box = await boxes(page);
    assert.equal(box.scale, scale, at);
    assert.equal(Math.round(box.screen.width * ratio), 640 * scale, at);
    assert.ok(box.screen.right <= width && box.screen.bottom <= height && box.scrollWidth <= width, at);
    assert.ok(box.status.bottom <= height && box.status.right <= width, `${at}: the status is seen`);
    assert.equal(box.small, false, at);
    // The box's title row (row 10, columns 30-50) as the browser shows it:
    // every screen pixel scale x scale device pixels of the font's colour.
    const clip = {
      x: box.screen.left + 29 * 8 * (scale / ratio),
      y: box.screen.top + 9 * 16 * (scale / ratio),
      width: 21 * 8 * (scale / ratio),
      height: 16 * (scale / ratio),
    };
    const shot = readPng(await page.screenshot({ clip, captureBeyondViewport: false }));
    assert.equal(shot.width, 21 * 8 * scale, at);
    const blue = 0x0000aa,
      white = 0xffffff;
    for (let column = 0; column < 21; ++column) {
      const cell = (9 * 80 + 29 + column) * 2;
      for (let y = 0; y < 16; ++y)
        for (let x = 0; x < 8; ++x) {
          const expected = (font[screen[cell] * 16 + y] << x) & 0x80 ? white : blue;
          for (let dy = 0; dy < scale; ++dy)
            for (let dx = 0; dx < scale; ++dx) {
              const got = shot.pixels[(y * scale + dy) * shot.width + (column * 8 + x) * scale + dx];
              if (got !== expected)
                assert.fail(
                  `${at}: column ${30 + column} pixel ${x},${y} (+${dx},${dy}): ${got.toString(16)}`,
                );
            }
        }
    }
  }
  // Smaller than one device pixel a pixel: whole, the status seen, and a word on seeing it larger.
  await page.setViewport({ width: 320, height: 240, deviceScaleFactor: 1 });
  await page.waitForFunction(() => textscreen.scale === 0);
  const box = await boxes(page);
  assert.ok(
    box.screen.left >= 0 && box.screen.top >= 0 && box.screen.right <= 320 && box.screen.bottom <= 240,
    JSON.stringify(box.screen),
  );
  assert.ok(box.screen.width >= 200, JSON.stringify(box.screen));
  assert.ok(box.status.bottom <= 240 && box.scrollWidth <= 320, JSON.stringify(box));
  assert.equal(box.small, true);
  assert.match(await page.$eval('#small-note', (e) => e.textContent ?? ''), /turn the device or zoom/);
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
  assert.match(
    await echo.$eval('#note', (e) => e.textContent ?? ''),
    /^(Pasting \d+ keys; left out 1 characters|)/,
  );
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

test('run again after the end, the arguments from the address, the bell, full screen', async () => {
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
  await echo.click('#fullscreen');
  await echo.waitForFunction(() => document.fullscreenElement?.id === 'page');
  assert.equal(await echo.evaluate(() => document.activeElement?.id), 'keys');
  await echo.close();
});

test('the picture download is the screen as the canvas shows it', async () => {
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
    const canvas = await page.evaluate(() => {
      const canvas = /** @type {HTMLCanvasElement} */ (document.getElementById('screen'));
      const data = canvas.getContext('2d')?.getImageData(0, 0, 640, 400).data ?? [];
      const pixels = [];
      for (let i = 0; i < data.length; i += 4)
        pixels.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return pixels;
    });
    assert.equal(picture.width, 640);
    assert.equal(picture.height, 400);
    // Cells but the blinking cursor's (row 1, column 1).
    let differing = 0;
    for (let i = 0; i < canvas.length; ++i)
      if (i % 640 >= 8 || i >= 640 * 16) differing += picture.pixels[i] !== canvas[i] ? 1 : 0;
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

test('the demo page costs at most 50 KB sent; the .wasm comes without DWARF, its debug file maps a fault to a line', async () => {
  const page = await session.browser.newPage();
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.setCacheDisabled', { cacheDisabled: true });
  /** @type {Map<string, string>} */
  const urls = new Map();
  let bytes = 0;
  client.on('Network.requestWillBeSent', (event) => urls.set(event.requestId, event.request.url));
  client.on('Network.loadingFinished', (event) => {
    bytes += event.encodedDataLength;
  });
  /** @type {string[]} */
  const failed = [];
  client.on('Network.loadingFailed', (event) => failed.push(urls.get(event.requestId) ?? event.requestId));
  page.on('response', (response) => {
    if (response.status() !== 200) failed.push(`${response.status()} ${response.url()}`);
  });
  await page.goto(`${session.address}run.html?program=demo`);
  await page.waitForFunction(() => textscreen.state === 'running' && textscreen.stats.frames > 2);
  const sent = bytes;
  console.log(`the demo page: ${sent} bytes sent in ${urls.size} answers`);
  assert.deepEqual(failed, []);
  assert.ok(sent <= 50 * 1024, `${sent} bytes`);
  await page.close();

  const objdump = process.env.LLVM_OBJDUMP || 'llvm-objdump';
  const sections = execFileSync(objdump, ['-h', join(site, 'programs', 'demo.wasm')], { encoding: 'utf8' });
  assert.doesNotMatch(sections, /\.debug_/);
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
