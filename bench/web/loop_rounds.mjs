// The rounds of the web loop benchmark, the same in node and in a browser:
// each round runs the bare loop's program and the shipped demo side by side,
// each in a fresh worker, and reads both screens twice while they run.
// The passes each screen shows come from a model of the generator (the
// seeds are known: the worker's clock is fixed, the bare loop starts from
// 0), so a program's rate is that of its steady running between the two
// readings: the start-up and the engine's first, quicker code stay outside,
// and no other run's noise enters. The demo is ended by a key typed after the
// second reading. `host` gives newWorker() -> {post, onMessage, terminate},
// programBytes(name) and keyboard(memory, base, link) -> {type(key)}.
// @ts-check

/**
 * @typedef {'demo' | 'webbare'} ProgramName
 * @typedef {{ type: 'ready', base: number, link: number }
 *   | { type: 'end', code: number, start: number, end: number }
 *   | { type: 'crash', message: string }} WorkerMessage
 * @typedef {{ post(message: { memory: WebAssembly.Memory, bytes: Uint8Array<ArrayBuffer> }): void,
 *   onMessage(receive: (message: WorkerMessage) => void): void, terminate(): void }} BenchWorker
 * @typedef {{ newWorker(): BenchWorker, programBytes(name: ProgramName): Promise<Uint8Array<ArrayBuffer>>,
 *   keyboard(memory: WebAssembly.Memory, base: number, link: number): { type(key: number): boolean } }} Host
 * @typedef {{ at: number, screen: Uint8Array }} Reading
 * @typedef {{ read(): Reading, type(key: number): void,
 *   end: Promise<{ end: number, code: number }>, stop(): void }} RunningProgram
 * @typedef {{ bareRate: number, demoRate: number, ratio: number, keyToEnd: number }} RoundResult
 */

const cells = 80 * 25;
const keyA = 0x1e61;
// The screen each program starts from and its generator's first state.
/** @type {Record<ProgramName, { attribute: number, seed: number }>} */
const programs = {
  demo: { attribute: 0x03, seed: 0x0c223821 }, // the banner; the worker's fixed clock
  webbare: { attribute: 0x07, seed: 0 }, // the blank screen; random_seed as loaded
};

// The pass each screen shows (in order of reading), by the demo's generator
// on its own: three draws (column, row, foreground) a pass, each the high
// half of the state times the range (exact in a double). A screen read while
// the program runs may be torn (cells stored during the copy, a few hundred
// passes): the pass that differs from it in the fewest cells is taken, which
// is exact for a whole screen. Away from that pass nearly every cell differs.
/**
 * @param {{ attribute: number, seed: number }} program
 * @param {Uint8Array[]} screens
 * @param {number} limit
 */
function passesOnScreens(program, screens, limit) {
  const model = new Uint8Array(cells).fill(program.attribute);
  const mismatched = screens.map((screen) => {
    let count = 0;
    for (let i = 0; i < cells; ++i) count += screen[2 * i + 1] !== program.attribute ? 1 : 0;
    return count;
  });
  const best = mismatched.map((count) => ({ count, pass: 0 }));
  const close = 500,
    away = 800;
  let state = program.seed;
  for (let pass = 1, at = 0; pass <= limit; ++pass) {
    state = (Math.imul(state, 134775813) + 1) >>> 0;
    const column = Math.floor((state * 80) / 4294967296);
    state = (Math.imul(state, 134775813) + 1) >>> 0;
    const row = Math.floor((state * 25) / 4294967296);
    state = (Math.imul(state, 134775813) + 1) >>> 0;
    const foreground = Math.floor((state * 15) / 4294967296) + 1;
    const cell = row * 80 + column;
    const was = model[cell];
    model[cell] = foreground;
    for (let s = at; s < screens.length; ++s) {
      const wanted = screens[s][2 * cell + 1];
      mismatched[s] += (foreground !== wanted ? 1 : 0) - (was !== wanted ? 1 : 0);
      if (mismatched[s] <= best[s].count) best[s] = { count: mismatched[s], pass };
    }
    while (at < screens.length && best[at].count <= close && mismatched[at] > best[at].count + away) ++at;
    if (at === screens.length) return best.map((b) => b.pass);
  }
  throw new Error("no number of passes gives the program's screen");
}

const now = () => performance.timeOrigin + performance.now();

// Starts a program in a fresh worker over a fresh memory; resolves once it
// is about to enter the program, with what reads its screen, types a key and
// waits for its end.
/**
 * @param {Host} host
 * @param {Uint8Array<ArrayBuffer>} bytes
 * @returns {Promise<RunningProgram>}
 */
