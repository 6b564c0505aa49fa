// The demo's recolouring loop on the web against a bare loop, built the same
// way (the web build's programs demo.wasm and webbare.wasm): in V8 (node,
// each program in a worker over a shared WebAssembly.Memory) and in
// Chromium (a page of the same rounds, headless), the rounds of
// bench/web/loop_rounds.mjs, which run the two side by side on one
// processor: the benchmark runs itself again pinned to one (BENCH_CPU, or
// the last this process may use), and Chromium inherits it.
//   node bench/web_loop_bench.mjs --site build/web/site [--rounds N] [--chromium PATH]
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Worker } from 'node:worker_threads';
import { launchChromium } from '../tests/web/chromium.mjs';
import { loopRounds, summary } from './web/loop_rounds.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The processors this process may use, from /proc (e.g. "0-3,8").
function allowedProcessors() {
  const list = /^Cpus_allowed_list:\s*(\S+)$/m.exec(readFileSync('/proc/self/status', 'utf8'))?.[1];
  const processors = [];
  for (const range of (list ?? '').split(',')) {
    const [from, to = from] = range.split('-').map(Number);
    for (let cpu = from; cpu <= to; ++cpu) processors.push(cpu);
  }
  return processors;
}

const processors = allowedProcessors();
if (processors.length !== 1) {
  const wanted = process.env.BENCH_CPU ?? String(processors.at(-1) ?? 0);
  if (!/^[0-9]{1,4}$/.test(wanted)) throw new Error('BENCH_CPU: a processor number');
  const pinned = spawnSync('taskset', ['-c', wanted, process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
  });
  if (pinned.error) throw pinned.error;
  process.exit(pinned.status ?? 1);
}
/** @param {string} name @param {string} fallback */
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const site = resolve(option('--site', join(here, '../build/web/site')));
const rounds = Number(option('--rounds', '11'));
const chromium = option('--chromium', '/usr/bin/chromium');
if (!(rounds >= 1 && rounds <= 50)) throw new Error('--rounds: 1 to 50');

/** @param {string} engine @param {ReturnType<typeof summary>} s */
function print(engine, s) {
  console.log(
    `${engine.padEnd(10)} ${s.bare.toFixed(0).padStart(9)} ${s.demo.toFixed(0).padStart(9)}` +
      ` ${s.ratio.toFixed(3).padStart(12)} ${s.ratioSpread.padStart(12)}` +
      `   (bare ${s.bareSpread}, demo ${s.demoSpread})`,
  );
}

async function inNode() {
  const { pcKeyboard } = await import(pathToFileURL(join(site, 'keyboard.js')).href);
  /** @type {import('./web/loop_rounds.mjs').Host} */
  const host = {
    newWorker() {
      const worker = new Worker(join(here, 'web/loop_worker.mjs'));
      return {
        post: (message) => worker.postMessage(message),
        onMessage: (receive) => worker.on('message', receive),
        terminate: () => worker.terminate(),
      };
    },
    programBytes: async (name) => new Uint8Array(readFileSync(join(site, 'programs', `${name}.wasm`))),
    keyboard: pcKeyboard,
  };
  return summary(await loopRounds(host, { rounds }));
}

// The site, and the benchmark's page under /bench/, cross-origin isolated.
function serve() {
  /** @type {Record<string, string>} */
  const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.mjs': 'text/javascript',
    '.wasm': 'application/wasm',
  };
  const server = createServer(async (request, response) => {
    const headers = {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cache-Control': 'no-cache',
    };
    try {
      const path = normalize(decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname));
      const [root, rest] = path.startsWith('/bench/') ? [join(here, 'web'), path.slice(7)] : [site, path];
      const file = join(root, rest);
      if (!file.startsWith(root + '/')) throw new Error('outside');
      const body = await readFile(file);
      response.writeHead(200, { ...headers, 'Content-Type': types[extname(file)] || 'text/plain' }).end(body);
    } catch {
      response.writeHead(404, headers).end();
    }
  });
  /** @type {Promise<import('node:http').Server>} */
  const listening = new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
  return listening;
}

async function inChromium() {
  const server = await serve();
  // The page answers once all its rounds are done: a few seconds each.
  const { browser, close } = await launchChromium({
    executablePath: chromium,
    protocolTimeout: rounds * 30000 + 60000,
  });
  try {
    const page = await browser.newPage();
    const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
    await page.goto(`http://127.0.0.1:${port}/bench/loop_page.html?rounds=${rounds}`);
    /** @type {{ error?: string, results: import('./web/loop_rounds.mjs').RoundResult[] }} */
    const result = await page.evaluate(() => /** @type {any} */ (window).benchResult);
    if (result.error) throw new Error(result.error);
    return summary(result.results);
  } finally {
    await close();
    server.close();
  }
}

console.log(
  `Recolouring loop on the web, million passes in a second of processor ${processors[0]}: ` +
    `medians of ${rounds} rounds, the two side by side`,
);
console.log(
  `${''.padEnd(10)} ${'bare loop'.padStart(9)} ${'demo'.padStart(9)} ` +
    `${'demo / bare'.padStart(12)} ${'spread'.padStart(12)}`,
);
const v8 = await inNode();
print('V8 (node)', v8);
const browser = await inChromium();
print('Chromium', browser);
console.log(`figure: web demo loop / bare loop, V8 (node): ${v8.ratio.toFixed(3)} (${v8.ratioSpread})`);
console.log(
  `figure: web demo loop / bare loop, Chromium: ${browser.ratio.toFixed(3)} ` + `(${browser.ratioSpread})`,
);
// The poll sees the key at the next pass; the rest is the demo's ending.
for (const [engine, s] of /** @type {const} */ ([
  ['V8 (node)', v8],
  ['Chromium', browser],
]))
  console.log(
    `figure: web key typed to the demo's end, ${engine}: ${s.keyToEnd.toFixed(1)} ms ` +
      `(${s.keyToEndSpread})`,
  );
