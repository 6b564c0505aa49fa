// @ts-check
// Drive C: in the page, in headless Chromium: files the address puts on it
// before the program starts, kept across a reload; files picked and dropped
// onto the page, a long name as the program sees it, a file given out as a
// download and deleted; the address's files checked; and the storage
// refusing, missing or full as the program meets it. The program is
// drive_files, which does what its arguments say to the drive, a line each;
// and the example editor, whose saved file opens again after a reload.
// Each test has a browser context of its own, so a drive of its own.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { crop, rowText, screenBytes, startBrowser, waitForEnd } from './browser.mjs';
import { storedFiles } from './stored.mjs';

/** @type {import('./browser.mjs').Session} */
let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

/** @typedef {import('puppeteer-core').Page} Page */
/** @typedef {import('puppeteer-core').BrowserContext} BrowserContext */

const keyEnter = 0x1c0d;
const keyEnd = 0x4f00,
  keyF2 = 0x3c00,
  keyEscape = 0x011b,
  keyD = 0x2064;

/** @param {string} text */
const base64 = (text) => Buffer.from(text, 'latin1').toString('base64');

/**
 * The address of drive_files doing `commands`, with `more` after them.
 * @param {string[]} commands @param {string} [more]
 */
const address = (commands, more = '') =>
  `${session.address}run.html?program=drive_files${commands.map((word) => `&arg=${encodeURIComponent(word)}`).join('')}${more}`;

/**
 * Opens `url` in `context` (hooks set before the page loads, as
 * window.textscreenDriveHooks) and waits until the program has ended.
 * @param {BrowserContext} context @param {string} url @param {object} [hooks]
 */
async function run(context, url, hooks) {
  const page = await context.newPage();
  if (hooks)
    await page.evaluateOnNewDocument(
      (hooks) => Object.assign(window, { textscreenDriveHooks: hooks }),
      hooks,
    );
  await page.goto(url);
  const end = await waitForEnd(page);
  return { page, end };
}

/** The rows the program wrote as code page 437's glyphs, up to the first blank one. @param {Page} page */
async function lines(page) {
  const screen = await screenBytes(page);
  const written = [];
  for (let row = 1; row <= 25 && rowText(screen, row).trim() !== ''; ++row)
    written.push(crop(screen, 1, row, 80, row).replace(/ +$/, ''));
  return written;
}

/**
 * Runs drive_files again in `page` with `commands`, on the same drive, and
 * gives the rows it wrote.
 * @param {Page} page @param {string[]} commands
 */
async function runAgain(page, commands) {
  await page.goto(address(commands));
  await waitForEnd(page);
  return lines(page);
}

/**
 * Waits until the page's list shows exactly `files` (path and size each), and gives its status.
 * @param {Page} page @param {string[]} files as "PATH SIZE"
 */
async function waitForList(page, files) {
  await page.waitForFunction(
    (files) =>
      textscreen.drive &&
      JSON.stringify(
        textscreen.drive
          .files()
          .map((/** @type {{ path: string, size: number }} */ file) => `${file.path} ${file.size}`),
      ) === JSON.stringify(files),
    {},
    files,
  );
  return page.$eval('#drive-status', (status) => status.textContent);
}

test('files the address gives are on the drive before the program starts, and they and what it wrote survive a reload', async () => {
  const context = await session.browser.createBrowserContext();
  const { page, end } = await run(
    context,
    address(
      ['show', 'IN.TXT', 'write', 'OUT.TXT', 'written', 'show', 'out.txt'],
      `&file=in.txt:${base64('Hello\r\n\x82')}`,
    ),
  );
  assert.equal(end.exitCode, 0);
  assert.deepEqual(await lines(page), [
    'IN.TXT: [Hello\\x0D\\x0Aé]',
    'OUT.TXT: wrote 7',
    'out.txt: [written]',
  ]);
  assert.match(await waitForList(page, ['IN.TXT 8', 'OUT.TXT 7']), /^2 files, 15 bytes; \d+ MiB free$/);

  // Without &file=: what the drive holds is what the last visit left.
  assert.deepEqual(await runAgain(page, ['show', 'IN.TXT', 'show', 'OUT.TXT', 'list', '*.*']), [
    'IN.TXT: [Hello\\x0D\\x0Aé]',
    'OUT.TXT: [written]',
    'IN.TXT 8',
    'OUT.TXT 7',
  ]);
  await waitForList(page, ['IN.TXT 8', 'OUT.TXT 7']);
  await context.close();
});

