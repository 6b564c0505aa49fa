// @ts-check
// The worker half of the web machine: it runs one program's WebAssembly
// over the page's shared memory. What the C++ half imports is here: the
// time of day, the end of the process, and code locations read from the
// engine's stack, and the page's clock in milliseconds. A divide trap unwinds the program's code; the worker then
// enters the program's divide-error vector through web_divide_trap, with the
// location of the faulting instruction, as the processor raises INT 0.
// When the page gives a drive, the program's drive calls go to the drive's
// worker (drive.js) through the call record, which the page hands it. It
// imports no module: the keys typed ahead and the drive go in through the
// program's exports, so starting it loads nothing the page has loaded.

const ended = Symbol('ended');

// Where the code section's contents start in the module: engines give
// stack positions as module offsets, the toolchain's DWARF tools take
// offsets into the code section.
/** @param {Uint8Array} bytes */
function codeSectionStart(bytes) {
  let at = 8;
  const leb = () => {
    let value = 0,
      shift = 0,
      byte;
    do {
      byte = bytes[at++];
      value |= (byte & 0x7f) << shift;
      shift += 7;
    } while (byte & 0x80);
    return value >>> 0;
  };
  while (at < bytes.length) {
    const id = bytes[at++];
    const size = leb();
    if (id === 10) return at;
    at += size;
  }
  return 0;
}

// The code-section offsets of the WebAssembly frames on the stack, innermost first.
/** @param {unknown} stack @param {number} codeStart */
function wasmFrames(stack, codeStart) {
  const frames = [];
  for (const match of String(stack).matchAll(/wasm-function\[\d+\]:0x([0-9a-f]+)/g))
    frames.push(parseInt(match[1], 16) - codeStart);
  return frames;
}

/** @param {unknown} error @returns {error is WebAssembly.RuntimeError} */
const isDivideTrap = (error) =>
  error instanceof WebAssembly.RuntimeError &&
  /divide|remainder|integer overflow/i.test(error.message) &&
  !/float/i.test(error.message);

/**
 * The exports of a program: the web machine's entry points.
 * @typedef {object} Machine
 * @property {() => void} web_reset
 * @property {() => void} web_main
 * @property {(location: number) => void} web_divide_trap
 * @property {() => number} web_memory_base
 * @property {() => number} web_link_record
 * @property {() => number} web_argument_buffer
 * @property {(length: number) => void} web_add_argument
 * @property {(key: number) => void} web_type_ahead
 * @property {() => number} web_drive_record
 * @property {() => void} web_give_drive
 */

// The program's arguments: each one's UTF-8, cut to what the C++ half takes.
/** @param {Machine} machine @param {WebAssembly.Memory} memory @param {unknown} args */
function handArguments(machine, memory, args) {
  const encoder = new TextEncoder();
  for (const argument of Array.isArray(args) ? args.slice(0, 255) : []) {
    const utf8 = encoder.encode(String(argument)).subarray(0, 1024);
    new Uint8Array(memory.buffer, machine.web_argument_buffer(), utf8.length).set(utf8);
    machine.web_add_argument(utf8.length);
  }
}

onmessage = async ({ data: { memory, program, typeAhead, args, drive } }) => {
  try {
    const answer = await fetch(program);
    if (!answer.ok) {
      postMessage({ type: 'missing', status: answer.status });
      return;
    }
    const bytes = new Uint8Array(await answer.arrayBuffer());
    if (bytes.length < 8 || bytes[0] !== 0 || bytes[1] !== 0x61 || bytes[2] !== 0x73 || bytes[3] !== 0x6d)
      throw new Error(`${program} is not a WebAssembly program`);
    const codeStart = codeSectionStart(bytes);
    /** @type {{ stackTraceLimit?: number }} */ (Error).stackTraceLimit = 50;
    const imports = {
      env: { memory },
      machine: {
        clock() {
          const now = new Date();
          return (
            ((now.getHours() << 24) |
              (now.getMinutes() << 16) |
              (now.getSeconds() << 8) |
              Math.floor(now.getMilliseconds() / 10)) >>>
            0
          );
        },
        milliseconds: () => Math.floor(performance.now()) >>> 0,
        /** @param {number} code */
        end(code) {
          postMessage({ type: 'end', code });
          throw ended;
        },
        // Called straight from the run time's I/O check: the frame after its
        // own is the call that reached the check.
        caller_location() {
          const frames = wasmFrames(new Error().stack, codeStart);
          return frames.length > 1 ? frames[1] : 0;
        },
      },
    };
    const { instance } = await WebAssembly.instantiate(bytes, imports);
    const machine = /** @type {Machine} */ (/** @type {unknown} */ (instance.exports));
    machine.web_reset();
    handArguments(machine, memory, args);
    for (const key of typeAhead) machine.web_type_ahead(key);
    if (drive === true) machine.web_give_drive();
    const base = machine.web_memory_base();
    const linkAddress = machine.web_link_record();
    const driveRecord = machine.web_drive_record();
    postMessage({ type: 'ready', base, linkAddress, driveRecord });
    let enter = () => machine.web_main();
    for (;;) {
      try {
        enter();
        return;
      } catch (error) {
        if (error === ended) return;
        if (!isDivideTrap(error)) throw error;
        const location = wasmFrames(error.stack, codeStart)[0] ?? 0;
        postMessage({ type: 'trap', message: error.message, location });
        enter = () => machine.web_divide_trap(location);
      }
    }
  } catch (error) {
    postMessage({ type: 'crash', message: error instanceof Error ? error.message : String(error) });
  }
};
