// @ts-check
// The drive worker: the web machine's drive C:, a folder (drive-c) of the
// browser's Origin Private File System, which persists across visits, and
// beside it drive-c.json, what the storage has no place for (files marked
// read-only, times a program set, folders' times). It answers the program's
// drive calls, which the program's worker asks through the call record in
// the program's memory (web.h's WebDriveCall, link.js's words) and sleeps on
// until answered, and the page's requests by message (the files shown, a
// file put on the drive, given out or deleted), one request at a time in
// the order they come. Every path it is given is checked: names between
// '/', none empty, "." or "..", so nothing reaches outside the folder.
//
// The storage answers slowly (a folder's listing, a file's access handle:
// milliseconds), so the worker keeps what it learnt: each folder's entries
// once listed, kept up to date by its own changes, and forgotten when
// another page of the origin says it changed the drive; and a file's access
// handle for a while after the program closed it. The storage's refusals
// are the drive's: a write it refuses (its quota exceeded) a critical write
// fault, a read a read fault; a file another page holds open, access
// denied. A drive of `capacity` bytes that has no room left writes fewer
// bytes, as a full disk does.
import { critical, dosError, open as access, pcDrive } from './dos.js';
import { driveCall, driveCallWords, driveEntry, driveEntryWords, driveOperations } from './link.js';

const folderName = 'drive-c';
const marksName = 'drive-c.json';
const driveBytes = 2 ** 31; // what DOS shows of a drive at most
const mostHandles = 64; // the PC's table has 20
const mostListed = 16384; // a folder's entries a program sees at most
const mostWalked = 65536; // entries measured at the start
const mostShown = 1000; // the files the page shows at most
const mostMarks = 16384;
const longestMarks = 1 << 20; // drive-c.json's bytes read at most
const mostPutBytes = 64 << 20; // a file the page puts on the drive
const chunkBytes = 1 << 20; // a file is copied this much at a time
const idleMilliseconds = 2000; // a closed file's access handle is kept this long
const mostIdle = 16;
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true });

/**
 * What the tests make the storage do (the page's textscreenDriveHooks).
 * @typedef {{ unavailable?: boolean, refuse?: boolean, capacity?: number }} Hooks
 */
/** @type {Hooks} */
let hooks = {};

/**
 * @typedef {{ time: number, date: number }} Stamp as DOS packs them
 * @typedef {{ readOnly: boolean, stamp: Stamp | null }} Mark
 * An entry of a folder as the storage last showed it, and as the worker's
 * changes left it since.
 * @typedef {{ name: string, utf8: Uint8Array, handle: FileSystemHandle, size: number, stamp: Stamp }} Entry
 * A folder: its entries once listed (null until then), sorted by their
 * names' bytes when a listing asks.
 * @typedef {{ key: string, handle: FileSystemDirectoryHandle, entries: Map<string, Entry> | null,
 *             sorted: Entry[] | null }} Folder
 * A file the program has open, shared by every DOS handle of it (the
 * storage lets one access handle at a time hold a file); kept a while once
 * none has it (users 0) to be opened again at once.
 * @typedef {{ path: string, folder: Folder, name: string, access: FileSystemSyncAccessHandle, users: number,
 *             stamp: Stamp, idleSince: number }} OpenFile
 */

/** @type {FileSystemDirectoryHandle | null} the OPFS root */
let storage = null;
/** @type {FileSystemDirectoryHandle | null} the drive's folder; null: not ready */
let root = null;
/** @type {Map<string, Folder>} by path ('' the root) */
const folders = new Map();
/** @type {Map<string, OpenFile>} by path */
const opened = new Map();
/** @type {(OpenFile | undefined)[]} by the drive's handle */
let handles = [];
/** @type {Map<string, Mark>} by path */
let marks = new Map();
let used = 0; // bytes of the drive's files
let capacity = driveBytes;

