// @ts-check
// The page's side of drive C:, loaded when the page first wants the drive
// (page.js): the drive's worker (drive.js), which holds the browser's
// storage, started once a page; the panel that shows the drive's files with
// their sizes, takes files in (those picked or dropped on the page, which
// page.js hands over) and gives them out (a download) or deletes them; and
// the files an address asks to be put on the drive:
//   &file=NAME.EXT:BASE64 (repeated)  a file of the root, by its DOS name,
//                                     its bytes in base64 (or base64url)
// The program's worker asks the drive's worker itself, through the call
// record the page hands the drive's worker at the program's first call.

const mostUrlFiles = 16;
// The files' bytes together, decoded: their address (about 2.7 KB of
// base64) still fits what servers take (serve.mjs: 4096 characters).
const mostUrlBytes = 2 * 1024;
const mostPicked = 64; // files put at once

// A name DOS takes and this drive's root can hold: 8.3, ASCII letters,
// digits and the signs DOS allows; no device's.
const dosName = /^[A-Z0-9!#$%&'()@^_`{}~-]{1,8}(\.[A-Z0-9!#$%&'()@^_`{}~-]{1,3})?$/;
const deviceName = /^(CON|NUL|AUX|PRN)(\.|$)/;

/**
 * A file's bytes from its base64 (or base64url; a '+' an address turned
 * into a blank taken back), or null when it is none.
 * @param {string} text
 */
function fromBase64(text) {
  const standard = text.replace(/ /g, '+').replace(/-/g, '+').replace(/_/g, '/').replace(/=+$/, '');
  if (!/^[A-Za-z0-9+/]*$/.test(standard) || standard.length % 4 === 1) return null;
  const binary = atob(standard + '='.repeat((4 - (standard.length % 4)) % 4));
  return Uint8Array.from(binary, (character) => character.charCodeAt(0));
}

/**
 * The files the address asks for (&file=), or the reason they cannot be put.
 * @param {string[]} values
 * @returns {{ files: { name: string, bytes: Uint8Array<ArrayBuffer> }[] } | { error: string }}
 */
export function urlFiles(values) {
  if (values.length > mostUrlFiles) return { error: `At most ${mostUrlFiles} files (&file=...).` };
  /** @type {{ name: string, bytes: Uint8Array<ArrayBuffer> }[]} */
  const files = [];
  for (const value of values) {
    const colon = value.indexOf(':');
    const name = (colon < 0 ? value : value.slice(0, colon)).toUpperCase();
    const shown = `&file=${name.slice(0, 16)}`;
    if (colon < 0) return { error: `${shown}: no contents (NAME.EXT:BASE64).` };
    if (!dosName.test(name) || deviceName.test(name))
      return { error: `${shown}: not a DOS file name (8.3: letters, digits and !#$%&'()-@^_\`{}~).` };
    if (files.some((file) => file.name === name)) return { error: `${shown}: named twice.` };
    const encoded = value.slice(colon + 1);
    const bytes = encoded.length <= Math.ceil(mostUrlBytes / 3) * 4 ? fromBase64(encoded) : null;
    if (!bytes) return { error: `${shown}: not base64, or longer than ${mostUrlBytes / 1024} KiB.` };
    files.push({ name, bytes });
  }
  if (files.reduce((sum, file) => sum + file.bytes.length, 0) > mostUrlBytes)
    return { error: `&file=: the files are longer than ${mostUrlBytes / 1024} KiB together.` };
  return { files };
}

/**
 * What the tests make the drive do, set before the page loads
 * (window.textscreenDriveHooks): no storage at all, the storage refusing
 * every write, or a drive of so many bytes.
 * @returns {{ unavailable?: boolean, refuse?: boolean, capacity?: number }}
 */
function testHooks() {
  const asked = /** @type {{ textscreenDriveHooks?: Record<string, unknown> }} */ (window)
    .textscreenDriveHooks;
  if (!asked || typeof asked !== 'object') return {};
  const { unavailable, refuse, capacity } = asked;
  return {
    unavailable: unavailable === true,
    refuse: refuse === true,
    ...(Number.isSafeInteger(capacity) && Number(capacity) >= 0 ? { capacity: Number(capacity) } : {}),
  };
}

/** @param {number} bytes */
const sizeText = (bytes) =>
  bytes >= 10 * 1024 * 1024
    ? `${Math.floor(bytes / (1024 * 1024))} MiB`
    : `${bytes.toLocaleString('en')} bytes`;

/**
 * The drive of one page.
 * @param {{ status: HTMLElement, list: HTMLElement }} parts
 * @param {(reason: string) => void} failed called if the drive's worker fails
 */
export function pageDrive({ status, list }, failed) {
  const worker = new Worker('drive.js', { type: 'module' });
  let nextId = 0;
  /** @type {Map<number, (answer: any) => void>} */
  const waiting = new Map();
  /** @param {string} type @param {object} [more] @returns {Promise<any>} */
  const ask = (type, more = {}) =>
    new Promise((resolve) => {
      const id = ++nextId;
      waiting.set(id, resolve);
      worker.postMessage({ type, id, ...more });
    });

  /** @type {(ready: boolean) => void} */
  let started = () => {};
  /** @type {Promise<boolean>} */
  const ready = new Promise((resolve) => (started = resolve));
  let shown = /** @type {{ path: string, size: number, directory: boolean }[]} */ ([]);
  let said = ''; // what the last put or delete said
  let isReady = false;
  const drive = {
    ready,
    reason: '',
    files: () => shown,
    /** @param {WebAssembly.Memory} memory @param {number} record */
    attach(memory, record) {
      worker.postMessage({ type: 'attach', memory, record });
    },
    detach() {
      worker.postMessage({ type: 'detach' });
    },
    /**
     * Puts a file at the root; the reason when it could not.
     * @param {string} name @param {Blob} contents @returns {Promise<string | null>}
     */
    async put(name, contents) {
      const { error } = await ask('put', { name, contents });
      return error;
    },
    refresh,
    // The drive's files, once every request before is done.
    list: () => ask('files'),
    putFiles,
  };

  /** @param {string} text */
  function say(text) {
    said = text;
    showStatus();
  }
  /** @param {number} [free] */
  function showStatus(free) {
    const files = shown.filter((entry) => !entry.directory);
    const bytes = files.reduce((sum, file) => sum + file.size, 0);
    const summary = `${files.length} ${files.length === 1 ? 'file' : 'files'}, ${sizeText(bytes)}`;
    status.textContent = [said, free === undefined ? summary : `${summary}; ${sizeText(free)} free`]
      .filter(Boolean)
      .join(' ');
  }

  /** @param {string} path */
  async function download(path) {
    const { file, error } = await ask('get', { path });
    if (!file) return say(`Not given out: ${path} (${error}).`);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(file);
    link.download = path.slice(path.lastIndexOf('/') + 1);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  let refreshing = false,
    again = false;
  // The list anew, at most one asking at a time.
  async function refresh() {
    if (!isReady) return;
    if (refreshing) return void (again = true);
    refreshing = true;
    const { files, more, free } = await ask('files');
    refreshing = false;
    shown = files ?? [];
    const rows = shown.map((entry) => {
      const row = document.createElement('tr');
      const name = document.createElement('td');
      name.textContent = entry.directory ? `${entry.path}/` : entry.path;
      const size = document.createElement('td');
      size.textContent = entry.directory ? '' : entry.size.toLocaleString('en');
      const actions = document.createElement('td');
      if (!entry.directory) {
        for (const [label, act] of /** @type {const} */ ([
          ['Download', () => download(entry.path)],
          ['Delete', () => remove(entry.path)],
        ])) {
          const button = document.createElement('button');
          button.type = 'button';
          button.textContent = label;
          button.setAttribute('aria-label', `${label} ${entry.path}`);
          button.addEventListener('click', act);
          actions.append(button);
        }
      }
      row.append(name, size, actions);
      return row;
    });
    if (more) {
      const row = document.createElement('tr');
      const cell = document.createElement('td');
      cell.colSpan = 3;
      cell.textContent = 'and more…';
      row.append(cell);
      rows.push(row);
    }
    list.replaceChildren(...rows);
    showStatus(free);
    if (again) {
      again = false;
      refresh();
    }
  }

  /** @param {string} path */
  async function remove(path) {
    const { error } = await ask('delete', { path });
    say(error ? `Not deleted: ${path} (${error}).` : `Deleted ${path}.`);
    refresh();
  }

  /** @param {File[]} files picked or dropped */
  async function putFiles(files) {
    if (!(await ready))
      return void (status.textContent = `Drive C: is not there: ${drive.reason}. Nothing put.`);
    const taken = files.slice(0, mostPicked);
    const refused = [];
    for (const file of taken) {
      const error = await drive.put(file.name, file);
      if (error) refused.push(`${file.name} (${error})`);
    }
    const put = taken.length - refused.length;
    const beyond = files.length > mostPicked ? ` The first ${mostPicked} were taken.` : '';
    say(
      `Put ${put} ${put === 1 ? 'file' : 'files'} on C:.${beyond}` +
        (refused.length ? ` Not put: ${refused.join(', ')}.` : ''),
    );
    refresh();
  }

  worker.onmessage = ({ data }) => {
    if (data.type === 'started') {
      drive.reason = data.reason;
      isReady = data.ready;
      if (data.ready) refresh();
      else status.textContent = `Drive C: is not there: ${data.reason}. Programs find it not ready.`;
      started(data.ready);
    } else if (data.type === 'changed') {
      refresh();
    } else {
      waiting.get(data.id)?.(data);
      waiting.delete(data.id);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    started(false);
    failed(event.message || 'its worker could not start');
  };
  worker.postMessage({ type: 'start', hooks: testHooks() });
  // Kept unless the user clears it, rather than when the browser needs room.
  navigator.storage?.persist?.().catch(() => {});

  return drive;
}
