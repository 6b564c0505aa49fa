// @ts-check
// A program's page: the display on its canvas, the keyboard, the mouse
// (pointer.js), and the worker that runs the program.
//   run.html?program=NAME           runs programs/NAME.wasm
//   &arg=TEXT (repeated)            the program's arguments, in order
//   &keys=WORD,WORD                 BIOS words (hexadecimal) typed ahead
//   &file=NAME.EXT:BASE64           a file put on drive C: first (files.js)
// Drive C: (files.js and its worker) is started when first wanted: the
// program's first call of it, the address's files, the drive's buttons or
// files dropped on the page; a page that never uses it never loads it.
// The mouse (pointer.js) is loaded at the program's first reset of the
// driver: the screen's clicks before it are the page's own.
// When the program ends the canvas keeps its last screen and the status
// gives the exit code; the program can then be run again.
//
// The keyboard goes to a text area laid over the canvas: a click anywhere on
// the page gives it back, a phone's keyboard types into it, and Shift-Esc
// leaves it for the page's buttons (in full screen, leaves full screen). The
// screen's text is kept, row by row, in a region a screen reader can read,
// and a row that changes is announced.
import { pcDisplay } from './display.js';
import { altKeypad, biosKey, keysOfText, pcKeyboard } from './keyboard.js';
import { driveCall, driveCallWords, link, linkWords } from './link.js';
import { cellHeight, pictureHeight, pictureWidth } from './look.js';
import { memoryPages } from './memory.js';
import { screenRows } from './text.js';

/** @param {string} id */
const element = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
const canvas = /** @type {HTMLCanvasElement} */ (element('screen'));
const sink = /** @type {HTMLTextAreaElement} */ (element('keys'));
const status = element('status');
const note = element('note');
const frame = element('frame');
const bar = element('bar');
const tools = element('tools');
const softKeys = element('softkeys');
const focusNote = element('focus-note');
const fullNote = element('full-note');
const smallNote = element('small-note');
const rowsRegion = element('rows');
const announcer = element('announce');

const query = new URLSearchParams(location.search);
const maximumArguments = 32;
const commandLineLength = 126; // a DOS command tail's characters

/**
 * What the address asks for, or the reason it cannot be run.
 * @returns {{ program: string, args: string[], typeAhead: number[] } | { error: string }}
 */
function request() {
  const program = query.get('program') ?? 'demo';
  if (!/^[A-Za-z0-9_-]{1,64}$/.test(program))
    return { error: `"${program.slice(0, 64)}" is not a program name (letters, digits, _ and - only).` };
  const args = query.getAll('arg');
  if (args.length > maximumArguments) return { error: `At most ${maximumArguments} arguments (&arg=...).` };
  if (args.join(' ').length > commandLineLength)
    return { error: `The arguments are longer than a DOS command line (${commandLineLength} characters).` };
  const bad = args.find((argument) => keysOfText(argument).missing > 0 || /[\n\t\r\b\x1b]/.test(argument));
  if (bad !== undefined) return { error: `The argument "${bad}" has a character code page 437 lacks.` };
  const words = (query.get('keys') ?? '').split(',').filter((word) => word !== '');
  const wrong = words.find((word) => !/^[0-9A-Fa-f]{1,4}$/.test(word));
  if (wrong !== undefined)
    return {
      error: `&keys=: "${wrong.slice(0, 16)}" is not a BIOS key word (1 to 4 hexadecimal digits, as 1C0D).`,
    };
  if (words.length > 15) return { error: '&keys=: the BIOS keyboard buffer holds 15 keys.' };
  return { program, args, typeAhead: words.map((word) => parseInt(word, 16)) };
}

/**
 * What the tests and a curious reader can see from outside.
 * @type {{ state: string, exitCode: number | null, message: string, [more: string]: unknown }}
 */
const page = {
  state: 'loading',
  exitCode: null,
  message: '',
  beeps: 0,
  latencies: [],
  frameLatencies: [],
  rows: () => (memoryBytes ? screenRows(memoryBytes, base) : []),
};
Object.assign(window, { textscreen: page });

/**
 * @param {string} state loading, running, waiting, ended, crashed or failed
 * @param {string} text
 */
function show(state, text) {
  page.state = state === 'waiting' ? 'running' : state;
  if (status.textContent !== text) {
    status.textContent = text;
    layout(); // a longer message may take another line
  }
  status.dataset.state = state;
  element('restart').hidden = !['ended', 'crashed'].includes(state);
}

