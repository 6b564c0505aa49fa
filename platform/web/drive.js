// @ts-check
// The drive worker: the web machine's drive C:, a folder (drive-c) of the
// browser's Origin Private File System, which persists across visits, and
// beside it drive-c.json, what the storage has no place for (files marked
// read-only, times a program set). It answers the program's drive calls,
// which the program's worker asks through the call record in the program's
// memory (web.h's WebDriveCall, link.js's words) and sleeps on until
// answered, and the page's requests by message (the files shown, a file put
// on the drive, given out or deleted), one request at a time in the order
// they come. Every path it is given is checked: names between '/', none
// empty, "." or "..", so nothing reaches outside the folder.
//
// The storage's refusals are the drive's: a write it refuses (its quota
// exceeded) a critical write fault, a read a read fault; a file another
// page holds open, access denied. A drive of `capacity` bytes that has no
// room left writes fewer bytes, as a full disk does.
import { critical, dosError, open as access, pcDrive } from './dos.js';
import { driveCall, driveCallWords, driveOperations } from './link.js';

const folderName = 'drive-c';
const marksName = 'drive-c.json';
const driveBytes = 2 ** 31; // what DOS shows of a drive at most
const mostHandles = 64; // the PC's table has 20
const mostListed = 16384; // a directory's entries a program sees at most
const mostShown = 1000; // the files the page shows at most
const mostMarks = 16384;
const longestMarks = 1 << 20; // drive-c.json's bytes read at most
const mostPutBytes = 64 << 20; // a file the page puts on the drive
const chunkBytes = 1 << 20; // a file is copied this much at a time
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true });

/**
 * What the tests make the storage do (the page's textscreenDriveHooks).
 * @typedef {{ unavailable?: boolean, refuse?: boolean, capacity?: number }} Hooks
 */
/** @type {Hooks} */
let hooks = {};

/**
 * A file the program has open, shared by every DOS handle of it: the
 * storage lets one access handle at a time hold a file.
 * @typedef {{ path: string, access: FileSystemSyncAccessHandle, users: number, modified: number }} OpenFile
 * @typedef {{ time: number, date: number }} Stamp
 * @typedef {{ readOnly: boolean, stamp: Stamp | null }} Mark
 * @typedef {{ utf8: Uint8Array, directory: boolean, readOnly: boolean, size: number, stamp: Stamp }} Entry
 */

/** @type {FileSystemDirectoryHandle | null} the OPFS root */
let storage = null;
/** @type {FileSystemDirectoryHandle | null} the drive's folder; null: not ready */
let root = null;
/** @type {Map<string, OpenFile>} by path */
const opened = new Map();
/** @type {(OpenFile | undefined)[]} by the drive's handle */
let handles = [];
/** @type {Map<string, Mark>} by path */
let marks = new Map();
/** @type {{ key: string, entries: Entry[] } | null} the last listing taken */
let listing = null;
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

/** @param {string[]} names */
async function directoryAt(names) {
  let directory = /** @type {FileSystemDirectoryHandle} */ (root);
  for (const name of names) directory = await directory.getDirectoryHandle(name);
  return directory;
}

/** @param {FileSystemDirectoryHandle} directory @param {string} name */
async function entryAt(directory, name) {
  try {
    return await directory.getFileHandle(name);
  } catch (error) {
    if (!(error instanceof DOMException) || error.name !== 'TypeMismatchError') throw error;
    return directory.getDirectoryHandle(name);
  }
}

/** @param {FileSystemDirectoryHandle} directory @param {string} name */
const exists = (directory, name) =>
  entryAt(directory, name).then(
    () => true,
    (error) => {
      if (error instanceof DOMException && error.name === 'NotFoundError') return false;
      throw error;
    },
  );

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
  const below = [...marks.keys()].filter((key) => key === path || key.startsWith(`${path}/`));
  for (const key of below) marks.delete(key);
  if (below.length > 0) await saveMarks();
}

// ---- Room: the drive's bytes against its capacity and the browser's quota.
/** @param {FileSystemDirectoryHandle} directory @param {{ left: number }} budget */
async function bytesBelow(directory, budget) {
  let total = 0;
  for await (const entry of directory.values()) {
    if (--budget.left < 0) break;
    if (isFile(entry)) total += (await entry.getFile()).size;
    else if (isDirectory(entry)) total += await bytesBelow(entry, budget);
  }
  return total;
}

async function measureCapacity() {
  let browserFree = Infinity;
  try {
    const { quota, usage } = await navigator.storage.estimate();
    if (quota !== undefined && usage !== undefined) browserFree = Math.max(0, quota - usage);
  } catch {}
  capacity = Math.min(hooks.capacity ?? driveBytes, used + browserFree);
}

