// A program's page: the display on its canvas, the keyboard, and the
// worker that runs the program. run.html?program=NAME runs
// programs/NAME.wasm; &keys=WORD,WORD (hexadecimal BIOS words) types keys
// ahead, before the program starts. When the program ends the canvas keeps
// its last screen and the status beside it gives the exit code.
import { pcDisplay } from './display.js';
import { biosKey, pcKeyboard } from './keyboard.js';

const query = new URLSearchParams(location.search);
const program = (query.get('program') || 'demo').replace(/[^A-Za-z0-9_-]/g, '');
const typeAhead = (query.get('keys') || '').split(',').filter(Boolean).map((k) => parseInt(k, 16));
const canvas = document.getElementById('screen');
const status = document.getElementById('status');
document.title = `${program} - textscreen`;
document.getElementById('program').textContent = program;

// What the tests and a curious reader can see from outside.
const page = (window.textscreen = { state: 'loading', exitCode: null, message: '' });

function show(state, text) {
  page.state = state;
  status.textContent = text;
  status.dataset.state = state;
}

async function start() {
  if (!crossOriginIsolated) {
    show('failed', 'This page needs cross-origin isolation (serve it with scripts/web.sh).');
    return;
  }
  const font = new Uint8Array(await (await fetch('cp437-8x16.bin')).arrayBuffer());
  // The layout the programs are linked for: 2 MiB, shared.
  const memory = new WebAssembly.Memory({ initial: 32, maximum: 32, shared: true });
  const worker = new Worker('worker.js', { type: 'module' });
  let display = null, keyboard = null, running = false;
  page.memory = memory;

  function animate(now) {
    display.frame(now);
    requestAnimationFrame(animate);
  }

  worker.onmessage = ({ data }) => {
    if (data.type === 'ready') {
      page.base = data.base;
      display = pcDisplay(canvas, font, memory, data.base);
      keyboard = pcKeyboard(memory, data.base, data.linkAddress);
      page.display = display;
      page.keyboard = keyboard;
      page.stats = display.stats;
      running = true;
      show('running', 'running');
      display.frame(performance.now(), true);
      requestAnimationFrame(animate);
    } else if (data.type === 'end') {
      running = false;
      page.exitCode = data.code;
      display.frame(performance.now());
      show('ended', `ended with exit code ${data.code}`);
    } else if (data.type === 'trap') {
      page.trap = data;
    } else if (data.type === 'crash') {
      running = false;
      page.message = data.message;
      if (display) display.frame(performance.now());
      show('crashed', `crashed: ${data.message}`);
    }
  };
  worker.postMessage({ memory, program: `programs/${program}.wasm`, typeAhead });

  canvas.addEventListener('keydown', (event) => {
    if (!running) return;
    const key = biosKey(event);
    if (key === null) return;
    event.preventDefault();
    if (key === 'break') keyboard.ctrlBreak();
    else keyboard.type(key);
  });
  canvas.focus();
}

start().catch((error) => show('failed', `failed: ${error.message}`));
