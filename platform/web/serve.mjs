// @ts-check
// Serves the web pages on localhost with the headers a shared memory needs
// (cross-origin isolation), compressed where the browser accepts it, and
// prints the address.
//   node platform/web/serve.mjs SITE_DIR [PORT [HEADER_TIMEOUT_MS]]
//   PORT: 8437 by default, 0 for any free port; HEADER_TIMEOUT_MS: how long
//   a client may take to send a request's headers, 10000 by default.
//
// Only files inside SITE_DIR are served, whatever the request: a path is
// split into segments before decoding, a segment that decodes to "..", ".",
// a slash, a backslash or a NUL is refused, hidden files are not found, and
// the file's real path (symbolic links resolved) must lie inside the
// folder. A target in absolute form is served when it names this server
// (http://127.0.0.1 or http://localhost, at its port or none). Every
// request gets a status, in the order the requests came, and no request
// can end the server: malformed ones 400, other methods 405 (CONNECT
// too), headers not sent in time 408.
//
// Each answer is revalidated (Cache-Control: no-cache) and carries an ETag
// and a Last-Modified date; If-None-Match and If-Modified-Since get a 304.
// Each encoding of a file is a representation of its own with its own
// ETag, so a cached gzip copy is never taken for the brotli one.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { realpath, stat, readFile } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const usage = 'usage: node platform/web/serve.mjs SITE_DIR [PORT [HEADER_TIMEOUT_MS]]';
/**
 * A whole-number argument within bounds, or the default when it is left out;
 * anything else ends the server with the usage.
 * @param {string | undefined} text @param {number} fallback @param {number} least @param {number} most
 * @param {string} what
 */
function wholeArgument(text, fallback, least, most, what) {
  if (text === undefined) return fallback;
  if (!/^[0-9]{1,9}$/.test(text) || Number(text) < least || Number(text) > most) {
    console.error(`serve.mjs: ${what} "${text.slice(0, 16)}" is not a whole number from ${least} to ${most}`);
    console.error(usage);
    process.exit(2);
  }
  return Number(text);
}

const siteArgument = resolve(process.argv[2] || 'build/web/site');
const site = await realpath(siteArgument).catch(() => {
  console.error(`serve.mjs: there is no folder ${siteArgument}`);
  console.error(usage);
  process.exit(2);
});
const largestPort = 65535;
const port = wholeArgument(process.argv[3], 8437, 0, largestPort, 'the port');
const headerTimeout = wholeArgument(process.argv[4], 10000, 100, 600000, 'the header timeout');
const requestTimeout = 3 * headerTimeout; // the whole request, body included
// How often Node looks for clients past their time: the 408 goes out at most this late.
const timeoutCheck = Math.min(1000, Math.max(50, headerTimeout / 10));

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
const smallestCompressed = 257; // bytes: below, compression saves less than its headers cost
const longestUrl = 4096;
const statusTexts = /** @type {Record<number, string>} */ ({
  400: 'Bad Request',
  405: 'Method Not Allowed',
  408: 'Request Timeout',
  431: 'Request Header Fields Too Large',
});

// The headers of every answer: cross-origin isolation, and no sniffing.
const isolation = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'X-Content-Type-Options': 'nosniff',
};

/**
 * A file's bytes, read once while it stays the same, with its validators
 * and its compressed forms once asked for.
 * @typedef {{ mtimeMs: number, size: number, body: Buffer, tag: string, modified: string,
 *   br?: Buffer, gzip?: Buffer }} Cached
 */
/** @type {Map<string, Cached>} */
const cache = new Map();

/**
 * The path part of a request target: origin form as it is, absolute form
 * when it names this server; otherwise a status to answer.
 * @param {string} target the request target as sent
 * @returns {{ path: string } | { status: number }}
 */
function pathOf(target) {
  if (target.startsWith('/')) return { path: target };
  const absolute = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/?#]*)([^#]*)/s.exec(target);
  if (!absolute) return { status: 400 };
  const [, scheme, authority, rest] = absolute;
  const own = /^(127\.0\.0\.1|localhost)(?::([0-9]{1,5}))?$/i.exec(authority);
  const address = server.address();
  const listening = address && typeof address === 'object' ? address.port : port;
  if (scheme.toLowerCase() !== 'http' || !own || (own[2] !== undefined && Number(own[2]) !== listening))
    return { status: 421 }; // another server's
  return { path: rest.startsWith('/') ? rest : `/${rest}` };
}

/**
 * The file a request path names inside the site, or a status to answer.
 * @param {string} target the request target as sent
 * @returns {Promise<{ file: string } | { status: number }>}
 */
