// @ts-check
// The PC's mouse in the page, in headless Chromium: the steps every machine
// is given (tests/dos/mouse_steps.txt) as puppeteer's mouse over the screen,
// and a finger's tap and drag, each giving the line the mouse's program
// writes for it; the browser's pointer hidden over the screen while the
// driver's shows, and the page's own again once the program ends; the
// page's mouse (pointer.js) loaded only at the program's reset of the driver.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { columns, openProgram, rows, startBrowser, waitForEnd } from './browser.mjs';

/** @type {Awaited<ReturnType<typeof startBrowser>>} */
let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

/** @typedef {import('./browser.mjs').ProgramPage} ProgramPage */
/** @typedef {'left' | 'right' | 'middle'} Button */
/** @typedef {{ kind: 'move', column: number, row: number, line: string } | { kind: 'press' | 'release', button: Button, line: string }} Step */

// The steps, as the file writes them: "move COLUMN ROW", "press BUTTON" or
// "release BUTTON", then "| " and the program's line.
const stepsFile = join(dirname(fileURLToPath(import.meta.url)), '../dos/mouse_steps.txt');
/** @type {Step[]} */
const steps = readFileSync(stepsFile, 'utf8')
  .split('\n')
  .filter((text) => text !== '' && !text.startsWith('#'))
  .map((text) => {
    const [event, line] = text.split('| ');
    const [kind, ...words] = event.trim().split(/ +/);
    if (kind === 'move') return { kind, column: Number(words[0]), row: Number(words[1]), line };
    assert.ok(kind === 'press' || kind === 'release', text);
    assert.ok(['left', 'right', 'middle'].includes(words[0]), text);
    return { kind, button: /** @type {Button} */ (words[0]), line };
  });

/**
 * The page's point in the middle of a cell of the 80-column screen.
 * @param {ProgramPage} page @param {number} column @param {number} row 0-based
 */
const cellPoint = (page, column, row) =>
  page.evaluate(
    (column, row, columns, rows) => {
      const canvas = document.getElementById('screen');
      const box = canvas.getBoundingClientRect();
      const { place } = textscreen;
      const across = place.x + ((column + 0.5) / columns) * place.width;
      const down = place.y + ((row + 0.5) / rows) * place.height;
      return {
        x: box.left + (across * box.width) / canvas.width,
        y: box.top + (down * box.height) / canvas.height,
      };
    },
    column,
    row,
    columns,
    rows,
  );

/**
 * Waits until a row of the screen is `line`.
 * @param {ProgramPage} page @param {string} line
 */
const waitForLine = (page, line) =>
  page
    .waitForFunction(
      (line) => textscreen.rows().some((/** @type {string} */ row) => row.trimEnd() === line),
      { timeout: 10000 },
      line,
    )
    .catch(async (error) => {
      const shown = await page.evaluate(() => textscreen.rows().join('\n').trimEnd());
      throw new Error(`waiting for ${JSON.stringify(line)}, the screen shows\n${shown}\n${error.message}`);
    });

/** @param {ProgramPage} page */
const pointerStyle = (page) =>
  page.$eval('#keys', (sink) => {
    const style = /** @type {HTMLElement} */ (sink).style;
    return { cursor: style.cursor, touchAction: style.touchAction };
  });

/** @param {ProgramPage} page @returns {Promise<boolean>} whether the page has asked for pointer.js */
const pointerLoaded = (page) =>
  page.evaluate(() =>
    performance.getEntriesByType('resource').some(({ name }) => new URL(name).pathname === '/pointer.js'),
  );

/**
 * The mouse's program, its mouse reset, its pointer shown and the page's
 * mouse ready for the first event.
 * @returns {Promise<ProgramPage>}
 */
async function openMouse() {
  const page = await openProgram(session, 'mouse');
  await page.waitForFunction(() => textscreen.keyboard?.waitingForKey());
  assert.equal(await pointerLoaded(page), false, 'pointer.js before the reset');
  await page.keyboard.press('r');
  await waitForLine(page, '1: 320,96 held 0');
  await page.waitForFunction(() => textscreen.pointer);
  assert.equal(await pointerLoaded(page), true, 'pointer.js after the reset');
  return page;
}

test("the steps of every machine give the program's lines, the browser's pointer hidden", async () => {
  const page = await openMouse();
  await page.waitForFunction(() => document.getElementById('keys').style.cursor === 'none');
  for (const step of steps) {
    if (step.kind === 'move') {
      const { x, y } = await cellPoint(page, step.column, step.row);
      await page.mouse.move(x, y);
    } else if (step.kind === 'press') {
      await page.mouse.down({ button: step.button });
    } else {
      await page.mouse.up({ button: step.button });
    }
    await waitForLine(page, step.line);
  }
  await page.keyboard.press('q');
  assert.equal((await waitForEnd(page)).exitCode, 0);
  assert.deepEqual(await pointerStyle(page), { cursor: '', touchAction: '' });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a finger: a touch is the left button held, a drag moves it held, a lift lets go', async () => {
  const page = await openMouse();
  assert.equal((await pointerStyle(page)).touchAction, 'none');
  const touches = [
    { touch: 'start', column: 10, row: 5, line: '2: 80,40 held 1 L +1 80,40 -0 0,0 h1' },
    { touch: 'end', line: '3: 80,40 held 0 L +0 80,40 -1 80,40 h1' },
    { touch: 'start', column: 30, row: 10, line: '4: 240,80 held 1 L +1 240,80 -0 80,40 h1' },
    { touch: 'move', column: 50, row: 20, line: '5: 400,160 held 1' },
    { touch: 'end', line: '6: 400,160 held 0 L +0 240,80 -1 400,160 h1' },
  ];
  for (const { touch, column = 0, row = 0, line } of touches) {
    const { x, y } = await cellPoint(page, column, row);
    if (touch === 'start') await page.touchscreen.touchStart(x, y);
    else if (touch === 'move') await page.touchscreen.touchMove(x, y);
    else await page.touchscreen.touchEnd();
    await waitForLine(page, line);
  }
  await page.keyboard.press('q');
  assert.equal((await waitForEnd(page)).exitCode, 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});