// ---- Times, as DOS packs them, in local time.
const noStamp = { time: 0, date: (1 << 5) | 1 }; // 1 January 1980
/** @param {number} milliseconds @returns {Stamp} */
function dosStamp(milliseconds) {
  const at = new Date(milliseconds);
  const year = at.getFullYear();
  if (!(year >= 1980)) return noStamp;
  if (year > 2107) return { time: (23 << 11) | (59 << 5) | 29, date: (127 << 9) | (12 << 5) | 31 };
  return {
    time: (at.getHours() << 11) | (at.getMinutes() << 5) | (at.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((at.getMonth() + 1) << 5) | at.getDate(),
  };
}

/** @param {FileSystemHandle} handle @returns {handle is FileSystemFileHandle} */
const isFile = (handle) => handle.kind === 'file';
/** @param {FileSystemHandle} handle @returns {handle is FileSystemDirectoryHandle} */
const isDirectory = (handle) => handle.kind === 'directory';

// ---- Paths: names between '/', as the core hands them over.
/** @param {string} name */
const validName = (name) =>
  name !== '' &&
  name !== '.' &&
  name !== '..' &&
  !/[/\\\0-\x1f\x7f]/.test(name) &&
  encoder.encode(name).length <= pcDrive.nameBytes;

/** @param {string} path @returns {string[] | null} its names, null when it is no path of the drive */
function namesOf(path) {
  if (path === '') return [];
  const names = path.split('/');
  return encoder.encode(path).length <= pcDrive.pathBytes && names.every(validName) ? names : null;
}

/** @param {string} key a folder's path @param {string} name */
const pathIn = (key, name) => (key === '' ? name : `${key}/${name}`);
/** @param {string} key @param {string} path */
const within = (key, path) => key === path || key.startsWith(`${path}/`);

/** @param {Entry} a @param {Entry} b */
function byBytes(a, b) {
  for (let i = 0; i < a.utf8.length && i < b.utf8.length; ++i)
    if (a.utf8[i] !== b.utf8[i]) return a.utf8[i] - b.utf8[i];
  return a.utf8.length - b.utf8.length;
}

// ---- Errors.
/** @param {unknown} error @param {boolean} writing */
function failure(error, writing) {
  const name = error instanceof DOMException ? error.name : error instanceof TypeError ? 'TypeError' : '';
  if (name === 'NotFoundError') return dosError.fileNotFound;
  if (
    ['TypeMismatchError', 'InvalidModificationError', 'NoModificationAllowedError', 'TypeError'].includes(
      name,
    )
  )
    return dosError.accessDenied;
  return pcDrive.critical | (writing ? critical.writeFault : critical.readFault);
}

/** @param {unknown} error */
function pathFailure(error) {
  const name = error instanceof DOMException ? error.name : '';
  return name === 'NotFoundError' || name === 'TypeMismatchError'
    ? dosError.pathNotFound
    : failure(error, false);
}

// What the storage answers once the tests make it refuse.
const refusal = () => new DOMException('The storage refused the write (a test).', 'QuotaExceededError');

// ---- The folders, as listed once.
/** @param {FileSystemDirectoryHandle} handle @param {string} key @returns {Folder} */
function folderOf(handle, key) {
  const folder = { key, handle, entries: null, sorted: null };
  folders.set(key, folder);
  return folder;
}

/** @param {Folder} folder @param {string} name @param {FileSystemHandle} handle */
async function entryOf(folder, name, handle) {
  let size = 0,
    stamp = noStamp;
  if (isFile(handle)) {
    const file = opened.get(pathIn(folder.key, name));
    if (file) {
      size = file.access.getSize();
      stamp = file.stamp;
    } else {
      const contents = await handle.getFile();
      size = contents.size;
      stamp = dosStamp(contents.lastModified);
    }
  }
  return { name, utf8: encoder.encode(name), handle, size: Math.min(size, 0xffffffff), stamp };
}

/** @param {Folder} folder */
async function entriesOf(folder) {
  if (folder.entries) return folder.entries;
  /** @type {Map<string, Entry>} */
  const entries = new Map();
  for await (const [name, handle] of folder.handle.entries()) {
    if (entries.size >= mostListed) break;
    if (validName(name)) entries.set(name, await entryOf(folder, name, handle));
  }
  folder.entries = entries;
  folder.sorted = null;
  return entries;
}

/** @param {Folder} folder */
async function sortedOf(folder) {
  folder.sorted ??= [...(await entriesOf(folder)).values()].sort(byBytes);
  return folder.sorted;
}

// The folder at `names`, through the listings of those above it.
/** @param {string[]} names @returns {Promise<Folder>} */
async function folderAt(names) {
  const key = names.join('/');
  const known = folders.get(key);
  if (known) return known;
  if (names.length === 0) throw new DOMException('The drive is not there.', 'InvalidStateError');
  const entry = (await entriesOf(await folderAt(names.slice(0, -1)))).get(names[names.length - 1]);
  if (!entry) throw new DOMException(`${key} is not there.`, 'NotFoundError');
  if (!isDirectory(entry.handle)) throw new DOMException(`${key} is a file.`, 'TypeMismatchError');
  return folderOf(entry.handle, key);
}

/** @param {Folder} folder @param {Entry} entry */
function addEntry(folder, entry) {
  folder.entries?.set(entry.name, entry);
  folder.sorted = null;
}

/** @param {Folder} folder @param {string} name */
function dropEntry(folder, name) {
  folder.entries?.delete(name);
  folder.sorted = null;
  const path = pathIn(folder.key, name);
  for (const key of [...folders.keys()]) if (within(key, path)) folders.delete(key);
}

/** @param {Folder} folder @param {string} name @param {FileSystemHandle} handle */
const freshEntry = (folder, name, handle) => ({
  name,
  utf8: encoder.encode(name),
  handle,
  size: 0,
  stamp: dosStamp(Date.now()),
});

// Everything learnt forgotten (another page changed the drive, or the
// storage failed midway): the folders are listed again when asked.
function forgetAll() {
  folders.clear();
  if (root) folderOf(root, '');
}

// ---- What the drive keeps beside the files.
async function loadMarks() {
  /** @type {Map<string, Mark>} */
  const loaded = new Map();
  try {
    const file = await (
      await /** @type {FileSystemDirectoryHandle} */ (storage).getFileHandle(marksName)
    ).getFile();
    if (file.size > longestMarks) return loaded;
    const kept = JSON.parse(await file.text());
    if (!Array.isArray(kept)) return loaded;
    const word = (/** @type {unknown} */ value) =>
      Number.isInteger(value) && Number(value) >= 0 && Number(value) <= 0xffff;
    for (const mark of kept.slice(0, mostMarks)) {
      if (!Array.isArray(mark) || mark.length !== 4 || typeof mark[0] !== 'string' || !namesOf(mark[0]))
        continue;
      const [path, readOnly, time, date] = mark;
      loaded.set(path, { readOnly: readOnly === 1, stamp: word(time) && word(date) ? { time, date } : null });
    }
  } catch {} // none yet, or not readable: no marks
  return loaded;
}

async function saveMarks() {
  const kept = [...marks]
    .slice(0, mostMarks)
    .map(([path, { readOnly, stamp }]) => [path, readOnly ? 1 : 0, stamp?.time ?? -1, stamp?.date ?? -1]);
  const handle = await /** @type {FileSystemDirectoryHandle} */ (storage).getFileHandle(marksName, {
    create: true,
  });
  const writable = await handle.createWritable();
  await writable.write(JSON.stringify(kept));
  await writable.close();
}

/** @param {string} path @param {Partial<Mark>} change */
async function mark(path, change) {
  const next = { readOnly: false, stamp: null, ...marks.get(path), ...change };
  if (!next.readOnly && !next.stamp) marks.delete(path);
  else marks.set(path, next);
  await saveMarks();
}

// Forgets the marks of `path` and of everything below it.
/** @param {string} path */
async function forgetMarks(path) {
  const below = [...marks.keys()].filter((key) => within(key, path));
  for (const key of below) marks.delete(key);
  if (below.length > 0) await saveMarks();
}

/** @param {string} path @param {Entry} entry */
const stampOf = (path, entry) => marks.get(path)?.stamp ?? entry.stamp;

// ---- Room: the drive's bytes against its capacity and the browser's quota.
async function measureCapacity() {
  let browserFree = Infinity;
  try {
    const { quota, usage } = await navigator.storage.estimate();
    if (quota !== undefined && usage !== undefined) browserFree = Math.max(0, quota - usage);
  } catch {}
  capacity = Math.min(hooks.capacity ?? driveBytes, used + browserFree);
}

const freeBytes = () => Math.max(0, capacity - used);

// The bytes of the files below `folder`, its folders listed on the way.
/** @param {Folder} folder @param {{ left: number }} budget */
async function bytesBelow(folder, budget) {
  let total = 0;
  for (const entry of (await entriesOf(folder)).values()) {
    if (--budget.left < 0) break;
    const names = isDirectory(entry.handle) ? namesOf(pathIn(folder.key, entry.name)) : null;
    total += names ? await bytesBelow(await folderAt(names), budget) : entry.size;
  }
  return total;
}

// ---- Changes: the page and the origin's other pages told soon.
const otherPages = typeof BroadcastChannel === 'function' ? new BroadcastChannel('textscreen-drive') : null;
/** @type {ReturnType<typeof setTimeout> | undefined} */
let changeTimer;
function changed() {
  changeTimer ??= setTimeout(() => {
    changeTimer = undefined;
    postMessage({ type: 'changed' });
    otherPages?.postMessage('changed');
  }, 250);
}

/** @param {OpenFile} file */
async function written(file) {
  file.stamp = dosStamp(Date.now());
  const entry = file.folder.entries?.get(file.name);
  if (entry) {
    entry.size = Math.min(file.access.getSize(), 0xffffffff);
    entry.stamp = file.stamp;
  }
  if (marks.get(file.path)?.stamp) await mark(file.path, { stamp: null });
  changed();
}

// ---- Files the program opens.
/** @param {Folder} folder @param {Entry} entry */
async function openFile(folder, entry) {
  const path = pathIn(folder.key, entry.name);
  const known = opened.get(path);
  if (known) return known;
  const handle = /** @type {FileSystemFileHandle} */ (entry.handle);
  const access = await handle.createSyncAccessHandle();
  /** @type {OpenFile} */
  const file = { path, folder, name: entry.name, access, users: 0, stamp: entry.stamp, idleSince: 0 };
  opened.set(path, file);
  return file;
}

/** @param {OpenFile} file */
function closeFile(file) {
  opened.delete(file.path);
  try {
    file.access.flush();
    file.access.close();
  } catch {}
}

// Closes the idle files that have waited long enough, and the oldest
// beyond mostIdle; looks again later while some wait.
/** @type {ReturnType<typeof setTimeout> | undefined} */
let sweepTimer;
function sweep() {
  const idle = [...opened.values()]
    .filter((file) => file.users === 0)
    .sort((a, b) => a.idleSince - b.idleSince);
  const now = performance.now();
  let left = idle.length;
  for (const file of idle)
    if (now - file.idleSince >= idleMilliseconds || left > mostIdle) {
      closeFile(file);
      --left;
    }
  if (left > 0)
    sweepTimer ??= setTimeout(() => {
      sweepTimer = undefined;
      serially(async () => sweep());
    }, idleMilliseconds);
}

/** @param {OpenFile} file */
function release(file) {
  if (--file.users > 0) return;
  file.idleSince = performance.now();
  sweep();
}

// The idle files at `path` and below closed, for a change the storage
// refuses while a file is held.
/** @param {string} path */
function closeIdle(path) {
  for (const file of [...opened.values()]) if (file.users === 0 && within(file.path, path)) closeFile(file);
}

function closeEverything() {
  for (const file of [...opened.values()]) closeFile(file);
  handles = [];
}

/** @param {string} path */
const inUse = (path) => [...opened.values()].some((file) => file.users > 0 && within(file.path, path));

// ---- One call of the program: its words in `ints`, its paths and bytes in `bytes`.
/**
 * @typedef {{ ints: Int32Array, bytes: Uint8Array }} Call
 * @param {Call} call @param {number} field @param {number} lengthField @returns {string[] | null}
 */
function pathOf({ ints, bytes }, field, lengthField) {
  const at = ints[field] >>> 0,
    length = ints[lengthField] >>> 0;
  if (length > pcDrive.pathBytes || at + length > bytes.length) return null;
  try {
    return namesOf(decoder.decode(bytes.slice(at, at + length)));
  } catch {
    return null; // no UTF-8: no name of the drive
  }
}

/** @param {Call} call */
const handleOf = ({ ints }) => {
  const file = handles[ints[driveCall.handle]];
  return file && file.users > 0 ? file : undefined;
};

/**
 * The bytes a read or a write names, or null when they lie outside the memory.
 * @param {Call} call
 */
function bytesOf({ ints, bytes }) {
  const at = ints[driveCall.bytes] >>> 0,
    count = ints[driveCall.count] >>> 0;
  return at + count <= bytes.length ? bytes.subarray(at, at + count) : null;
}

/** @type {{ answer: (call: Call) => Promise<number>, changes: (call: Call) => boolean }[]} by operation */
const operations = [];
/**
 * An operation's answer, and whether a call of it changes the drive (a
 * failure of the storage is then a write fault, else a read fault).
 * @param {number} operation @param {boolean | ((call: Call) => boolean)} changes
 * @param {(call: Call) => Promise<number>} answer
 */
function operation(operation, changes, answer) {
  operations[operation] = { answer, changes: typeof changes === 'function' ? changes : () => changes };
}

// A call at a path: its folder found (or path not found), then the entry
// of that name in it, if any.
/**
 * @param {Call} call @param {number} field @param {number} lengthField
 * @param {(folder: Folder, name: string, path: string, entry: Entry | undefined) => Promise<number>} act
 */
async function atPath(call, field, lengthField, act) {
  const names = pathOf(call, field, lengthField);
  if (!names || names.length === 0) return dosError.accessDenied;
  let folder;
  try {
    folder = await folderAt(names.slice(0, -1));
  } catch (error) {
    return pathFailure(error);
  }
  const name = names[names.length - 1];
  return act(folder, name, names.join('/'), (await entriesOf(folder)).get(name));
}

// Up to `count` entries from index `how`, as WebDriveEntry records at `bytes`.
operation(driveOperations.list, false, async (call) => {
  const { ints, bytes } = call;
  const names = pathOf(call, driveCall.path, driveCall.pathLength);
  if (!names) return dosError.accessDenied;
  let folder, sorted;
  try {
    folder = await folderAt(names);
    sorted = await sortedOf(folder);
  } catch (error) {
    return pathFailure(error);
  }
  const first = ints[driveCall.how] >>> 0,
    wanted = ints[driveCall.count] >>> 0;
  const at = ints[driveCall.bytes] >>> 0;
  const recordBytes = driveEntryWords * 4;
  if (at % 4 !== 0 || at + wanted * recordBytes > bytes.length) return dosError.accessDenied;
  const given = Math.max(0, Math.min(wanted, sorted.length - first));
  const words = new Int32Array(bytes.buffer, at, given * driveEntryWords);
  for (let i = 0; i < given; ++i) {
    const entry = sorted[first + i];
    const path = pathIn(folder.key, entry.name);
    const stamp = stampOf(path, entry);
    const record = i * driveEntryWords;
    words[record + driveEntry.size] = entry.size;
    words[record + driveEntry.time] = stamp.time;
    words[record + driveEntry.date] = stamp.date;
    words[record + driveEntry.directory] = isDirectory(entry.handle) ? 1 : 0;
    words[record + driveEntry.readOnly] = marks.get(path)?.readOnly ? 1 : 0;
    words[record + driveEntry.nameLength] = entry.utf8.length;
    bytes.set(entry.utf8, at + (record + driveEntry.name) * 4);
  }
  ints[driveCall.done] = given;
  return pcDrive.ok;
});

const makes = pcDrive.create | pcDrive.truncate;
operation(
  driveOperations.open,
  (call) => (call.ints[driveCall.how] & makes) !== 0,
  (call) =>
    atPath(call, driveCall.path, driveCall.pathLength, async (folder, name, path, entry) => {
      const how = call.ints[driveCall.how];
      if ((how & 7) > access.readWrite) return dosError.invalidAccessCode;
      const slot = handles.findIndex((file) => !file);
      const free = slot >= 0 ? slot : handles.length;
      if (free >= mostHandles) return dosError.tooManyOpenFiles;
      if (how & pcDrive.create) {
        if (entry) return dosError.accessDenied;
        if (hooks.refuse) throw refusal();
        entry = freshEntry(folder, name, await folder.handle.getFileHandle(name, { create: true }));
        addEntry(folder, entry);
        await forgetMarks(path);
        changed();
      }
      if (!entry) return dosError.fileNotFound;
      if (!isFile(entry.handle)) return dosError.accessDenied;
      const file = await openFile(folder, entry);
      ++file.users;
      handles[free] = file;
      if (how & pcDrive.truncate) {
        used -= file.access.getSize();
        file.access.truncate(0);
        await written(file);
      }
      call.ints[driveCall.done] = free;
      return pcDrive.ok;
    }),
);

operation(driveOperations.read, false, async (call) => {
  const file = handleOf(call);
  if (!file) return dosError.invalidHandle;
  const into = bytesOf(call);
  if (!into) return dosError.accessDenied;
  call.ints[driveCall.done] = file.access.read(into, { at: call.ints[driveCall.offset] >>> 0 });
  return pcDrive.ok;
});

operation(driveOperations.write, true, async (call) => {
  const file = handleOf(call);
  if (!file) return dosError.invalidHandle;
  const from = bytesOf(call);
  if (!from) return dosError.accessDenied;
  const offset = call.ints[driveCall.offset] >>> 0;
  const size = file.access.getSize();
  // A full drive takes what fits, as a full disk does.
  const count = Math.max(0, Math.min(from.length, size + freeBytes() - offset));
  call.ints[driveCall.done] = 0;
  if (count === 0) return pcDrive.ok;
  if (hooks.refuse) throw refusal();
  call.ints[driveCall.done] = file.access.write(from.subarray(0, count), { at: offset });
  used += file.access.getSize() - size;
  await written(file);
  return pcDrive.ok;
});

operation(driveOperations.fileInformation, false, async (call) => {
  const file = handleOf(call);
  if (!file) return dosError.invalidHandle;
  const stamp = marks.get(file.path)?.stamp ?? file.stamp;
  call.ints[driveCall.size] = Math.min(file.access.getSize(), 0xffffffff);
  call.ints[driveCall.time] = stamp.time;
  call.ints[driveCall.date] = stamp.date;
  return pcDrive.ok;
});

operation(driveOperations.setSize, true, async (call) => {
  const file = handleOf(call);
  if (!file) return dosError.invalidHandle;
  const size = call.ints[driveCall.size] >>> 0;
  const before = file.access.getSize();
  if (size > before && size - before > freeBytes()) return dosError.accessDenied;
  if (size > before && hooks.refuse) throw refusal();
  file.access.truncate(size);
  used += size - before;
  await written(file);
  return pcDrive.ok;
});

operation(driveOperations.setTime, true, async (call) => {
  const file = handleOf(call);
  if (!file) return dosError.invalidHandle;
  const { ints } = call;
  await mark(file.path, {
    stamp: { time: ints[driveCall.time] & 0xffff, date: ints[driveCall.date] & 0xffff },
  });
  changed();
  return pcDrive.ok;
});

operation(driveOperations.close, false, async (call) => {
  const file = handleOf(call);
  if (!file) return dosError.invalidHandle;
  handles[call.ints[driveCall.handle]] = undefined;
  release(file);
  return pcDrive.ok;
});

/** @param {Folder} folder @param {string} name @param {string} path @param {Entry} entry */
async function removeFile(folder, name, path, entry) {
  closeIdle(path);
  await folder.handle.removeEntry(name);
  used -= entry.size;
  dropEntry(folder, name);
  await forgetMarks(path);
  changed();
}

operation(driveOperations.removeFile, true, (call) =>
  atPath(call, driveCall.path, driveCall.pathLength, async (folder, name, path, entry) => {
    if (!entry) return dosError.fileNotFound;
    if (!isFile(entry.handle) || inUse(path)) return dosError.accessDenied;
    await removeFile(folder, name, path, entry);
    return pcDrive.ok;
  }),
);

// The storage moves files but not folders: a folder is copied, then removed.
/**
 * @param {FileSystemDirectoryHandle} from @param {FileSystemDirectoryHandle} parent @param {string} name
 * @param {string} path the copy's: its files keep their times as marks
 * @returns {Promise<{ handle: FileSystemDirectoryHandle, bytes: number }>}
 */
async function copyFolder(from, parent, name, path) {
  const handle = await parent.getDirectoryHandle(name, { create: true });
  let bytes = 0;
  for await (const [entryName, entry] of from.entries()) {
    const entryPath = `${path}/${entryName}`;
    if (isDirectory(entry)) {
      bytes += (await copyFolder(entry, handle, entryName, entryPath)).bytes;
    } else if (isFile(entry)) {
      const contents = await entry.getFile();
      await putFile(await handle.getFileHandle(entryName, { create: true }), contents);
      bytes += contents.size;
      marks.set(entryPath, { readOnly: false, stamp: dosStamp(contents.lastModified) });
    }
  }
  return { handle, bytes };
}

operation(driveOperations.rename, true, async (call) => {
  const to = pathOf(call, driveCall.to, driveCall.toLength);
  if (!to || to.length === 0) return dosError.accessDenied;
  const toPath = to.join('/');
  const toName = to[to.length - 1];
  let toFolder;
  try {
    toFolder = await folderAt(to.slice(0, -1));
  } catch (error) {
    return pathFailure(error);
  }
  return atPath(call, driveCall.path, driveCall.pathLength, async (folder, name, path, entry) => {
    if (!entry) return dosError.fileNotFound;
    if (within(toPath, path) || inUse(path) || (await entriesOf(toFolder)).has(toName))
      return dosError.accessDenied;
    closeIdle(path);
    let handle = entry.handle;
    if (isFile(handle)) {
      const movable =
        /** @type {FileSystemFileHandle & { move(to: FileSystemDirectoryHandle, name: string): Promise<void> }} */ (
          handle
        );
      await movable.move(toFolder.handle, toName); // the handle follows the file
    } else if (isDirectory(handle)) {
      let copied;
      try {
        copied = await copyFolder(handle, toFolder.handle, toName, toPath);
      } catch (error) {
        await toFolder.handle.removeEntry(toName, { recursive: true }).catch(() => {});
        await forgetMarks(toPath);
        throw error;
      }
      await folder.handle.removeEntry(name, { recursive: true });
      used -= copied.bytes;
      handle = copied.handle;
    }
    dropEntry(folder, name);
    addEntry(toFolder, { ...entry, name: toName, utf8: encoder.encode(toName), handle });
    // The marks go with the entry, over the times a copy kept.
    for (const [key, kept] of [...marks]) {
      if (!within(key, path)) continue;
      const moved = toPath + key.slice(path.length);
      marks.delete(key);
      marks.set(moved, { readOnly: kept.readOnly, stamp: kept.stamp ?? marks.get(moved)?.stamp ?? null });
    }
    await saveMarks();
    changed();
    return pcDrive.ok;
  });
});

operation(driveOperations.makeDirectory, true, (call) =>
  atPath(call, driveCall.path, driveCall.pathLength, async (folder, name, path, entry) => {
    if (entry) return dosError.accessDenied;
    const made = freshEntry(folder, name, await folder.handle.getDirectoryHandle(name, { create: true }));
    addEntry(folder, made);
    await forgetMarks(path);
    await mark(path, { stamp: made.stamp }); // the storage keeps no time for a folder
    changed();
    return pcDrive.ok;
  }),
);

operation(driveOperations.removeDirectory, true, (call) =>
  atPath(call, driveCall.path, driveCall.pathLength, async (folder, name, path, entry) => {
    if (!entry) return dosError.fileNotFound;
    if (!isDirectory(entry.handle)) return dosError.pathNotFound;
    const below = await folderAt([...folder.key.split('/').filter(Boolean), name]);
    if ((await entriesOf(below)).size > 0) return dosError.accessDenied;
    await folder.handle.removeEntry(name);
    dropEntry(folder, name);
    await forgetMarks(path);
    changed();
    return pcDrive.ok;
  }),
);

operation(driveOperations.setReadOnly, true, (call) =>
  atPath(call, driveCall.path, driveCall.pathLength, async (folder, name, path, entry) => {
    if (!entry) return dosError.fileNotFound;
    await mark(path, { readOnly: call.ints[driveCall.how] !== 0 });
    changed();
    return pcDrive.ok;
  }),
);

operation(driveOperations.freeSpace, false, async ({ ints }) => {
  await measureCapacity();
  ints[driveCall.size] = Math.floor(freeBytes() / 1024);
  ints[driveCall.total] = Math.floor((used + freeBytes()) / 1024);
  return pcDrive.ok;
});

// ---- One request at a time, in order.
/** @type {Promise<unknown>} */
let queue = Promise.resolve();
/**
 * @template T
 * @param {() => Promise<T>} task
 * @returns {Promise<T>}
 */
function serially(task) {
  const done = queue.then(task);
  queue = done.catch(() => {});
  return done;
}

/** @param {Call} call */
async function answer(call) {
  const called = operations[call.ints[driveCall.operation]];
  let result;
  if (!root) result = pcDrive.critical | critical.driveNotReady;
  else if (!called) result = dosError.invalidFunction;
  else {
    try {
      result = await called.answer(call);
    } catch (error) {
      forgetAll(); // what the worker knew may be wrong now
      result = failure(error, called.changes(call));
    }
  }
  call.ints[driveCall.result] = result;
}

// The program attached: its calls are answered until the next attach or
// a detach (the run's generation then differs).
let generation = 0;
/** @param {WebAssembly.Memory} memory @param {number} record */
async function serveProgram(memory, record) {
  const mine = ++generation;
  const ints = new Int32Array(memory.buffer, record, driveCallWords);
  for (;;) {
    if (mine !== generation) return;
    const asked = Atomics.load(ints, driveCall.asked);
    if (asked !== Atomics.load(ints, driveCall.answered)) {
      // The memory may have grown: its bytes are taken afresh each call.
      await serially(() => answer({ ints, bytes: new Uint8Array(memory.buffer) }));
      Atomics.store(ints, driveCall.answered, asked);
      Atomics.notify(ints, driveCall.answered);
      continue;
    }
    const waited = Atomics.waitAsync(ints, driveCall.asked, asked);
    if (waited.async) await waited.value;
  }
}

/** @type {Int32Array | null} the attached program's call record, woken at a detach */
let attached = null;
function detach() {
  ++generation;
  if (attached) Atomics.notify(attached, driveCall.asked);
  attached = null;
  return serially(async () => closeEverything());
}

// ---- The page's requests.
/**
 * Writes `contents` into the file of `handle`, replacing what it held.
 * @param {FileSystemFileHandle} handle @param {Blob} contents
 */
async function putFile(handle, contents) {
  const access = await handle.createSyncAccessHandle();
  try {
    used -= access.getSize();
    access.truncate(0);
    for (let at = 0; at < contents.size; at += chunkBytes) {
      if (hooks.refuse) throw refusal();
      const chunk = new Uint8Array(await contents.slice(at, at + chunkBytes).arrayBuffer());
      used += access.write(chunk, { at });
    }
    access.flush();
  } finally {
    access.close();
  }
}

/** @param {unknown} error */
const refused = (error) =>
  error instanceof DOMException && error.name === 'QuotaExceededError'
    ? 'the browser refused to store it (its storage is full)'
    : error instanceof DOMException && error.name === 'NoModificationAllowedError'
      ? 'another page holds it open'
      : error instanceof DOMException && error.name === 'NotReadableError'
        ? 'it could not be read'
        : `the browser's storage failed (${error instanceof Error ? error.message : String(error)})`;

// The file at `path`, with its folder.
/** @param {unknown} path */
async function fileAt(path) {
  const names = typeof path === 'string' ? namesOf(path) : null;
  if (!names || names.length === 0) return null;
  const folder = await folderAt(names.slice(0, -1)).catch(() => null);
  const entry = folder && (await entriesOf(folder)).get(names[names.length - 1]);
  return folder && entry && isFile(entry.handle)
    ? { folder, entry, path: names.join('/'), handle: entry.handle }
    : null;
}

/**
 * The drive's entries, folders before what they hold, sorted: at most mostShown.
 * @param {Folder} folder @param {{ path: string, size: number, directory: boolean }[]} into
 */
async function filesBelow(folder, into) {
  for (const entry of await sortedOf(folder)) {
    if (into.length >= mostShown) return;
    const path = pathIn(folder.key, entry.name);
    const directory = isDirectory(entry.handle);
    into.push({ path, size: entry.size, directory });
    const names = directory ? namesOf(path) : null;
    if (names) await filesBelow(await folderAt(names), into);
  }
}

/** @type {Record<string, (request: any) => Promise<object>>} */
const requests = {
  async files() {
    /** @type {{ path: string, size: number, directory: boolean }[]} */
    const files = [];
    await filesBelow(await folderAt([]), files);
    await measureCapacity();
    return { files, more: files.length >= mostShown, free: freeBytes() };
  },
  // A file of the page's own name, at the root, replacing one there.
  async put({ name, contents }) {
    if (typeof name !== 'string' || !validName(name)) return { error: 'not a name a file can have here' };
    if (!(contents instanceof Blob) || contents.size > mostPutBytes)
      return { error: `larger than ${mostPutBytes >> 20} MiB` };
    if (inUse(name)) return { error: 'the program has it open' };
    const folder = await folderAt([]);
    const before = (await entriesOf(folder)).get(name);
    if (before && !isFile(before.handle)) return { error: 'a folder has that name' };
    if (contents.size - (before?.size ?? 0) > freeBytes()) return { error: 'the drive has no room for it' };
    closeIdle(name);
    try {
      const handle = before?.handle ?? (await folder.handle.getFileHandle(name, { create: true }));
      await putFile(/** @type {FileSystemFileHandle} */ (handle), contents);
      addEntry(folder, { ...freshEntry(folder, name, handle), size: contents.size });
    } catch (error) {
      forgetAll();
      return { error: refused(error) };
    } finally {
      changed();
    }
    await forgetMarks(name);
    return { error: null };
  },
  async get({ path }) {
    const file = await fileAt(path);
    if (!file) return { error: 'no such file' };
    opened.get(file.path)?.access.flush();
    return { file: await file.handle.getFile() };
  },
  async delete({ path }) {
    const file = await fileAt(path);
    if (!file) return { error: 'no such file' };
    if (inUse(file.path)) return { error: 'the program has it open' };
    await removeFile(file.folder, file.entry.name, file.path, file.entry);
    return { error: null };
  },
};

async function start() {
  if (hooks.unavailable) return 'this page was opened without it';
  if (!navigator.storage?.getDirectory || typeof FileSystemSyncAccessHandle === 'undefined')
    return 'this browser has no storage for it';
  try {
    storage = await navigator.storage.getDirectory();
    root = await storage.getDirectoryHandle(folderName, { create: true });
  } catch (error) {
    storage = root = null;
    return `the browser refused its storage (${error instanceof Error ? error.message : String(error)})`;
  }
  forgetAll();
  marks = await loadMarks();
  used = await bytesBelow(await folderAt([]), { left: mostWalked });
  await measureCapacity();
  return '';
}

if (otherPages)
  otherPages.onmessage = () =>
    serially(async () => {
      forgetAll();
      postMessage({ type: 'changed' });
    });

onmessage = ({ data }) => {
  if (data.type === 'start') {
    hooks = typeof data.hooks === 'object' && data.hooks ? data.hooks : {};
    serially(start).then((reason) => postMessage({ type: 'started', ready: root !== null, reason }));
  } else if (data.type === 'attach') {
    detach();
    attached = new Int32Array(data.memory.buffer, data.record, driveCallWords);
    serveProgram(data.memory, data.record);
  } else if (data.type === 'detach') {
    detach();
  } else if (typeof requests[data.type] === 'function') {
    serially(() =>
      root ? requests[data.type](data) : Promise.resolve({ error: 'the drive is not there' }),
    ).then(
      (answer) => postMessage({ id: data.id, ...answer }),
      (error) => {
        forgetAll();
        postMessage({ id: data.id, error: refused(error) });
      },
    );
  }
};
