// @ts-check
// What a page's origin keeps in the browser's storage (the Origin Private
// File System), read in the page once its drive has done what it was asked.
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