const noteMilliseconds = 5000; // how long a note stays
/** @type {ReturnType<typeof setTimeout> | undefined} */
let noteTimer;
/**
 * Shows `text` beside the status (a live region, so it is announced), for a
 * few seconds unless `held` (until the next note).
 * @param {string} text @param {boolean} [held]
 */
function tell(text, held = false) {
  clearTimeout(noteTimer);
  if (text && !held) noteTimer = setTimeout(() => tell(''), noteMilliseconds);
  if (note.textContent === text) return;
  note.textContent = text;
  note.hidden = text === '';
  layout();
}

/** @param {number} count @param {string} thing @returns {string} as "1 key" or "2 keys" */
const counted = (count, thing) => `${count} ${thing}${count === 1 ? '' : 's'}`;

// ---- The screen's size and place. The picture is shown at the largest
// whole number of device pixels a pixel that fits beside the page's bar and
// buttons (or beside the bar alone, the buttons below) and whose cells can
// be read; where there is none, zoomed to fit (a phone held upright), and
// the page says that turning or zooming shows it larger. In full screen it is
// shown alone, on black. The canvas is sized in device pixels, in a box of
// a whole number of CSS pixels that is a whole number of device pixels,
// placed at such a point, so that its pixels are the display's one for one.
const margin = 8; // CSS pixels between the page's parts
const readableCell = 10; // CSS pixels: the shortest cell that can be read
const largestStep = 64; // CSS pixels: the coarsest grid looked for
const smallestZoom = 0.1; // device pixels a pixel, in a window of next to no room
// At a ratio that is not whole the outline's edge is smoothed into the box:
// a black rim of a device pixel each side keeps it off the picture.
const rim = (/** @type {number} */ ratio) => (Number.isInteger(ratio) ? 0 : 2);

/**
 * The fewest CSS pixels that are a whole number of device pixels at `ratio`
 * (1 at ratios 1, 2 or 3, 2 at 1.5, 4 at 1.25, 8 at 2.625).
 * @param {number} ratio
 */
function cssStep(ratio) {
  for (let step = 1; step <= largestStep; ++step)
    if (Math.abs(step * ratio - Math.round(step * ratio)) < 1e-3) return step;
  return 1; // no such grid: as near as can be
}
/** @param {number} value @param {number} step */
const ceilTo = (value, step) => Math.ceil(value / step - 1e-6) * step;
/** @param {number} value @param {number} step */
const floorTo = (value, step) => Math.floor(value / step + 1e-6) * step;

/**
 * How the picture fits `across` by `down` CSS pixels: its zoom (device
 * pixels a pixel), whole or not, and whether its cells can be read.
 * @param {number} across @param {number} down @param {number} ratio @param {number} step
 */
function fitting(across, down, ratio, step) {
  const box = (/** @type {number} */ devicePixels) => ceilTo((devicePixels + rim(ratio)) / ratio, step);
  const readable = (/** @type {number} */ zoom) => (cellHeight * zoom) / ratio >= readableCell;
  let whole = Math.floor(Math.min((across * ratio) / pictureWidth, (down * ratio) / pictureHeight));
  while (whole >= 1 && (box(pictureWidth * whole) > across || box(pictureHeight * whole) > down)) --whole;
  if (whole >= 1 && readable(whole)) return { zoom: whole, whole: true, readable: true };
  const zoom = Math.max(
    smallestZoom,
    Math.min(
      ((across - step) * ratio - rim(ratio)) / pictureWidth,
      ((down - step) * ratio - rim(ratio)) / pictureHeight,
    ),
  );
  return { zoom, whole: false, readable: readable(zoom) };
}

/** @type {import('./display.js').Place} */
let place = { x: 0, y: 0, width: pictureWidth, height: pictureHeight, zoom: 1 };
/** @type {ReturnType<typeof pcDisplay> | null} */
let display = null;
let fullScreenSince = 0; // when full screen began (performance.now())

let laidOutRatio = 0,
  laidOutWidth = 0;
