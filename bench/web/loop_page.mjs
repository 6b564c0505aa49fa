// The web loop benchmark's rounds in the browser: the page of
// web_loop_bench.mjs, which reads window.benchResult.
// @ts-check
// @ts-ignore: the site's keyboard, served at the root (platform/web/keyboard.js)
import { pcKeyboard } from '/keyboard.js';
import { loopRounds } from './loop_rounds.mjs';

/** @type {import('./loop_rounds.mjs').Host} */
const host = {
  newWorker() {
    const worker = new Worker('./loop_worker.mjs', { type: 'module' });
    return {
      post: (message) => worker.postMessage(message),
      onMessage: (receive) => {
        worker.onmessage = ({ data }) => receive(data);
      },
      terminate: () => worker.terminate(),
    };
  },
  programBytes: async (name) => new Uint8Array(await (await fetch(`/programs/${name}.wasm`)).arrayBuffer()),
  keyboard: pcKeyboard,
};

const rounds = Number(new URLSearchParams(location.search).get('rounds')) || 5;
/** @type {any} */ (window).benchResult = loopRounds(host, { rounds }).then(
  (results) => ({ results }),
  (error) => ({ error: String(error) }),
);
