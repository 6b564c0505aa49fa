// The rounds of the web loop benchmark, the same in node and in a browser:
// each round runs the bare loop's program twice (2^26 and 2^28 passes,
// timed by its worker) and the shipped demo twice, stopped by a key the
// page types after a short and after a long time. The demo's passes are
// read from its screen with a model of the generator (the seed is known:
// the worker's clock is fixed). For both, the difference of the two runs
// cancels the start-up and the engine's first compilation. `host` gives newWorker() -> {post, onMessage, terminate},
// programBytes(name) and keyboard(memory, base, link) -> {type(key)}.
const barePasses = [2 ** 26, 2 ** 28]; // webbares and webbare (bench/web_bare_loop.cpp)
const seed = 0x0c223821; // the worker's fixed clock
const cells = 80 * 25;
const bannerAttribute = 0x03;
const keyA = 0x1e61;

// The demo's generator on its own: three draws (column, row, foreground) a
// pass, each the high half of the state times the range (exact in a double).
function passesOnScreen(screen, limit) {
  const model = new Uint8Array(cells).fill(bannerAttribute);
  let mismatched = 0;
  for (let i = 0; i < cells; ++i) mismatched += screen[2 * i + 1] !== bannerAttribute ? 1 : 0;
  let state = seed;
  let found = mismatched === 0 ? 0 : -1;
  for (let pass = 1; pass <= limit; ++pass) {
    state = (Math.imul(state, 134775813) + 1) >>> 0;
    const column = Math.floor((state * 80) / 4294967296);
    state = (Math.imul(state, 134775813) + 1) >>> 0;
    const row = Math.floor((state * 25) / 4294967296);
    state = (Math.imul(state, 134775813) + 1) >>> 0;
    const foreground = Math.floor((state * 15) / 4294967296) + 1;
    const cell = row * 80 + column;
    const wanted = screen[2 * cell + 1];
    if (model[cell] !== wanted) --mismatched;
    model[cell] = foreground;
    if (foreground !== wanted) ++mismatched;
    if (mismatched === 0) found = pass;
    else if (found >= 0) return found;
  }
  if (found >= 0) return found;
  throw new Error('no number of passes gives the demo\'s screen');
}

// Runs `program` in a fresh worker over a fresh memory; `keyAfter`
// milliseconds after it starts (if given) the page types a key. Gives the
// worker's start and end times, the key's time and the screen it left.
function runProgram(host, bytes, keyAfter) {
  return new Promise((resolve, reject) => {
    const memory = new WebAssembly.Memory({ initial: 32, maximum: 32, shared: true });
    const worker = host.newWorker();
    let keyAt = 0, base = 0, timer;
    worker.onMessage((message) => {
      if (message.type === 'ready') {
        base = message.base;
        if (keyAfter !== undefined) {
          const keyboard = host.keyboard(memory, message.base, message.link);
          timer = setTimeout(() => {
            keyAt = performance.timeOrigin + performance.now();
            keyboard.type(keyA);
          }, keyAfter);
        }
      } else if (message.type === 'end') {
        clearTimeout(timer);
        const screen = new Uint8Array(memory.buffer, base + 0xb8000, 2 * cells).slice();
        worker.terminate();
        resolve({ start: message.start, end: message.end, keyAt, screen, code: message.code });
      } else {
        worker.terminate();
        reject(new Error(`the program crashed: ${message.message}`));
      }
    });
    worker.post({ memory, bytes });
  });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// `rounds` interleaved rounds; gives each round's passes a second (bare, demo),
// their ratio and the time from the key to the demo's end.
export async function loopRounds(host, { rounds = 5, shortMs = 300, longMs = 1300 } = {}) {
  const bareShort = await host.programBytes('webbares');
  const bare = await host.programBytes('webbare');
  const demo = await host.programBytes('demo');
  const results = [];
  for (let round = 0; round < rounds; ++round) {
    const short = await runProgram(host, bareShort);
    const long = await runProgram(host, bare);
    const bareRate = (barePasses[1] - barePasses[0]) /
                     ((long.end - long.start - (short.end - short.start)) / 1000);
    const limit = Math.ceil((bareRate * (longMs + 1000)) / 1000);
    const runs = [];
    for (const keyAfter of [shortMs, longMs]) {
      const run = await runProgram(host, demo, keyAfter);
      if (run.code !== 0) throw new Error(`the demo ended with ${run.code}`);
      runs.push({ ...run, passes: passesOnScreen(run.screen, limit) });
    }
    const [s, l] = runs;
    const seconds = (l.keyAt - l.start - (s.keyAt - s.start)) / 1000;
    const demoRate = (l.passes - s.passes) / seconds;
    results.push({ bareRate, demoRate, ratio: demoRate / bareRate, keyToEnd: l.end - l.keyAt });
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