function layout() {
  const ratio = window.devicePixelRatio || 1;
  laidOutRatio = ratio;
  laidOutWidth = document.documentElement.clientWidth;
  const step = cssStep(ratio);
  const full = document.fullscreenElement === frame;
  /** @param {HTMLElement[]} parts the room beside them, in CSS pixels */
  const room = (parts) => ({
    across: document.documentElement.clientWidth - 2 * margin,
    down:
      window.innerHeight -
      parts.reduce((sum, part) => sum + (part.offsetHeight && part.offsetHeight + margin), 2 * margin),
  });
  smallNote.hidden = true;
  document.body.classList.remove('small');
  let fit;
  if (full) {
    fit = fitting(frame.clientWidth, frame.clientHeight, ratio, step);
  } else {
    const { across, down } = room([bar, tools, softKeys]);
    fit = fitting(across, down, ratio, step);
    if (!fit.whole) {
      const barOnly = room([bar]);
      fit = fitting(barOnly.across, barOnly.down, ratio, step);
      if (!fit.readable || fit.zoom < 1) {
        smallNote.hidden = false; // before measuring the bar it lengthens
        document.body.classList.add('small');
        const shorter = room([bar]);
        fit = fitting(shorter.across, shorter.down, ratio, step);
      }
    }
  }
  // The picture in device pixels, the box around it in CSS pixels.
  const width = fit.whole ? pictureWidth * fit.zoom : Math.max(1, Math.floor(pictureWidth * fit.zoom));
  const height = fit.whole ? pictureHeight * fit.zoom : Math.max(1, Math.floor(pictureHeight * fit.zoom));
  const boxWidth = ceilTo((width + rim(ratio)) / ratio, step),
    boxHeight = ceilTo((height + rim(ratio)) / ratio, step);
  const bitmapWidth = Math.round(boxWidth * ratio),
    bitmapHeight = Math.round(boxHeight * ratio);
  canvas.style.width = `${boxWidth}px`;
  canvas.style.height = `${boxHeight}px`;
  const resized = canvas.width !== bitmapWidth || canvas.height !== bitmapHeight;
  if (resized) {
    canvas.width = bitmapWidth;
    canvas.height = bitmapHeight;
  }
  const x = Math.ceil((bitmapWidth - width) / 2),
    y = Math.ceil((bitmapHeight - height) / 2);
  const moved = place.x !== x || place.y !== y || place.width !== width || place.height !== height;
  place = { x, y, width, height, zoom: fit.zoom };
  if (display && (resized || moved)) display.fit(place);
  else if (!display && resized) blank();
  // The box at a whole step from the page's top-left (the screen's, in full
  // screen), centred across.
  if (full) {
    frame.style.width = frame.style.height = frame.style.margin = '';
    canvas.style.marginLeft = `${floorTo((frame.clientWidth - boxWidth) / 2, step)}px`;
    const top = floorTo((frame.clientHeight - boxHeight) / 2, step);
    canvas.style.marginTop = `${top}px`;
    // The way out below the screen; where there is no room, over it for a while.
    fullNote.hidden = false;
    const roomBelow = frame.clientHeight - top - boxHeight >= 2 * fullNote.offsetHeight;
    fullNote.hidden = !roomBelow && performance.now() - fullScreenSince >= noteMilliseconds;
  } else {
    fullNote.hidden = true;
    canvas.style.margin = '';
    frame.style.width = `${boxWidth}px`;
    frame.style.height = `${boxHeight}px`;
    frame.style.margin = `${margin}px 0 0`;
    const natural = frame.getBoundingClientRect();
    const left = natural.left + window.scrollX,
      top = natural.top + window.scrollY;
    const wantedLeft = floorTo((document.documentElement.clientWidth - boxWidth) / 2, step);
    frame.style.marginLeft = `${wantedLeft - left}px`;
    frame.style.marginTop = `${margin + ceilTo(top, step) - top}px`;
  }
  page.scale = fit.whole ? fit.zoom : 0;
  page.zoom = fit.zoom;
  page.place = place;
  page.laidOutFor = `${window.innerWidth}x${window.innerHeight}@${ratio}`;
}

// The screen before a program has drawn on it: black.
function blank() {
  const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { alpha: false }));
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
}

// ---- Focus: any click on the page gives the screen the keyboard, unless it
// was on a control of its own.
document.addEventListener('click', (event) => {
  const target = /** @type {Element} */ (event.target);
  if (target.closest('button, a, input, select, textarea, summary')) return;
  if (window.getSelection()?.toString()) return; // a selection being made
  sink.focus({ preventScroll: true });
});
const showFocus = () => {
  const focused = document.activeElement === sink && document.hasFocus();
  frame.classList.toggle('focused', focused);
  focusNote.hidden = focused || !['running', 'waiting'].includes(String(status.dataset.state));
  page.focused = focused;
};
for (const name of ['focus', 'blur']) {
  sink.addEventListener(name, showFocus);
  window.addEventListener(name, showFocus);
}

