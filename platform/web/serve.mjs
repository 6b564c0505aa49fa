// @ts-check
// Serves the web pages on localhost with the headers a shared memory needs
// (cross-origin isolation), compressed where the browser accepts it, and
// prints the address.
//   node platform/web/serve.mjs SITE_DIR [PORT]     (PORT 0: any free port)
//
// Only files inside SITE_DIR are served, whatever the request: a path is
// split into segments before decoding, a segment that decodes to "..", ".",
// a slash, a backslash or a NUL is refused, hidden files are not found, and
// the file's real path (symbolic links resolved) must lie inside the
// folder. Every request gets a status, malformed ones 400, and no request
// can end the server.
import { createServer } from 'node:http';
import { realpath, stat, readFile } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const site = await realpath(resolve(process.argv[2] || 'build/web/site'));
const port = Number(process.argv[3] ?? 8437);

/** @type {Record<string, string>} */
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.bin': 'application/octet-stream',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};
const compressible = new Set(['.html', '.js', '.mjs', '.css', '.svg', '.wasm', '.bin', '.txt']);
const longestUrl = 4096;

/** @typedef {{ mtimeMs: number, size: number, body: Buffer, br?: Buffer, gzip?: Buffer }} Cached */
/** @type {Map<string, Cached>} */
const cache = new Map();

/**
 * The file a request path names inside the site, or a status to answer.
 * @param {string} target the request target as sent
 * @returns {Promise<{ file: string } | { status: number }>}
 */
async function fileOf(target) {
  if (target.length > longestUrl) return { status: 414 };
  if (!target.startsWith('/')) return { status: 400 };
  const path = target.replace(/[?#].*$/s, '');
  /** @type {string[]} */
  const segments = [];
  for (const raw of path.split('/').slice(1)) {
    let segment;
    try {
      segment = decodeURIComponent(raw);
    } catch {
      return { status: 400 };
    }
    if (segment === '.' || segment === '..' || /[/\\\0]/.test(segment)) return { status: 400 };
    if (segment.startsWith('.')) return { status: 404 };
    segments.push(segment);
  }
  if (segments.length === 0 || segments[segments.length - 1] === '') {
    if (segments.length > 0) segments.pop();
    segments.push('index.html');
  }
  if (segments.some((segment) => segment === '')) return { status: 404 };
  if (segments.length === 1 && segments[0] === 'favicon.ico') segments[0] = 'favicon.svg';
  // Each step's real path stays inside: a link out and back in is refused too.
  let file = site;
  for (const segment of segments) {
    try {
      file = await realpath(join(file, segment));
    } catch {
      return { status: 404 };
    }
    if (!file.startsWith(site + sep)) return { status: 404 };
  }
  return { file };
}

/**
 * The encodings a request accepts, by its Accept-Encoding header.
 * @param {string | undefined} header
 */
function accepted(header) {
  const names = new Set();
  for (const part of (header || '').split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (!q || Number(q.slice(2)) > 0) names.add(name);
  }
  return names;
}

/**
 * The file's bytes, read once while it stays the same.
 * @param {string} file
 * @returns {Promise<Cached | null>}
 */
async function contents(file) {
  const info = await stat(file);
  if (!info.isFile()) return null;
  const known = cache.get(file);
  if (known && known.mtimeMs === info.mtimeMs && known.size === info.size) return known;
  const entry = { mtimeMs: info.mtimeMs, size: info.size, body: await readFile(file) };
  cache.set(file, entry);
  return entry;
}

/**
 * @param {import('node:http').IncomingMessage} request
 * @param {import('node:http').ServerResponse} response
 */
async function answer(request, response) {
  /** @type {Record<string, string>} */
  const headers = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
    'X-Content-Type-Options': 'nosniff',
    'Cache-Control': 'no-cache',
  };
  /** @param {number} status */
  const fail = (status) => {
    headers['Content-Type'] = 'text/plain; charset=utf-8';
    response.writeHead(status, headers).end(`${status}\n`);
  };
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    headers.Allow = 'GET, HEAD';
    fail(405);
    return;
  }
  const found = await fileOf(request.url || '');
  if ('status' in found) {
    fail(found.status);
    return;
  }
  let entry;
  try {
    entry = await contents(found.file);
  } catch {
    entry = null;
  }
  if (!entry) {
    fail(404);
    return;
  }
  const extension = extname(found.file);
  headers['Content-Type'] = types[extension] || 'application/octet-stream';
  let body = entry.body;
  if (compressible.has(extension) && body.length > 256) {
    headers.Vary = 'Accept-Encoding';
    const encodings = accepted(request.headers['accept-encoding']);
    if (encodings.has('br')) {
      entry.br ??= brotliCompressSync(entry.body, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: body.length },
      });
      body = entry.br;
      headers['Content-Encoding'] = 'br';
    } else if (encodings.has('gzip')) {
      entry.gzip ??= gzipSync(entry.body, { level: 9 });
      body = entry.gzip;
      headers['Content-Encoding'] = 'gzip';
    }
  }
  headers['Content-Length'] = String(body.length);
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
}

const server = createServer((request, response) => {
  answer(request, response).catch(() => {
    if (!response.headersSent) response.writeHead(500).end();
    else response.destroy();
  });
});
// A request the parser cannot read gets its 400 here; the server goes on.
server.on('clientError', (error, socket) => {
  const tooLarge = /** @type {{ code?: string }} */ (error).code === 'HPE_HEADER_OVERFLOW';
  const status = tooLarge ? '431 Request Header Fields Too Large' : '400 Bad Request';
  if (socket.writable) socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  else socket.destroy();
});

// A client that never finishes its request is dropped.
server.headersTimeout = 10000;
server.requestTimeout = 30000;

server.listen(port, '127.0.0.1', () => {
  const address = server.address();
  console.log(`http://127.0.0.1:${address && typeof address === 'object' ? address.port : port}/`);
});
