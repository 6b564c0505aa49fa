// The worker of the web loop benchmark: runs one program's WebAssembly over
// the shared memory it is sent, in node (worker_threads) or in a browser
// (a module Worker). The time of day is fixed, so the demo's seed is known;
// the worker says when the program starts and when it ends, on the clock
// both threads share (timeOrigin + now).
// @ts-check
/** @type {{ postMessage(message: unknown): void }} */
const port =
  typeof self === 'undefined'
    ? /** @type {import('node:worker_threads').MessagePort} */ (
        (await import('node:worker_threads')).parentPort
      )
    : /** @type {any} */ (self);
/** @param {import('./loop_rounds.mjs').WorkerMessage} message */
const send = (message) => port.postMessage(message);
const now = () => performance.timeOrigin + performance.now();
const ended = Symbol('ended');

// 12:34:56.33, the time the DOS benchmark's resident tool answers too.
const fixedClock = 0x0c223821;

/** @param {{ memory: WebAssembly.Memory, bytes: Uint8Array<ArrayBuffer> }} data */
async function run({ memory, bytes }) {
  const module = await WebAssembly.compile(bytes);
  /** @type {Record<string, Record<string, WebAssembly.ImportValue>>} */
  const imports = {};
  // Every import the program has, answered with 0 unless named below.
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    imports[from][name] = kind === 'memory' ? memory : () => 0;
  }
  let code = -1;
  Object.assign(imports.machine, {
    clock: () => fixedClock,
    milliseconds: () => Math.floor(performance.now()) >>> 0,
    /** @param {number} value */
    end(value) {
      code = value;
      throw ended;
    },
  });
  const instance = await WebAssembly.instantiate(module, imports);
  const machine = /** @type {Record<string, () => number>} */ (instance.exports);
  machine.web_reset();
  send({ type: 'ready', base: machine.web_memory_base(), link: machine.web_link_record() });
  const start = now();
  try {
    machine.web_main();
  } catch (error) {
    if (error !== ended) {
      send({ type: 'crash', message: String(error instanceof Error ? error.message : error) });
      return;
    }
  }
  send({ type: 'end', code, start, end: now() });
}

/** @param {{ memory: WebAssembly.Memory, bytes: Uint8Array<ArrayBuffer> }} data */
const receive = (data) => run(data).catch((error) => send({ type: 'crash', message: String(error) }));
if (typeof self === 'undefined')
  /** @type {import('node:worker_threads').MessagePort} */ (port).on('message', receive);
else self.onmessage = ({ data }) => receive(data);