// ---- Sound: the bell, once a gesture has allowed the page to make one.
/** @type {AudioContext | null} */
let audio = null;
const allowSound = () => {
  audio ??= new AudioContext();
  if (audio.state === 'suspended') audio.resume().catch(() => {});
};
for (const name of ['keydown', 'pointerdown']) document.addEventListener(name, allowSound, { capture: true });
function beep() {
  page.beeps = Number(page.beeps) + 1;
  if (!audio || audio.state !== 'running') return;
  const oscillator = audio.createOscillator(),
    gain = audio.createGain();
  oscillator.type = 'square';
  oscillator.frequency.value = 880;
  gain.gain.value = 0.08;
  oscillator.connect(gain).connect(audio.destination);
  oscillator.start();
  oscillator.stop(audio.currentTime + 0.12);
}

// ---- Drive C:, started when first wanted, then for every run of the page.
/** @typedef {ReturnType<import('./files.js').pageDrive>} PageDrive */
/** @type {Promise<PageDrive> | null} */
let driveStarting = null;
/** @type {PageDrive | null} */
let drive = null;
// Whether the browser may have the storage at all: else the program's
// drive is not ready at once, with no worker to ask.
const mayHaveDrive = typeof navigator.storage?.getDirectory === 'function';
/** @param {string} reason */
function driveFailed(reason) {
  worker?.terminate();
  running = false;
  show('crashed', `crashed: drive C: failed (${reason})`);
}
function startDrive() {
  driveStarting ??= import('./files.js').then(
    ({ pageDrive }) => {
      element('drive-show').hidden = true;
      drive = pageDrive({ status: element('drive-status'), list: element('drive-files') }, driveFailed);
      page.drive = drive;
      return drive;
    },
    (error) => {
      driveFailed(error instanceof Error ? error.message : String(error));
      throw error;
    },
  );
  return driveStarting;
}
let filesPut = false; // the address's, once a page
/** @param {File[]} files */
const putFiles = (files) => {
  if (files.length > 0)
    startDrive().then(
      (started) => started.putFiles(files),
      () => {},
    );
};
const picker = /** @type {HTMLInputElement} */ (element('drive-picker'));
const showDrive = () => void startDrive().catch(() => {});
element('drive-show').addEventListener('click', showDrive);
element('drive-add').addEventListener('click', () => {
  picker.click();
  showDrive();
});
picker.addEventListener('change', () => {
  const files = [...(picker.files ?? [])];
  picker.value = '';
  putFiles(files);
});
// Files dropped anywhere on the page; folders are not taken.
/** @param {DragEvent} event */
const carriesFiles = (event) => event.dataTransfer?.types.includes('Files') ?? false;
document.addEventListener('dragover', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dropping');
});
document.addEventListener('drop', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  document.body.classList.remove('dropping');
  putFiles(
    [...(event.dataTransfer?.items ?? [])]
      .filter((item) => item.kind === 'file' && item.webkitGetAsEntry()?.isDirectory !== true)
      .flatMap((item) => item.getAsFile() ?? []),
  );
});

/**
 * The files the address asks for put on the drive, once a page; the reason
 * when they cannot be.
 * @returns {Promise<string | null>}
 */
async function putAddressFiles() {
  const values = query.getAll('file');
  if (filesPut || values.length === 0) return null;
  const { urlFiles } = await import('./files.js');
  const asked = urlFiles(values);
  if ('error' in asked) return asked.error;
  const started = await startDrive();
  if (!(await started.ready)) return `&file=: drive C: is not there (${started.reason}).`;
  for (const { name, bytes } of asked.files) {
    const error = await started.put(name, new Blob([bytes]));
    if (error) return `&file=${name}: not put on drive C: ${error}.`;
  }
  filesPut = true;
  started.refresh();
  return null;
}

// A run's waits on words of its memory, let go when the next run starts.
/** @type {(() => void)[]} */
let watches = [];
const stopWatching = () => watches.splice(0).forEach((stop) => stop());
/**
 * Calls `then` once the word `index` of `words` is no longer 0 (the
 * program's worker notifies it), unless another run has started by then.
 * @param {Int32Array} words @param {number} index @param {Worker} run @param {() => void} then
 */
