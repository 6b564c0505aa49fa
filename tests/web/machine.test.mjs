// @ts-check
// The web machine's worker protocol on its own, below the page: the
// program's arguments handed over in the start message, and the pause of a
// program's keyboard poll while the page says it is hidden. Each test starts
// a worker on a page of the site (for its cross-origin isolation) as the
// page's own script does.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { memoryPages, rowText, startBrowser } from './browser.mjs';

/** @type {import('./browser.mjs').Session} */
let session;
/** @type {import('./browser.mjs').Page} */
let page;
before(async () => {
  session = await startBrowser();
  page = await session.browser.newPage();
  await page.goto(`${session.address}index.html`);
});
after(async () => {
  await session?.close();
});

/**
 * Starts `program` in a worker; window.run holds its memory, base and end.
 * @param {string} program @param {unknown} args
 */
const start = (program, args) =>
  page.evaluate(
    async (program, args, pages) => {
      const memory = new WebAssembly.Memory({ ...pages, shared: true });
      const worker = new Worker('worker.js', { type: 'module' });
      const run = { memory, worker, base: -1, link: -1, end: null };
      window.run = run;
      const ready = /** @type {Promise<void>} */ (
        new Promise((resolve) => {
          worker.onmessage = ({ data }) => {
            if (data.type === 'ready') {
              run.base = data.base;
              run.link = data.linkAddress;
              resolve();
            }
            if (data.type === 'end' || data.type === 'crash') run.end = data;
          };
        })
      );
      worker.postMessage({ memory, program: `programs/${program}.wasm`, typeAhead: [], args });
      await ready;
    },
    program,
    args,
    memoryPages,
  );

const screen = () =>
  page.evaluate(() => Array.from(new Uint8Array(run.memory.buffer, run.base + 0xb8000, 4000)));
const ended = () => page.waitForFunction(() => run.end !== null).then(() => page.evaluate(() => run.end));
/** @param {number[]} bytes */
const rows = (bytes) => Array.from({ length: 25 }, (_, i) => rowText(bytes, i + 1));

test("the start message's arguments are the program's, in code page 437", async () => {
  await start('list_arguments', ['one', 'Grüße ╔', '€ \u{1F600}', 'x'.repeat(2000), 7]);
  assert.deepEqual(await ended(), { type: 'end', code: 0 });
  const text = rows(await screen()).map((row) => row.slice(11, 68).trimEnd());
  assert.equal(text[5], '5 arguments:');
  assert.deepEqual(text.slice(7, 12), [
    '1.  one',
    '2.  Gr\x81\xe1e \xc9',
    '3.  ? ?',
    `4.  ${'x'.repeat(53)}`,
    '5.  7',
  ]);
});

test('no arguments when the start message has none', async () => {
  await start('list_arguments', undefined);
  assert.deepEqual(await ended(), { type: 'end', code: 0 });
  assert.equal(
    rows(await screen())[5]
      .slice(11, 68)
      .trimEnd(),
    '0 arguments:',
  );
});

test('a hidden page pauses the program at its next poll (between bursts in the demo), and showing it goes on', async () => {
  await start('demo', []);
  /** @param {'pageHidden' | 'paused' | 'type'} call @param {unknown[]} values */
  const keyboard = (call, ...values) =>
    page.evaluate(
      async (call, values) => {
        const { pcKeyboard } = await import('./keyboard.js');
        const methods = /** @type {Record<string, (...values: unknown[]) => unknown>} */ (
          /** @type {unknown} */ (pcKeyboard(run.memory, run.base, run.link))
        );
        return methods[call](...values);
      },
      call,
      values,
    );
  const attributes = () =>
    page.evaluate(() =>
      Array.from(new Uint8Array(run.memory.buffer, run.base + 0xb8000, 4000))
        .filter((_, i) => i % 2)
        .join(),
    );
  // The demo recolours the screen at every pass and polls the keyboard.
  await keyboard('pageHidden', true);
  await page.waitForFunction(async () => {
    const { pcKeyboard } = await import('./keyboard.js');
    return pcKeyboard(run.memory, run.base, run.link).paused();
  });
  const still = await attributes();
  assert.equal(await attributes(), still, 'asleep: the screen stays');
  await keyboard('pageHidden', false);
  await page.waitForFunction(
    (still) =>
      Array.from(new Uint8Array(run.memory.buffer, run.base + 0xb8000, 4000))
        .filter((_, i) => i % 2)
        .join() !== still,
    {},
    still,
  );
  assert.equal(await keyboard('paused'), false);
  await keyboard('type', 0x1071);
  assert.deepEqual(await ended(), { type: 'end', code: 0 });
});