const freeBytes = () => Math.max(0, capacity - used);

// ---- Changes: the listing taken is forgotten, and the page told soon.
/** @type {ReturnType<typeof setTimeout> | undefined} */
let changeTimer;
function changed() {
  listing = null;
  changeTimer ??= setTimeout(() => {
    changeTimer = undefined;
    postMessage({ type: 'changed' });
  }, 250);
}

/** @param {OpenFile} file */
async function written(file) {
  file.modified = Date.now();
  if (marks.get(file.path)?.stamp) await mark(file.path, { stamp: null });
  changed();
}

// ---- Files the program opens.
/** @param {string} path @param {FileSystemFileHandle} handle */
async function openFile(path, handle) {
  const known = opened.get(path);
  if (known) return known;
  const modified = (await handle.getFile()).lastModified;
  const file = { path, access: await handle.createSyncAccessHandle(), users: 0, modified };
  opened.set(path, file);
  return file;
}

/** @param {OpenFile} file */
function release(file) {
  if (--file.users > 0) return;
  opened.delete(file.path);
  file.access.flush();
  file.access.close();
}

function closeEverything() {
  for (const file of opened.values()) {
    file.users = 1;
    try {
      release(file);
    } catch {}
  }
  handles = [];
}

/** @param {string} path */
const inUse = (path) => [...opened.keys()].some((key) => key === path || key.startsWith(`${path}/`));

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
const handleOf = ({ ints }) => handles[ints[driveCall.handle]];

/**
 * The bytes a read or a write names, or null when they lie outside the memory.
 * @param {Call} call
 */
function bytesOf({ ints, bytes }) {
  const at = ints[driveCall.bytes] >>> 0,
    count = ints[driveCall.count] >>> 0;
  return at + count <= bytes.length ? bytes.subarray(at, at + count) : null;
}