function whenSet(words, index, run, then) {
  const first = Atomics.waitAsync(words, index, 0);
  watches.push(() => Atomics.notify(words, index)); // the run gone: it never will
  (first.async ? first.value : Promise.resolve()).then(() => worker === run && then());
}

// The program's drive: attached to the drive's worker at the program's first
// call (or at once, the drive started already).
/** @param {WebAssembly.Memory} memory @param {number} record @param {Worker} run */
function watchDrive(memory, record, run) {
  const attach = (/** @type {PageDrive} */ started) => worker === run && started.attach(memory, record);
  if (driveStarting) driveStarting.then(attach, () => {});
  else
    whenSet(new Int32Array(memory.buffer, record, driveCallWords), driveCall.asked, run, () =>
      startDrive().then(attach, () => {}),
    );
}

// The program's mouse: pointer.js loaded and started at the program's first
// reset of the driver, unless the program has ended by then.
/** @param {WebAssembly.Memory} memory @param {number} linkAddress @param {Worker} run */
function watchMouse(memory, linkAddress, run) {
  const stillRunning = () => worker === run && running;
  whenSet(new Int32Array(memory.buffer, linkAddress, linkWords), link.mouseReported, run, () => {
    if (!stillRunning()) return;
    import('./pointer.js').then(
      ({ pcPointer }) => {
        if (!stillRunning()) return;
        pointer = pcPointer(memory, linkAddress, sink, canvas, () => place);
        page.pointer = pointer;
      },
      (error) =>
        tell(`The mouse did not load: ${error instanceof Error ? error.message : String(error)}`, true),
    );
  });
}

// ---- One run of the program.
const wanted = request();
/** @type {ReturnType<typeof pcKeyboard> | null} */
let keyboard = null;
/** @type {ReturnType<typeof import('./pointer.js').pcPointer> | null} */
let pointer = null;
/** @type {Worker | null} */
let worker = null;
let running = false;
/** @type {Uint8Array | null} */
let memoryBytes = null;
let base = 0;
/** @type {number[]} */
let pasteQueue = [];
let keyTime = 0; // when the last key was typed, until the screen shows an answer

/**
 * @param {number} key
 * @param {number} [at] when it was typed (a key event's time stamp)
 */
function typeKey(key, at = performance.now()) {
  if (!keyboard || !running) return;
  keyboard.type(key);
  keyTime ||= at;
}