test('files picked and dropped go on the drive as they are named, a long name by its alias, and come back out as a download', async () => {
  const context = await session.browser.createBrowserContext();
  const { page } = await run(context, address([]));
  const folder = mkdtempSync(join(tmpdir(), 'textscreen-drive-'));
  try {
    writeFileSync(join(folder, 'notes.txt'), 'picked');
    writeFileSync(join(folder, 'My long notes.text'), 'a long name');
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#drive-add')]);
    await chooser.accept([join(folder, 'notes.txt'), join(folder, 'My long notes.text')]);
    await waitForList(page, ['My long notes.text 11', 'notes.txt 6']);
    await page.evaluate(() => {
      const carried = new DataTransfer();
      carried.items.add(new File(['dropped on the page'], 'DROP.TXT'));
      for (const type of ['dragover', 'drop'])
        document.body.dispatchEvent(
          new DragEvent(type, { dataTransfer: carried, bubbles: true, cancelable: true }),
        );
    });
    assert.match(
      await waitForList(page, ['DROP.TXT 19', 'My long notes.text 11', 'notes.txt 6']),
      /^Put 1 file on C:\. 3 files, 36 bytes; \d+ MiB free$/,
    );

    // The program finds each by its DOS name; the long one by an alias.
    const listed = await runAgain(page, ['list', '*.*']);
    const alias = listed.find((line) => /^MY[0-9A-F]{1,6}~1\.TEX 11$/.test(line));
    assert.ok(alias, listed.join('\n'));
    assert.deepEqual(listed.filter((line) => line !== alias).sort(), ['DROP.TXT 19', 'NOTES.TXT 6']);
    assert.deepEqual(await runAgain(page, ['show', alias.split(' ')[0], 'show', 'NOTES.TXT']), [
      `${alias.split(' ')[0]}: [a long name]`,
      'NOTES.TXT: [picked]',
    ]);

    const client = await session.browser.target().createCDPSession();
    await client.send('Browser.setDownloadBehavior', {
      behavior: 'allow',
      downloadPath: folder,
      eventsEnabled: true,
      browserContextId: context.id,
    });
    const done = new Promise((resolve, reject) => {
      client.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve(event);
        if (event.state === 'canceled') reject(new Error('the download was cancelled'));
      });
    });
    await waitForList(page, ['DROP.TXT 19', 'My long notes.text 11', 'notes.txt 6']);
    await page.click('button[aria-label="Download DROP.TXT"]');
    await done;
    assert.equal(readFileSync(join(folder, 'DROP.TXT'), 'latin1'), 'dropped on the page');

    await page.click('button[aria-label="Delete notes.txt"]');
    assert.match(
      await waitForList(page, ['DROP.TXT 19', 'My long notes.text 11']),
      /^Deleted notes\.txt\. 2 files/,
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  await context.close();
});

test("a change another page makes to the drive reaches this page's list and its next run", async () => {
  const context = await session.browser.createBrowserContext();
  const { page } = await run(context, address(['list', '*.*']));
  assert.deepEqual(await lines(page), []);
  const other = await context.newPage();
  await other.goto(address([]));
  await waitForEnd(other);
  await other.click('#drive-show'); // the drive of a page whose program never asked for it
  await other.waitForFunction(() => textscreen.drive);
  await other.evaluate(() => textscreen.drive.put('OTHER.TXT', new Blob(['from the other page'])));
  await page.bringToFront(); // a page behind another draws no frames to wait on
  await waitForList(page, ['OTHER.TXT 19']);
  await page.click('#restart');
  await page.waitForFunction(() => textscreen.state === 'ended' && textscreen.rows()[0] === 'OTHER.TXT 19');
  await context.close();
});

test('a folder of more entries than a listing gives a call shows them all, in order, and finds the last', async () => {
  const context = await session.browser.createBrowserContext();
  const { page } = await run(context, address([]));
  await page.click('#drive-show');
  await page.waitForFunction(() => textscreen.drive);
  await page.evaluate(async () => {
    for (let i = 40; i >= 1; --i)
      await textscreen.drive.put(`F${String(i).padStart(3, '0')}.TXT`, new Blob(['x'.repeat(i)]));
  });
  assert.deepEqual(await runAgain(page, ['list', 'F0?5.TXT', 'show', 'F040.TXT', 'list', 'F03*.TXT']), [
    'F005.TXT 5',
    'F015.TXT 15',
    'F025.TXT 25',
    'F035.TXT 35',
    `F040.TXT: [${'x'.repeat(40)}]`,
    ...Array.from({ length: 10 }, (_, i) => `F03${i}.TXT 3${i}`),
  ]);
  await context.close();
});

