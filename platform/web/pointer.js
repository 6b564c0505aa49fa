// @ts-check
// The PC's mouse as the page gives it to the program: pointer events over the
// screen (a mouse, a pen, a finger: a tap is a press and a release of the
// left button, a press and drag a held button) become points of the VGA's
// picture with the buttons held, written into the link record's ring for the
// program's mouse driver, which takes them at its next service call or wait.
// The page loads this and starts it at the program's first reset of the
// driver, which found the mouse (until then the screen's clicks are the
// page's own). Motion with no button held is written only while the
// driver's pointer shows, when the browser's own pointer is hidden over the
// screen. Events the ring has no room for wait here, a motion after another
// taking its place, and go in as the program takes the ring's.
import { link, linkLengths, linkWords, pointerWord } from './link.js';
import { pictureHeight, pictureWidth } from './look.js';

const ring = linkLengths.pointerEvents;
const buttonBits = 0b111; // left, right, middle: the PC mouse's and PointerEvent.buttons's alike
const mostWaiting = 64; // events held for a full ring; a motion past them is dropped
const retryMilliseconds = 4;

/**
 * The point of the picture under a point of the page: the canvas is sized
 * in device pixels, the picture at `place` in it, zoomed and letterboxed;
 * a point outside the picture is its nearest edge.
 * @param {{ clientX: number, clientY: number }} event
 * @param {DOMRect} box the canvas's on the page
 * @param {{ width: number, height: number }} bitmap the canvas's size in device pixels
 * @param {import('./display.js').Place} place
 */
export function picturePoint(event, box, bitmap, place) {
  const across = (((event.clientX - box.left) * bitmap.width) / box.width - place.x) / place.width;
  const down = (((event.clientY - box.top) * bitmap.height) / box.height - place.y) / place.height;
  const within = (/** @type {number} */ value, /** @type {number} */ size) =>
    Number.isFinite(value) ? Math.min(size - 1, Math.max(0, Math.floor(value * size))) : 0;
  return { x: within(across, pictureWidth), y: within(down, pictureHeight) };
}

/**
 * The mouse of one running program, from its first reset of the driver on.
 * @param {WebAssembly.Memory} memory the program's shared memory
 * @param {number} linkAddress the address of the link record
 * @param {HTMLElement} surface what lies over the screen and takes its pointer events
 * @param {HTMLCanvasElement} canvas the screen
 * @param {() => import('./display.js').Place} place where the canvas shows the picture
 */
export function pcPointer(memory, linkAddress, surface, canvas, place) {
  const ints = new Int32Array(memory.buffer, linkAddress, linkWords);
  /** @type {{ word: number, motion: boolean }[]} */
  let waiting = [];
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let retry;
  let held = 0;
  let stopped = false;
  const shown = () => Atomics.load(ints, link.pointerShown) === 1;

  // Into the ring what fits, oldest first; the rest later.
  function flush() {
    retry = undefined;
    let tail = Atomics.load(ints, link.pointerTail);
    while (waiting.length > 0 && ((tail - Atomics.load(ints, link.pointerHead)) | 0) < ring) {
      const { word } = /** @type {{ word: number }} */ (waiting.shift());
      Atomics.store(ints, link.pointerEvents + (tail & (ring - 1)), word);
      tail = (tail + 1) | 0;
      Atomics.store(ints, link.pointerTail, tail);
    }
    Atomics.add(ints, link.keyboardEvents, 1);
    Atomics.notify(ints, link.keyboardEvents);
    if (waiting.length > 0) retry = setTimeout(flush, retryMilliseconds);
  }

  let lastWord = 0; // the last event's word, for a release the browser never gives

  /** @param {number} word @param {boolean} motion */
  function send(word, motion) {
    lastWord = word;
    const last = waiting[waiting.length - 1];
    if (motion && last?.motion) last.word = word;
    else if (!motion || waiting.length < mostWaiting) waiting.push({ word, motion });
    if (retry === undefined) flush();
  }

  // A press, a release or a move: a change of the buttons always, a move with
  // none held only while the driver's pointer shows. A button pressed while
  // another is held comes as a move.
  /** @param {PointerEvent} event */
  function pointer(event) {
    const now = event.buttons & buttonBits;
    if (event.type === 'pointerdown') {
      surface.setPointerCapture(event.pointerId); // a drag off the screen goes on, at its edge
      if (event.button !== 0) event.preventDefault(); // no paste, no scroll by the middle button
    }
    if (now === held && (event.type !== 'pointermove' || (held === 0 && !shown()))) return;
    const { x, y } = picturePoint(event, canvas.getBoundingClientRect(), canvas, place());
    const changed = now !== held;
    held = now;
    send(x | (y << pointerWord.yShift) | (held << pointerWord.buttonsShift), !changed);
  }

  /** @param {MouseEvent} event */
  const ownClick = (event) => {
    if (event.type === 'contextmenu' || event.button !== 0) event.preventDefault();
  };
  // A touch the browser took for itself, or a capture lost: the buttons let go.
  const lost = () => {
    if (held === 0) return;
    held = 0;
    send(lastWord & ~(buttonBits << pointerWord.buttonsShift), false);
  };
  /** @type {[string, (event: any) => void][]} */
  const listeners = [
    ['pointerdown', pointer],
    ['pointerup', pointer],
    ['pointermove', pointer],
    ['pointercancel', lost],
    ['lostpointercapture', lost],
    ['contextmenu', ownClick],
    ['auxclick', ownClick],
    ['mouseup', ownClick],
  ];
  for (const [name, listener] of listeners) surface.addEventListener(name, listener);
  surface.style.touchAction = 'none'; // a finger's drag the program's, not a scroll

  return {
    // At each frame: the browser's pointer hidden over the screen while the
    // driver's shows. The frames go on after the program's end, which leaves
    // the page its pointer and its drags.
    frame() {
      if (!stopped) surface.style.cursor = shown() ? 'none' : '';
    },
    // The program has ended: the page's own clicks again.
    stop() {
      stopped = true;
      for (const [name, listener] of listeners) surface.removeEventListener(name, listener);
      clearTimeout(retry);
      waiting = [];
      surface.style.cursor = surface.style.touchAction = '';
    },
  };
}