async function start() {
  if ('error' in wanted) {
    show('failed', wanted.error);
    return;
  }
  if (!crossOriginIsolated) {
    show('failed', 'This page needs cross-origin isolation: serve it with scripts/web.sh.');
    return;
  }
  const { program, args, typeAhead } = wanted;
  const title = [program, ...args].join(' ');
  document.title = `${title} - textscreen`;
  element('program').textContent = title;
  show('loading', 'loading');
  const notPut = await putAddressFiles();
  if (notPut) {
    show('failed', notPut);
    return;
  }
  const fontAnswer = await fetch('cp437-8x16.bin');
  if (!fontAnswer.ok) throw new Error(`the font: ${fontAnswer.status}`);
  const font = new Uint8Array(await fontAnswer.arrayBuffer());
  // The pages the programs are linked for, shared; the heap grows it to the maximum.
  const memory = new WebAssembly.Memory({ ...memoryPages, shared: true });
  worker?.terminate();
  pointer?.stop();
  pointer = page.pointer = null;
  stopWatching();
  drive?.detach(); // the last run's files closed
  worker = new Worker('worker.js', { type: 'module' });
  const thisWorker = worker;
  display = null;
  let bells = 0;
  page.memory = memory;
  page.exitCode = null;
  memoryBytes = new Uint8Array(memory.buffer);
  pasteQueue = [];

  /** @param {number} now */
  function animate(now) {
    if (worker !== thisWorker || !display) return;
    // A new device pixel ratio alone (another display) fires no resize.
    if ((window.devicePixelRatio || 1) !== laidOutRatio) layout();
    answerSoon();
    pointer?.frame();
    const drawn = display.frame(now);
    if (drawn > 0 && keyTime) {
      // From the key to the end of the draw, and to the frame's own time.
      /** @type {number[]} */ (page.latencies).push(performance.now() - keyTime);
      /** @type {number[]} */ (page.frameLatencies).push(now - keyTime);
      keyTime = 0;
    }
    afterFrame();
    if (keyboard) {
      const rung = keyboard.bells();
      if (rung !== bells) {
        bells = rung;
        beep();
      }
      if (running)
        show(
          keyboard.waitingForKey() ? 'waiting' : 'running',
          keyboard.waitingForKey() ? 'waiting for a key' : 'running',
        );
    }
    requestAnimationFrame(animate);
  }

  thisWorker.onmessage = ({ data }) => {
    if (worker !== thisWorker) return;
    if (data.type === 'ready') {
      base = data.base;
      page.base = base;
      display = pcDisplay(canvas, font, memory, base, place);
      keyboard = pcKeyboard(memory, base, data.linkAddress);
      keyboard.pageHidden(document.hidden);
      watchMouse(memory, data.linkAddress, thisWorker);
      if (mayHaveDrive) watchDrive(memory, data.driveRecord, thisWorker);
      page.display = display;
      page.keyboard = keyboard;
      page.stats = display.stats;
      running = true;
      show('running', 'running');
      display.frame(performance.now(), true);
      showFocus();
      requestAnimationFrame(animate);
    } else if (data.type === 'end') {
      running = false;
      pointer?.stop();
      page.exitCode = data.code;
      drive?.detach();
      display?.frame(performance.now());
      afterFrame(true);
      show('ended', `ended with exit code ${data.code}`);
      status.dataset.exit = data.code === 0 ? 'zero' : 'nonzero';
      showFocus();
    } else if (data.type === 'missing') {
      running = false;
      show('failed', `There is no program "${program}": programs/${program}.wasm answered ${data.status}.`);
    } else if (data.type === 'trap') {
      page.trap = data;
    } else if (data.type === 'crash') {
      running = false;
      pointer?.stop();
      page.message = data.message;
      drive?.detach();
      display?.frame(performance.now());
      afterFrame(true);
      show('crashed', `crashed: ${data.message}`);
      showFocus();
    }
  };
  thisWorker.postMessage({
    memory,
    program: `programs/${program}.wasm`,
    typeAhead,
    args,
    drive: mayHaveDrive,
  });
}

// ---- Answering at once: a key typed just before a frame is drawn waits
// (a millisecond or two at most) for the program to take it and answer, so
// that the frame shows the answer rather than the next one.
function answerSoon() {
  if (!keyboard || !keyTime || performance.now() - keyTime > 4) return;
  const until = performance.now() + 2;
  while (performance.now() < until && (keyboard.keysWaiting() > 0 || !keyboard.waitingForKey())) {}
}

// ---- The screen as text: the accessible rows, and an announcement of the
// rows that changed, at most a few times a second.
let shownRows = /** @type {string[]} */ ([]);
let lastTextCheck = 0;
/** @param {boolean} [now] */
function afterFrame(now = false) {
  if (!memoryBytes) return;
  pumpPaste();
  const time = performance.now();
  if (!now && time - lastTextCheck < 250) return;
  lastTextCheck = time;
  const rows = screenRows(memoryBytes, base);
  const changed = rows.flatMap((row, index) => (row !== shownRows[index] ? [index] : []));
  if (changed.length === 0) return;
  if (rowsRegion.children.length !== rows.length)
    rowsRegion.replaceChildren(...rows.map(() => document.createElement('div')));
  for (const index of changed) rowsRegion.children[index].textContent = rows[index] || '\u00a0';
  const first = shownRows.length === 0;
  shownRows = rows;
  const spoken = changed.map((index) => rows[index]).filter((row) => row.trim() !== '');
  if (first || spoken.length === 0) return;
  announcer.textContent =
    spoken.length <= 3 ? spoken.join('\n') : `The screen changed: ${spoken.length} rows. ${spoken[0]}`;
}