function startProgram(host, bytes) {
  return new Promise((resolve, reject) => {
    const memory = new WebAssembly.Memory({ initial: 32, maximum: 32, shared: true });
    const worker = host.newWorker();
    /** @type {(result: { end: number, code: number }) => void} */
    let ended = () => {};
    /** @type {(error: Error) => void} */
    let failed = () => {};
    /** @type {Promise<{ end: number, code: number }>} */
    const end = new Promise((done, fail) => {
      ended = done;
      failed = fail;
    });
    end.catch(() => {});
    worker.onMessage((message) => {
      if (message.type === 'ready') {
        const keyboard = host.keyboard(memory, message.base, message.link);
        const screen = new Uint8Array(memory.buffer, message.base + 0xb8000, 2 * cells);
        resolve({
          read() {
            const before = now();
            const copy = screen.slice();
            return { at: (before + now()) / 2, screen: copy };
          },
          type: (key) => void keyboard.type(key),
          end,
          stop: () => worker.terminate(),
        });
      } else if (message.type === 'end') {
        worker.terminate();
        ended({ end: message.end, code: message.code });
      } else {
        worker.terminate();
        const error = new Error(`the program crashed: ${message.message}`);
        reject(error);
        failed(error);
      }
    });
    worker.post({ memory, bytes });
  });
}

/** @param {number} ms */
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Passes a second between a program's two readings.
/**
 * @param {ProgramName} name
 * @param {Reading[]} readings the two
 * @param {number} toMs
 */
function steadyRate(name, [from, to], toMs) {
  // Far more passes than the fastest engine makes in that time.
  const [a, b] = passesOnScreens(programs[name], [from.screen, to.screen], Math.ceil(toMs * 2e6));
  return (b - a) / ((to.at - from.at) / 1000);
}

/** @param {number[]} values */
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// `rounds` rounds; gives each round's passes a second (bare, demo), their
// ratio and the time from the key to the demo's end.
//
// A round runs both programs at once, each in its own worker, and the
// benchmark runs on one processor (web_loop_bench.mjs pins it), so the two
// share that processor by turns of a few milliseconds: whatever a shared
// machine's speed does meanwhile it does to both, where runs one after the
// other met different moments of it and their ratio spread by a tenth. Both
// screens are read `fromMs` after the later start (past the engine's first,
// quicker code) and `toMs` after it; each rate is counted on a processor's
// second, the program having had half of it. Then the bare loop is ended, and
// a moment later the key typed that ends the demo.
/**
 * @param {Host} host
 * @param {{ rounds?: number, fromMs?: number, toMs?: number }} [options]
 * @returns {Promise<RoundResult[]>}
 */
export async function loopRounds(host, { rounds = 11, fromMs = 400, toMs = 2400 } = {}) {
  const bytes = { webbare: await host.programBytes('webbare'), demo: await host.programBytes('demo') };
  /** @type {RoundResult[]} */
  const results = [];
  for (let round = 0; round < rounds; ++round) {
    // Started in turns, which first; read in the same turns.
    /** @type {ProgramName[]} */
    const order = round % 2 ? ['demo', 'webbare'] : ['webbare', 'demo'];
    const running = await Promise.all(order.map((name) => startProgram(host, bytes[name])));
    /** @type {Record<ProgramName, { program: RunningProgram, readings: Reading[] }>} */
    const runs = {
      demo: { program: running[order.indexOf('demo')], readings: [] },
      webbare: { program: running[order.indexOf('webbare')], readings: [] },
    };
    const started = now();
    for (const ms of [fromMs, toMs]) {
      await sleep(started + ms - now());
      for (const name of order) runs[name].readings.push(runs[name].program.read());
    }
    // The key with the demo alone on the processor again.
    runs.webbare.program.stop();
    await sleep(100);
    const keyAt = now();
    runs.demo.program.type(keyA);
    const { end, code } = await runs.demo.program.end;
    if (code !== 0) throw new Error(`demo ended with ${code}`);
    const bareRate = 2 * steadyRate('webbare', runs.webbare.readings, toMs);
    const demoRate = 2 * steadyRate('demo', runs.demo.readings, toMs);
    results.push({ bareRate, demoRate, ratio: demoRate / bareRate, keyToEnd: end - keyAt });
  }
  return results;
}

/** @param {RoundResult[]} results */
export function summary(results) {
  /** @param {keyof RoundResult} key */
  const of = (key) => results.map((r) => r[key]);
  /** @param {number[]} values @param {number} digits */
  const spread = (values, digits) =>
    `${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)}`;
  return {
    ratio: median(of('ratio')),
    ratioSpread: spread(of('ratio'), 3),
    bare: median(of('bareRate')) / 1e6,
    demo: median(of('demoRate')) / 1e6,
    demoSpread: spread(
      of('demoRate').map((v) => v / 1e6),
      0,
    ),
    bareSpread: spread(
      of('bareRate').map((v) => v / 1e6),
      0,
    ),
    keyToEnd: median(of('keyToEnd')),
    keyToEndSpread: spread(of('keyToEnd'), 1),
  };
}