test("the address's files are checked: one that cannot be put says why, and nothing is put", async () => {
  const context = await session.browser.createBrowserContext();
  const cases = [
    ['NONAME', '&file=NONAME: no contents'],
    ['TOOLONGNAME.TXT:aGk=', '&file=TOOLONGNAME.TXT: not a DOS file name'],
    ['A.TEXT:aGk=', '&file=A.TEXT: not a DOS file name'],
    ['SUB/A.TXT:aGk=', '&file=SUB/A.TXT: not a DOS file name'],
    ['..:aGk=', '&file=..: not a DOS file name'],
    ['A%2BB.TXT:aGk=', '&file=A+B.TXT: not a DOS file name'],
    ['NUL.TXT:aGk=', '&file=NUL.TXT: not a DOS file name'],
    ['con:aGk=', '&file=CON: not a DOS file name'],
    ['A.TXT:a!k=', '&file=A.TXT: not base64, or'],
    ['A.TXT:a', '&file=A.TXT: not base64, or'],
    [`A.TXT:${base64('x'.repeat(2100))}`, '&file=A.TXT: not base64, or longer than 2 KiB'],
    [
      `A.TXT:${base64('x'.repeat(1500))}&file=B.TXT:${base64('x'.repeat(547))}`,
      '&file=: the files are longer than 2 KiB together',
    ],
    ['A.TXT:aGk=&file=a.txt:aGk=', '&file=A.TXT: named twice'],
    [Array.from({ length: 17 }, (_, i) => `F${i}.TXT:aGk=`).join('&file='), 'At most 16 files'],
  ];
  for (const [files, reason] of cases) {
    const { page, end } = await run(
      context,
      address(['write', 'RAN.TXT', 'x'], `&file=OK.TXT:aGk=&file=${files}`),
    );
    assert.equal(end.state, 'failed', files.slice(0, 40));
    assert.ok(end.status?.startsWith(reason), `${files.slice(0, 40)}: ${end.status}`);
    assert.deepEqual(await storedFiles(page), []);
    await page.close();
  }
  // Base64url, and a '+' the address turned into a blank, are base64 too.
  const { page } = await run(
    context,
    address(['show', 'A.TXT', 'show', 'B.TXT'], '&file=A.TXT:----&file=B.TXT:++++'),
  );
  assert.deepEqual(await lines(page), ['A.TXT: [√∩╛]', 'B.TXT: [√∩╛]']);
  await context.close();
});

test('the storage refusing a write is a critical error in the exit report, and a page without storage has a drive that is not ready', async () => {
  const context = await session.browser.createBrowserContext();
  const cases = [
    { hooks: { refuse: true }, code: 160, status: /^0 files, 0 bytes/ },
    {
      hooks: { unavailable: true },
      code: 152,
      status: /^Drive C: is not there: .*\. Programs find it not ready\.$/,
    },
  ];
  for (const { hooks, code, status } of cases) {
    const { page, end } = await run(
      context,
      address(['write', 'OUT.TXT', 'x'], `&keys=${keyEnter.toString(16)}`),
      hooks,
    );
    assert.equal(end.exitCode, code, JSON.stringify(hooks));
    assert.match(
      crop(await screenBytes(page), 11, 11, 50, 11),
      new RegExp(`^Critical Error ${code} at [0-9A-F]{4}:[0-9A-F]{4}`),
    );
    assert.match(String(await page.$eval('#drive-status', (shown) => shown.textContent)), status);
    await page.close();
  }
  await context.close();
});

test('a full drive takes what fits, as a full disk does, and has no free space left', async () => {
  const context = await session.browser.createBrowserContext();
  const { page } = await run(
    context,
    address(['write', 'A.TXT', '0123456789', 'free', 'show', 'A.TXT', 'write', 'B.TXT', 'x']),
    {
      capacity: 4,
    },
  );
  assert.deepEqual(await lines(page), ['A.TXT: wrote 4', 'free 0 KiB', 'A.TXT: [0123]', 'B.TXT: wrote 0']);
  await context.close();
});

test('what the drive keeps stays in its folder, beside its record of marks', async () => {
  const context = await session.browser.createBrowserContext();
  const { page } = await run(context, address(['write', 'OUT.TXT', 'x']));
  const stored = await storedFiles(page);
  assert.deepEqual(stored.map((entry) => entry.path).sort(), ['drive-c', 'drive-c/OUT.TXT']);
  await context.close();
});

test('the editor saves a file the address gives, and after a reload opens what it saved', async () => {
  const context = await session.browser.createBrowserContext();
  const editor = `${session.address}run.html?program=edit&arg=NOTES.TXT`;
  const keys = [keyEnd, keyD, keyF2, keyEscape].map((key) => key.toString(16)).join(',');
  const { page, end } = await run(context, `${editor}&keys=${keys}&file=NOTES.TXT:${base64('abc\r\n')}`);
  assert.equal(end.exitCode, 0);
  await waitForList(page, ['NOTES.TXT 6']);
  const saved = (await storedFiles(page)).find((entry) => entry.path === 'drive-c/NOTES.TXT');
  assert.equal(Buffer.from(saved?.bytes ?? []).toString('latin1'), 'abcd\r\n');

  // Without &file=: the drive keeps what the editor saved, and it shows it, waiting for keys.
  await page.goto(editor);
  await page.waitForFunction(() => textscreen.rows()[0]?.trimEnd() === 'abcd');
  assert.match(rowText(await screenBytes(page), 25), /^ NOTES\.TXT +Line 1, Col 1 +F2 Save {2}Esc Quit $/);
  await context.close();
});