// ---- Keys.
const composer = altKeypad();
/** @type {{ ctrl: boolean, alt: boolean }} */
const sticky = { ctrl: false, alt: false }; // the soft keys' Ctrl and Alt, for the next key
sink.addEventListener('keydown', (event) => {
  if (event.isComposing || event.keyCode === 229) return; // an IME's: its text comes as input
  const { code, ctrlKey, altKey, shiftKey } = event;
  if (code === 'Escape' && shiftKey && !ctrlKey && !altKey) {
    event.preventDefault();
    if (document.fullscreenElement) leaveFullScreen();
    else /** @type {HTMLElement} */ (tools.querySelector('button:not([hidden])')).focus();
    return;
  }
  if (ctrlKey && shiftKey && !altKey && code === 'KeyC') {
    event.preventDefault();
    copyText();
    return;
  }
  if (ctrlKey && shiftKey && !altKey && code === 'KeyV') return; // the browser pastes: see 'paste'
  if (!running || !keyboard) return;
  if (composer.down(event)) {
    event.preventDefault();
    return;
  }
  const key = biosKey({
    code,
    key: event.key,
    ctrlKey: ctrlKey || sticky.ctrl,
    altKey: altKey || sticky.alt,
    shiftKey,
    altGraph: event.getModifierState('AltGraph'),
  });
  if (key === null) return;
  event.preventDefault();
  releaseSticky();
  if (key === 'break') keyboard.ctrlBreak();
  else typeKey(key, event.timeStamp);
});
sink.addEventListener('keyup', (event) => {
  const key = composer.up(event);
  if (key !== null) typeKey(key);
});
// Text that came as text: a phone's keyboard, an IME, a key the PC lacks.
sink.addEventListener('beforeinput', (event) => {
  const kind = event.inputType;
  if (kind === 'deleteContentBackward' || kind === 'deleteContentForward') {
    event.preventDefault();
    typeKey(kind === 'deleteContentBackward' ? 0x0e08 : 0x5300);
  } else if (kind === 'insertLineBreak' || kind === 'insertParagraph') {
    event.preventDefault();
    typeKey(0x1c0d);
  }
});
sink.addEventListener('input', (event) => {
  if (/** @type {InputEvent} */ (event).isComposing) return;
  const text = sink.value;
  sink.value = '';
  if (!text) return;
  if ((sticky.ctrl || sticky.alt) && [...text].length === 1 && /^[A-Za-z0-9]$/.test(text)) {
    const code = /[0-9]/.test(text) ? `Digit${text}` : `Key${text.toUpperCase()}`;
    const key = biosKey({ code, key: text, ctrlKey: sticky.ctrl, altKey: sticky.alt, shiftKey: false });
    releaseSticky();
    if (key === 'break') keyboard?.ctrlBreak();
    else if (key !== null) typeKey(key);
    return;
  }
  releaseSticky();
  const { keys, missing } = keysOfText(text);
  keys.forEach(typeKey);
  if (missing) tell(`Left out: ${counted(missing, 'character')} code page 437 lacks.`);
});
sink.addEventListener('compositionend', () => sink.dispatchEvent(new Event('input')));

// ---- Paste: typed at the pace the program reads, one key once the last is taken.
const longestPaste = 100000;
let pasteReport = ''; // what the paste under way typed and left out
/** @param {string} text */
function paste(text) {
  if (!running) return;
  const { keys, missing } = keysOfText(text.slice(0, longestPaste));
  pasteQueue.push(...keys);
  const cut = text.length > longestPaste ? ` (the first ${longestPaste} characters)` : '';
  const left = missing ? `; left out ${counted(missing, 'character')} code page 437 lacks` : '';
  pasteReport = `${counted(keys.length, 'key')}${cut}${left}.`;
  tell(`Pasting ${pasteReport}`, true);
  pumpPaste();
}
function pumpPaste() {
  if (pasteQueue.length === 0) return;
  if (!running) {
    tell(`The program ended with ${counted(pasteQueue.length, 'key')} of the paste not typed.`);
    pasteQueue = [];
    return;
  }
  if (!keyboard) return;
  if (keyboard.keysWaiting() === 0) typeKey(/** @type {number} */ (pasteQueue.shift()));
  if (pasteQueue.length > 0) setTimeout(pumpPaste, 0);
  else tell(`Pasted ${pasteReport}`);
}
sink.addEventListener('paste', (event) => {
  event.preventDefault();
  paste(event.clipboardData?.getData('text/plain') ?? '');
});