/** @param {string[]} names */
async function takeListing(names) {
  let directory;
  try {
    directory = await directoryAt(names);
  } catch (error) {
    return pathFailure(error);
  }
  const key = names.join('/');
  /** @type {Entry[]} */
  const entries = [];
  for await (const [name, handle] of directory.entries()) {
    if (entries.length >= mostListed) break;
    if (!validName(name)) continue;
    const path = key === '' ? name : `${key}/${name}`;
    const kept = marks.get(path);
    let size = 0,
      modified = NaN;
    if (isFile(handle)) {
      const file = opened.get(path);
      if (file) {
        size = file.access.getSize();
        modified = file.modified;
      } else {
        const contents = await handle.getFile();
        size = contents.size;
        modified = contents.lastModified;
      }
    }
    entries.push({
      utf8: encoder.encode(name),
      directory: handle.kind === 'directory',
      readOnly: kept?.readOnly ?? false,
      size: Math.min(size, 0xffffffff),
      stamp: kept?.stamp ?? dosStamp(modified),
    });
  }
  entries.sort((a, b) => {
    for (let i = 0; i < a.utf8.length && i < b.utf8.length; ++i)
      if (a.utf8[i] !== b.utf8[i]) return a.utf8[i] - b.utf8[i];
    return a.utf8.length - b.utf8.length;
  });
  listing = { key, entries };
  return pcDrive.ok;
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

// A change at a path (its parent resolved, or path not found), the drive
// ready for it.
/**
 * @param {Call} call @param {number} field @param {number} lengthField
 * @param {(parent: FileSystemDirectoryHandle, name: string, path: string) => Promise<number>} change
 */
async function atPath(call, field, lengthField, change) {
  const names = pathOf(call, field, lengthField);
  if (!names || names.length === 0) return dosError.accessDenied;
  let parent;
  try {
    parent = await directoryAt(names.slice(0, -1));
  } catch (error) {
    return pathFailure(error);
  }
  return change(parent, names[names.length - 1], names.join('/'));
}

operation(driveOperations.list, false, async (call) => {
  const { ints, bytes } = call;
  const names = pathOf(call, driveCall.path, driveCall.pathLength);
  if (!names) return dosError.accessDenied;
  const index = ints[driveCall.how] >>> 0;
  if (index === 0 || listing?.key !== names.join('/')) {
    const taken = await takeListing(names);
    if (taken !== pcDrive.ok) return taken;
  }
  const entry = listing?.entries[index];
  if (!entry) return dosError.noMoreFiles;
  const at = ints[driveCall.bytes] >>> 0;
  if (at + entry.utf8.length > bytes.length) return dosError.accessDenied;
  bytes.set(entry.utf8, at);
  ints[driveCall.nameLength] = entry.utf8.length;
  ints[driveCall.directory] = entry.directory ? 1 : 0;
  ints[driveCall.readOnly] = entry.readOnly ? 1 : 0;
  ints[driveCall.size] = entry.size;
  ints[driveCall.time] = entry.stamp.time;
  ints[driveCall.date] = entry.stamp.date;
  return pcDrive.ok;
});

const makes = pcDrive.create | pcDrive.truncate;
operation(
  driveOperations.open,
  (call) => (call.ints[driveCall.how] & makes) !== 0,
  (call) =>
    atPath(call, driveCall.path, driveCall.pathLength, async (parent, name, path) => {
      const how = call.ints[driveCall.how];
      if ((how & 7) > access.readWrite) return dosError.invalidAccessCode;
      const slot = handles.findIndex((file) => !file);
      const free = slot >= 0 ? slot : handles.length;
      if (free >= mostHandles) return dosError.tooManyOpenFiles;
      let handle;
      if (how & pcDrive.create) {
        if (await exists(parent, name)) return dosError.accessDenied;
        if (hooks.refuse) throw refusal();
        handle = await parent.getFileHandle(name, { create: true });
        await forgetMarks(path);
        changed();
      } else {
        handle = await parent.getFileHandle(name);
      }
      const file = await openFile(path, handle);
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
  const stamp = marks.get(file.path)?.stamp ?? dosStamp(file.modified);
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

operation(driveOperations.removeFile, true, (call) =>
  atPath(call, driveCall.path, driveCall.pathLength, async (parent, name, path) => {
    if (inUse(path)) return dosError.accessDenied;
    const handle = await parent.getFileHandle(name);
    const size = (await handle.getFile()).size;
    await parent.removeEntry(name);
    used -= size;
    await forgetMarks(path);
    changed();
    return pcDrive.ok;
  }),
);

// The storage moves files but not directories: a directory is copied, then
// removed.
/**
 * @param {FileSystemDirectoryHandle} from @param {FileSystemDirectoryHandle} parent @param {string} name
 * @param {string} path the copy's: its files keep their times as marks
 * @returns {Promise<number>} the bytes copied
 */
async function copyDirectory(from, parent, name, path) {
  const to = await parent.getDirectoryHandle(name, { create: true });
  let total = 0;
  for await (const [entryName, entry] of from.entries()) {
    const entryPath = `${path}/${entryName}`;
    if (isDirectory(entry)) {
      total += await copyDirectory(entry, to, entryName, entryPath);
    } else if (isFile(entry)) {
      const contents = await entry.getFile();
      await putFile(to, entryName, contents);
      total += contents.size;
      marks.set(entryPath, { readOnly: false, stamp: dosStamp(contents.lastModified) });
    }
  }
  return total;
}

operation(driveOperations.rename, true, async (call) => {
  const to = pathOf(call, driveCall.to, driveCall.toLength);
  if (!to || to.length === 0) return dosError.accessDenied;
  const toPath = to.join('/');
  let toParent;
  try {
    toParent = await directoryAt(to.slice(0, -1));
  } catch (error) {
    return pathFailure(error);
  }
  const toName = to[to.length - 1];
  return atPath(call, driveCall.path, driveCall.pathLength, async (parent, name, path) => {
    if (toPath === path || toPath.startsWith(`${path}/`) || inUse(path)) return dosError.accessDenied;
    const entry = await entryAt(parent, name);
    if (await exists(toParent, toName)) return dosError.accessDenied;
    if (isFile(entry)) {
      await /** @type {FileSystemFileHandle & { move(to: FileSystemDirectoryHandle, name: string): Promise<void> }} */ (
        entry
      ).move(toParent, toName);
    } else if (isDirectory(entry)) {
      try {
        used -= await copyDirectory(entry, toParent, toName, toPath);
      } catch (error) {
        await toParent.removeEntry(toName, { recursive: true }).catch(() => {});
        await forgetMarks(toPath);
        throw error;
      }
      await parent.removeEntry(name, { recursive: true });
    }
    // The marks go with the entry, over the times a copy kept.
    for (const [key, kept] of [...marks]) {
      if (key !== path && !key.startsWith(`${path}/`)) continue;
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
  atPath(call, driveCall.path, driveCall.pathLength, async (parent, name, path) => {
    if (await exists(parent, name)) return dosError.accessDenied;
    await parent.getDirectoryHandle(name, { create: true });
    await forgetMarks(path);
    changed();
    return pcDrive.ok;
  }),
);

operation(driveOperations.removeDirectory, true, (call) =>
  atPath(call, driveCall.path, driveCall.pathLength, async (parent, name, path) => {
    let directory;
    try {
      directory = await parent.getDirectoryHandle(name);
    } catch (error) {
      return error instanceof DOMException && error.name === 'TypeMismatchError'
        ? dosError.pathNotFound
        : failure(error, true);
    }
    for await (const _ of directory.keys()) return dosError.accessDenied; // not empty
    await parent.removeEntry(name);
    await forgetMarks(path);
    changed();
    return pcDrive.ok;
  }),
);

operation(driveOperations.setReadOnly, true, (call) =>
  atPath(call, driveCall.path, driveCall.pathLength, async (parent, name, path) => {
    await entryAt(parent, name);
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
  return serially(async () => {
    closeEverything();
    changed();
  });
}

// ---- The page's requests.
/**
 * Writes `contents` as the file `name` of `directory`, replacing any.
 * @param {FileSystemDirectoryHandle} directory @param {string} name @param {Blob} contents
 */
async function putFile(directory, name, contents) {
  const access = await (await directory.getFileHandle(name, { create: true })).createSyncAccessHandle();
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

/** @param {string} path */
async function fileAt(path) {
  const names = namesOf(path);
  if (!names || names.length === 0) return null;
  return (await directoryAt(names.slice(0, -1))).getFileHandle(names[names.length - 1]);
}

/**
 * The drive's entries, directories before what they hold, sorted: at most mostShown.
 * @param {FileSystemDirectoryHandle} directory @param {string} path
 * @param {{ path: string, size: number, directory: boolean }[]} into
 */
async function filesBelow(directory, path, into) {
  const found = [];
  for await (const [name, entry] of directory.entries()) if (validName(name)) found.push({ name, entry });
  found.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const { name, entry } of found) {
    if (into.length >= mostShown) return;
    const entryPath = path ? `${path}/${name}` : name;
    if (isDirectory(entry)) {
      into.push({ path: entryPath, size: 0, directory: true });
      await filesBelow(entry, entryPath, into);
    } else if (isFile(entry)) {
      const file = opened.get(entryPath);
      into.push({
        path: entryPath,
        size: file ? file.access.getSize() : (await entry.getFile()).size,
        directory: false,
      });
    }
  }
}

/** @type {Record<string, (request: any) => Promise<object>>} */
const requests = {
  async files() {
    /** @type {{ path: string, size: number, directory: boolean }[]} */
    const files = [];
    await filesBelow(/** @type {FileSystemDirectoryHandle} */ (root), '', files);
    await measureCapacity();
    return { files, more: files.length >= mostShown, free: freeBytes() };
  },
  // A file of the page's own name, at the root, replacing one there.
  async put({ name, contents }) {
    if (typeof name !== 'string' || !validName(name)) return { error: 'not a name a file can have here' };
    if (!(contents instanceof Blob) || contents.size > mostPutBytes)
      return { error: `larger than ${mostPutBytes >> 20} MiB` };
    if (inUse(name)) return { error: 'the program has it open' };
    const drive = /** @type {FileSystemDirectoryHandle} */ (root);
    try {
      const before = (await exists(drive, name))
        ? await drive.getFileHandle(name).then((h) => h.getFile())
        : null;
      if (contents.size - (before?.size ?? 0) > freeBytes()) return { error: 'the drive has no room for it' };
      await putFile(drive, name, contents);
    } catch (error) {
      return {
        error:
          error instanceof DOMException && error.name === 'TypeMismatchError'
            ? 'a directory has that name'
            : refused(error),
      };
    } finally {
      changed();
    }
    await forgetMarks(name);
    return { error: null };
  },
  async get({ path }) {
    try {
      const handle = typeof path === 'string' ? await fileAt(path) : null;
      if (!handle) return { error: 'no such file' };
      opened.get(path)?.access.flush();
      return { file: await handle.getFile() };
    } catch (error) {
      return { error: refused(error) };
    }
  },
  async delete({ path }) {
    const names = typeof path === 'string' ? namesOf(path) : null;
    if (!names || names.length === 0) return { error: 'no such file' };
    if (inUse(path)) return { error: 'the program has it open' };
    try {
      const parent = await directoryAt(names.slice(0, -1));
      const name = names[names.length - 1];
      const size = (await (await parent.getFileHandle(name)).getFile()).size;
      await parent.removeEntry(name);
      used -= size;
      await forgetMarks(path);
      changed();
      return { error: null };
    } catch (error) {
      return { error: refused(error) };
    }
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
  marks = await loadMarks();
  used = await bytesBelow(root, { left: mostListed * 4 });
  await measureCapacity();
  return '';
}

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
      (error) => postMessage({ id: data.id, error: refused(error) }),
    );
  }
};