async function fileOf(target) {
  if (target.length > longestUrl) return { status: 414 };
  const found = pathOf(target);
  if ('status' in found) return found;
  const path = found.path.replace(/[?#].*$/s, '');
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
 * @param {string} file
 * @returns {Promise<Cached | null>}
 */
async function contents(file) {
  const info = await stat(file);
  if (!info.isFile()) return null;
  const known = cache.get(file);
  if (known && known.mtimeMs === info.mtimeMs && known.size === info.size) return known;
  const body = await readFile(file);
  const entry = {
    mtimeMs: info.mtimeMs,
    size: info.size,
    body,
    tag: createHash('sha256').update(body).digest('base64url').slice(0, 22),
    modified: new Date(info.mtimeMs).toUTCString(),
  };
  cache.set(file, entry);
  return entry;
}

// An HTTP date as Last-Modified gives it (the preferred form only).
const httpDate =
  /^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT$/;

/**
 * Whether the browser's copy is still the one it would get: If-None-Match
 * (weak comparison, or *) when sent, else If-Modified-Since.
 * @param {import('node:http').IncomingHttpHeaders} headers @param {string} etag @param {Cached} entry
 */
function stillFresh(headers, etag, entry) {
  const match = headers['if-none-match'];
  if (match !== undefined)
    return match.split(',').some((tag) => ['*', etag].includes(tag.trim().replace(/^W\//, '')));
  const since = headers['if-modified-since'];
  if (since === undefined || !httpDate.test(since)) return false;
  const date = Date.parse(since);
  return date <= Date.now() && Math.floor(entry.mtimeMs / 1000) * 1000 <= date;
}

/**
 * @param {import('node:http').IncomingMessage} request
 * @param {import('node:http').ServerResponse} response
 */
async function answer(request, response) {
  /** @type {Record<string, string>} */
  const headers = { ...isolation, 'Cache-Control': 'no-cache' };
  /** @param {number} status */
  const fail = (status) => {
    const body = `${status}\n`;
    headers['Content-Type'] = 'text/plain; charset=utf-8';
    headers['Content-Length'] = String(body.length);
    response.writeHead(status, headers).end(body);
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
  let body = entry.body;
  let variant = '';
  if (compressible.has(extension) && body.length >= smallestCompressed) {
    headers.Vary = 'Accept-Encoding';
    const encodings = accepted(request.headers['accept-encoding']);
    if (encodings.has('br')) {
      entry.br ??= brotliCompressSync(entry.body, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: body.length },
      });
      body = entry.br;
      variant = 'br';
    } else if (encodings.has('gzip')) {
      entry.gzip ??= gzipSync(entry.body, { level: 9 });
      body = entry.gzip;
      variant = 'gzip';
    }
  }
  const etag = variant ? `"${entry.tag}-${variant}"` : `"${entry.tag}"`;
  headers.ETag = etag;
  headers['Last-Modified'] = entry.modified;
  if (stillFresh(request.headers, etag, entry)) {
    response.writeHead(304, headers).end();
    return;
  }
  headers['Content-Type'] = types[extension] || 'application/octet-stream';
  if (variant) headers['Content-Encoding'] = variant;
  headers['Content-Length'] = String(body.length);
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
}

// Each connection's answers still being made, so that a malformed request
// after them is answered after them, in order.
/** @type {WeakMap<import('node:stream').Duplex, Promise<unknown>>} */
const answering = new WeakMap();

/**
 * An answer written straight to a connection the parser has given up on,
 * which is then closed.
 * @param {import('node:stream').Duplex} socket @param {number} status @param {Record<string, string>} [more]
 */
function answerAndClose(socket, status, more = {}) {
  const body = `${status}\n`;
  const lines = Object.entries({
    ...isolation,
    ...more,
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': String(body.length),
    Connection: 'close',
  }).map(([name, value]) => `${name}: ${value}\r\n`);
  const text = `HTTP/1.1 ${status} ${statusTexts[status]}\r\n${lines.join('')}\r\n${body}`;
  if (socket.writable) socket.end(text);
  else socket.destroy();
}

const server = createServer(
  { headersTimeout: headerTimeout, requestTimeout, connectionsCheckingInterval: timeoutCheck },
  (request, response) => {
    const done = new Promise((resolve) => response.on('close', resolve));
    answering.set(request.socket, Promise.all([answering.get(request.socket), done]));
    answer(request, response).catch(() => {
      if (!response.headersSent) response.writeHead(500).end();
      else response.destroy();
    });
  },
);
// A request the parser cannot read, or whose headers are late, gets its
// status once the answers before it are out; the server goes on.
server.on('clientError', (error, socket) => {
  const code = /** @type {{ code?: string }} */ (error).code;
  const status = code === 'HPE_HEADER_OVERFLOW' ? 431 : code === 'ERR_HTTP_REQUEST_TIMEOUT' ? 408 : 400;
  Promise.resolve(answering.get(socket)).then(() => answerAndClose(socket, status));
});
// CONNECT (a proxy's tunnel) is no method of this server's.
server.on('connect', (request, socket) =>
  Promise.resolve(answering.get(socket)).then(() => answerAndClose(socket, 405, { Allow: 'GET, HEAD' })),
);

server.listen(port, '127.0.0.1', () => {
  const address = server.address();
  console.log(`http://127.0.0.1:${address && typeof address === 'object' ? address.port : port}/`);
});