// ---- The buttons.
function copyText() {
  if (!memoryBytes) return;
  const text = screenRows(memoryBytes, base).join('\n').replace(/\n+$/, '') + '\n';
  page.copied = text;
  navigator.clipboard.writeText(text).then(
    () => tell('Screen copied as text.'),
    () => {
      // Without the clipboard's permission: the page's own copy event.
      /** @param {ClipboardEvent} event */
      const fill = (event) => {
        event.clipboardData?.setData('text/plain', text);
        event.preventDefault();
      };
      document.addEventListener('copy', fill, { once: true });
      tell(document.execCommand('copy') ? 'Screen copied as text.' : 'The browser refused to copy.');
      document.removeEventListener('copy', fill);
    },
  );
}
element('copy').addEventListener('click', copyText);
element('paste').addEventListener('click', () => {
  navigator.clipboard
    .readText()
    .then(paste, () => tell('The browser refused to paste: use Ctrl+Shift+V on the screen.'));
  sink.focus({ preventScroll: true });
});
element('picture').addEventListener('click', () => {
  display?.picture.toBlob((blob) => {
    if (!blob) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `${'error' in wanted ? 'screen' : wanted.program}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
});
// Full screen: the screen alone, and where the browser can, every key for
// the program (Esc and Ctrl-W too) until the way out the screen gives.
/** @type {{ lock?: () => Promise<void>, unlock?: () => void } | undefined} */
const keyboardLock = /** @type {{ keyboard?: { lock?: () => Promise<void>, unlock?: () => void } }} */ (
  navigator
).keyboard;
async function enterFullScreen() {
  try {
    await frame.requestFullscreen({ navigationUI: 'hide' });
  } catch {
    tell('The browser refused full screen.');
    return;
  }
  page.keyboardLocked = false;
  if (keyboardLock?.lock)
    await keyboardLock.lock().then(
      () => (page.keyboardLocked = true),
      () => {},
    );
  fullNote.textContent = page.keyboardLocked
    ? 'Full screen: every key goes to the program. Shift-Esc, or Esc held down, leaves it.'
    : 'Full screen: Shift-Esc or Esc leaves it.';
  layout();
}
const leaveFullScreen = () => document.exitFullscreen().catch(() => {});
element('fullscreen').addEventListener('click', () => {
  if (document.fullscreenElement) leaveFullScreen();
  else enterFullScreen();
  sink.focus({ preventScroll: true });
});
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) {
    keyboardLock?.unlock?.();
    page.keyboardLocked = false;
  } else {
    fullScreenSince = performance.now();
    setTimeout(layout, noteMilliseconds); // the way out, if over the screen, goes
  }
  layout();
  sink.focus({ preventScroll: true });
});
element('restart').addEventListener('click', () => {
  start().catch((error) => show('failed', `failed: ${error.message}`));
  sink.focus({ preventScroll: true });
});
element('soft').addEventListener('click', () => {
  softKeys.hidden = !softKeys.hidden;
  element('soft').setAttribute('aria-expanded', String(!softKeys.hidden));
  sink.focus({ preventScroll: false }); // on a phone this brings up its keyboard
  layout();
});
// The keys a phone's keyboard lacks; Ctrl and Alt hold for the next key.
softKeys.addEventListener('pointerdown', (event) => {
  if (/** @type {Element} */ (event.target).closest('button')) event.preventDefault(); // the screen keeps the keyboard
});
softKeys.addEventListener('click', (event) => {
  const button = /** @type {HTMLButtonElement | null} */ (
    /** @type {Element} */ (event.target).closest('button')
  );
  if (!button) return;
  const code = String(button.dataset.code);
  if (code === 'Control' || code === 'Alt') {
    const which = code === 'Control' ? 'ctrl' : 'alt';
    sticky[which] = !sticky[which];
    button.setAttribute('aria-pressed', String(sticky[which]));
    return;
  }
  const key = biosKey({ code, key: code, ctrlKey: sticky.ctrl, altKey: sticky.alt, shiftKey: false });
  releaseSticky();
  if (key === 'break') keyboard?.ctrlBreak();
  else if (key !== null) typeKey(key);
});
function releaseSticky() {
  sticky.ctrl = sticky.alt = false;
  for (const button of softKeys.querySelectorAll('[aria-pressed]'))
    button.setAttribute('aria-pressed', 'false');
}

// ---- A hidden page lets the program's polling loop sleep.
document.addEventListener('visibilitychange', () => keyboard?.pageHidden(document.hidden));

window.addEventListener('resize', layout);
// A scroll bar that comes or goes (the screen's text filling in) changes the
// room across with no resize.
new ResizeObserver(() => {
  if (document.documentElement.clientWidth !== laidOutWidth) layout();
}).observe(document.documentElement);
layout();
sink.focus({ preventScroll: true });
start().catch((error) => show('failed', `failed: ${error.message}`));
