// @ts-check
// What a page's origin keeps in the browser's storage (the Origin Private
// File System), read in the page once its drive has done what it was asked,
// and written out as files and folders.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
/** @typedef {import('puppeteer-core').Page} Page */

/**
 * Every entry of the storage, folders before what they hold: its path
 * ('/' between names) and a file's bytes (null for a folder).
 * @param {Page} page
 * @returns {Promise<{ path: string, bytes: number[] | null }[]>}
 */
export async function storedFiles(page) {
  return page.evaluate(async () => {
    await textscreen.drive?.list(); // once what it was asked is done, if the page started it
    /** @type {{ path: string, bytes: number[] | null }[]} */
    const found = [];
    /** @param {FileSystemDirectoryHandle} directory @param {string} path */
    const walk = async (directory, path) => {
      for await (const [name, entry] of /** @type {any} */ (directory).entries()) {
        const entryPath = path ? `${path}/${name}` : name;
        if (entry.kind === 'directory') {
          found.push({ path: entryPath, bytes: null });
          await walk(entry, entryPath);
        } else {
          found.push({
            path: entryPath,
            bytes: Array.from(new Uint8Array(await (await entry.getFile()).arrayBuffer())),
          });
        }
      }
    };
    await walk(await navigator.storage.getDirectory(), '');
    return found;
  });
}

/**
 * Writes everything the page's origin keeps in its storage under `output`
 * (emptied first): the drive's folder and what lies beside it.
 * @param {Page} page @param {string} output
 */
export async function writeStored(page, output) {
  rmSync(output, { recursive: true, force: true });
  mkdirSync(output, { recursive: true });
  for (const { path, bytes } of await storedFiles(page)) {
    const at = join(output, ...path.split('/'));
    if (bytes === null) mkdirSync(at, { recursive: true });
    else writeFileSync(at, Buffer.from(bytes));
  }
}
