// The rounds of the web loop benchmark, the same in node and in a browser:
// each round runs the bare loop's program and the shipped demo, one after
// the other (in turns, which first), each in a fresh worker, and reads
// both screens twice while they run, at `fromMs` and `toMs` after the start.
// The passes each screen shows come from a model of the generator (the
// seeds are known: the worker's clock is fixed, the bare loop starts from
// 0), so a program's rate is that of its steady running between the two
// readings: the start-up and the engine's first, quicker code stay outside,
// and no other run's noise enters. The demo is ended by a key typed at the
// second reading. `host` gives newWorker() -> {post, onMessage, terminate},
// programBytes(name) and keyboard(memory, base, link) -> {type(key)}.
const cells = 80 * 25;
const keyA = 0x1e61;
// The screen each program starts from and its generator's first state.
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
function passesOnScreens(program, screens, limit) {
  const model = new Uint8Array(cells).fill(program.attribute);
  const mismatched = screens.map((screen) => {
    let count = 0;
    for (let i = 0; i < cells; ++i) count += screen[2 * i + 1] !== program.attribute ? 1 : 0;
    return count;
  });
  const best = mismatched.map((count) => ({ count, pass: 0 }));
  const close = 500, away = 800;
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
    while (at < screens.length && best[at].count <= close && mismatched[at] > best[at].count + away)
      ++at;
    if (at === screens.length) return best.map((b) => b.pass);
  }
  throw new Error('no number of passes gives the program\'s screen');
}

const now = () => performance.timeOrigin + performance.now();

// Runs `name` in a fresh worker over a fresh memory and reads its screen at
// each of `readAt` (milliseconds after it starts). With `keyAtEnd` a key is
// typed after the last reading and the program's end is awaited; without,
// the worker is ended there. Gives the readings' times and screens, the
// key's time, and the program's end time and exit code.
function runProgram(host, bytes, readAt, keyAtEnd) {
  return new Promise((resolve, reject) => {
    const memory = new WebAssembly.Memory({ initial: 32, maximum: 32, shared: true });
    const worker = host.newWorker();
    const readings = [];
    const timers = [];
    let keyAt = 0;
    worker.onMessage((message) => {
      if (message.type === 'ready') {
        const keyboard = host.keyboard(memory, message.base, message.link);
        for (const [i, ms] of readAt.entries())
          timers.push(setTimeout(() => {
            const before = now();
            const screen = new Uint8Array(memory.buffer, message.base + 0xb8000, 2 * cells).slice();
            readings.push({ at: (before + now()) / 2, screen });
            if (i < readAt.length - 1) return;
            if (keyAtEnd) {
              keyAt = now();
              keyboard.type(keyA);
            } else {
              worker.terminate();
              resolve({ readings, keyAt, end: 0, code: 0 });
            }
          }, ms));
      } else if (message.type === 'end') {
        timers.forEach(clearTimeout);
        worker.terminate();
        if (readings.length < readAt.length) reject(new Error('the program ended before its readings'));
        else resolve({ readings, keyAt, end: message.end, code: message.code });
      } else {
        worker.terminate();
        reject(new Error(`the program crashed: ${message.message}`));
      }
    });
    worker.post({ memory, bytes });
  });
}

// Passes a second between the two readings of a run of `name`.
function steadyRate(name, run, toMs) {
  if (run.code !== 0) throw new Error(`${name} ended with ${run.code}`);
  const [from, to] = run.readings;
  // Far more passes than the fastest engine makes in that time.
  const [a, b] = passesOnScreens(programs[name], [from.screen, to.screen], Math.ceil(toMs * 2e6));
  return { rate: (b - a) / ((to.at - from.at) / 1000), keyToEnd: run.end - run.keyAt };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// `rounds` rounds; gives each round's passes a second (bare, demo), their
// ratio and the time from the key to the demo's end.
export async function loopRounds(host, { rounds = 5, fromMs = 300, toMs = 1300 } = {}) {
  const bytes = { webbare: await host.programBytes('webbare'), demo: await host.programBytes('demo') };
  const results = [];
  for (let round = 0; round < rounds; ++round) {
    const order = round % 2 ? ['demo', 'webbare'] : ['webbare', 'demo'];
    const rates = {};
    // One after the other: a second worker would share the processor's cores
    // and caches with the first, and the page's thread is busy with the model.
    for (const name of order) {
      const run = await runProgram(host, bytes[name], [fromMs, toMs], name === 'demo');
      rates[name] = steadyRate(name, run, toMs);
    }
    const bareRate = rates.webbare.rate, demoRate = rates.demo.rate;
    results.push({ bareRate, demoRate, ratio: demoRate / bareRate, keyToEnd: rates.demo.keyToEnd });
  }
  return results;
}

export function summary(results) {
  const of = (key) => results.map((r) => r[key]);
  const spread = (values, digits) =>
    `${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)}`;
  return {
    ratio: median(of('ratio')), ratioSpread: spread(of('ratio'), 3),
    bare: median(of('bareRate')) / 1e6, demo: median(of('demoRate')) / 1e6,
    demoSpread: spread(of('demoRate').map((v) => v / 1e6), 0),
    bareSpread: spread(of('bareRate').map((v) => v / 1e6), 0),
    keyToEnd: median(of('keyToEnd')), keyToEndSpread: spread(of('keyToEnd'), 1),
  };
}
