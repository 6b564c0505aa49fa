// @ts-check
// A program's page: the display on its canvas, the keyboard, and the worker
// that runs the program.
//   run.html?program=NAME           runs programs/NAME.wasm
//   &arg=TEXT (repeated)            the program's arguments, in order
//   &keys=WORD,WORD                 BIOS words (hexadecimal) typed ahead
// When the program ends the canvas keeps its last screen and the status
// gives the exit code; the program can then be run again.
//
// The keyboard goes to a text area laid over the canvas: a click anywhere on
// the page gives it back, a phone's keyboard types into it, and Shift-Esc
// leaves it for the page's buttons. The screen's text is kept, row by row,
// in a region a screen reader can read, and a row that changes is announced.
import { pcDisplay } from './display.js';
import { altKeypad, biosKey, keysOfText, pcKeyboard } from './keyboard.js';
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

/** @param {string} text shown beside the status for a while, and announced */
function tell(text) {
  if (note.textContent === text) return;
  note.textContent = text;
  note.hidden = text === '';
  layout();
}

// ---- The screen's size: the largest whole number of device pixels for each
// of the screen's pixels that fits beside the page's bar, at a whole device
// pixel; below one, as large as fits, smoothed.
function layout() {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.width,
    height = canvas.height;
  const margin = 8;
  const small = element('small-note');
  const room = (/** @type {boolean} */ withTools) => ({
    across: document.documentElement.clientWidth - 2 * margin,
    down:
      window.innerHeight -
      bar.offsetHeight -
      (withTools ? tools.offsetHeight + softKeys.offsetHeight : 0) -
      3 * margin,
  });
  small.hidden = true;
  document.body.classList.remove('small');
  let { across, down } = room(true);
  const scale = Math.floor(Math.min((across * ratio) / width, (down * ratio) / height));
  let css;
  if (scale >= 1) {
    css = { width: (width * scale) / ratio, height: (height * scale) / ratio };
  } else {
    small.hidden = false; // before measuring the bar it lengthens
    document.body.classList.add('small');
    ({ across, down } = room(false));
    const fit = Math.min(across / width, down / height);
    css = { width: Math.max(1, Math.floor(width * fit)), height: Math.max(1, Math.floor(height * fit)) };
  }
  frame.style.width = `${css.width}px`;
  frame.style.height = `${css.height}px`;
  canvas.style.width = `${css.width}px`;
  canvas.style.height = `${css.height}px`;
  canvas.classList.toggle('smooth', scale < 1);
  // At a whole device pixel: the frame's place rounded, not the scale.
  frame.style.transform = '';
  const box = frame.getBoundingClientRect();
  const dx = Math.round(box.left * ratio) / ratio - box.left,
    dy = Math.round(box.top * ratio) / ratio - box.top;
  if (dx || dy) frame.style.transform = `translate(${dx}px, ${dy}px)`;
  page.scale = Math.max(scale, 0);
}

// ---- Focus: any click on the page gives the screen the keyboard, unless it
// was on a control of its own.
document.addEventListener('click', (event) => {
  const target = /** @type {Element} */ (event.target);
  if (target.closest('button, a, input, select, textarea, summary, #text')) return;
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

// ---- One run of the program.
const wanted = request();
/** @type {ReturnType<typeof pcKeyboard> | null} */
let keyboard = null;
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
  const fontAnswer = await fetch('cp437-8x16.bin');
  if (!fontAnswer.ok) throw new Error(`the font: ${fontAnswer.status}`);
  const font = new Uint8Array(await fontAnswer.arrayBuffer());
  // The layout the programs are linked for: 2 MiB, shared.
  const memory = new WebAssembly.Memory({ initial: 32, maximum: 32, shared: true });
  worker?.terminate();
  worker = new Worker('worker.js', { type: 'module' });
  const thisWorker = worker;
  let display = /** @type {ReturnType<typeof pcDisplay> | null} */ (null);
  let bells = 0;
  page.memory = memory;
  page.exitCode = null;
  memoryBytes = new Uint8Array(memory.buffer);
  pasteQueue = [];

  /** @param {number} now */
  function animate(now) {
    if (worker !== thisWorker || !display) return;
    answerSoon();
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
      display = pcDisplay(canvas, font, memory, base);
      keyboard = pcKeyboard(memory, base, data.linkAddress);
      keyboard.pageHidden(document.hidden);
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
      page.exitCode = data.code;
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
      page.message = data.message;
      display?.frame(performance.now());
      afterFrame(true);
      show('crashed', `crashed: ${data.message}`);
      showFocus();
    }
  };
  thisWorker.postMessage({ memory, program: `programs/${program}.wasm`, typeAhead, args });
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
    /** @type {HTMLElement} */ (tools.querySelector('button:not([hidden])')).focus();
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
  if (missing) tell(`Left out: ${missing} character${missing > 1 ? 's' : ''} code page 437 lacks.`);
});
sink.addEventListener('compositionend', () => sink.dispatchEvent(new Event('input')));

// ---- Paste: typed at the pace the program reads, one key once the last is taken.
const longestPaste = 100000;
/** @param {string} text */
function paste(text) {
  if (!running) return;
  const { keys, missing } = keysOfText(text.slice(0, longestPaste));
  pasteQueue.push(...keys);
  const cut = text.length > longestPaste ? ` (the first ${longestPaste} characters)` : '';
  tell(
    `Pasting ${keys.length} keys${cut}${missing ? `; left out ${missing} characters code page 437 lacks` : ''}.`,
  );
  pumpPaste();
}
function pumpPaste() {
  if (!keyboard || !running || pasteQueue.length === 0) return;
  if (keyboard.keysWaiting() === 0) typeKey(/** @type {number} */ (pasteQueue.shift()));
  if (pasteQueue.length > 0) setTimeout(pumpPaste, 0);
  else tell('');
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
  canvas.toBlob((blob) => {
    if (!blob) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `${'error' in wanted ? 'screen' : wanted.program}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
});
element('fullscreen').addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else
    element('page')
      .requestFullscreen()
      .catch(() => tell('The browser refused full screen.'));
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
document.addEventListener('fullscreenchange', layout);
layout();
sink.focus({ preventScroll: true });
start().catch((error) => show('failed', `failed: ${error.message}`));
