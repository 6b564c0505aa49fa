// @ts-check
// The pages' server fed well-formed, malformed, pipelined, slow and hostile
// requests, sent byte for byte over a socket so that no client tidies the
// path first. It serves a small site of its own: a page, a script, a hidden
// file, and symbolic links to a file and a folder outside it.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';

const here = dirname(fileURLToPath(import.meta.url));
const root = mkdtempSync(join(tmpdir(), 'textscreen-serve-'));
const site = join(root, 'site');
const script = 'export const answer = 42;\n'.repeat(40);
mkdirSync(join(site, 'programs'), { recursive: true });
writeFileSync(join(site, 'index.html'), '<!doctype html><title>index</title>');
writeFileSync(join(site, 'programs', 'index.html'), 'programs index');
writeFileSync(join(site, 'page.js'), script);
writeFileSync(join(site, 'favicon.svg'), '<svg xmlns="http://www.w3.org/2000/svg"/>');
writeFileSync(join(site, '.hidden'), 'hidden');
writeFileSync(join(root, 'secret.txt'), 'secret');
symlinkSync(join(root, 'secret.txt'), join(site, 'linked.txt'));
symlinkSync(root, join(site, 'outside'));

/**
 * Starts the server on a free port (with more arguments after the port)
 * and resolves with it and its port.
 * @param {string[]} [more]
 */
async function startServer(more = []) {
  const child = spawn(process.execPath, [join(here, '../../platform/web/serve.mjs'), site, '0', ...more], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const stdout = child.stdout;
  assert.ok(stdout);
  const line = await new Promise((resolve) => stdout.once('data', resolve));
  return { child, port: Number(/:(\d+)\//.exec(String(line))?.[1]) };
}

/** @type {import('node:child_process').ChildProcess} */
let server;
let port = 0;
before(async () => {
  ({ child: server, port } = await startServer());
});
after(() => {
  server.kill();
  rmSync(root, { recursive: true, force: true });
});

/** @typedef {{ status: number, headers: Record<string, string>, body: Buffer }} Answer */

/**
 * Sends `request` as it is and resolves with every answer that came, in
 * order, once the server has closed the connection; `trickle` sends it a
 * byte at a time, one every `trickle` milliseconds.
 * @param {string | Buffer} request @param {{ to?: number, trickle?: number }} [how]
 * @returns {Promise<Answer[]>}
 */
function sendAll(request, { to = port, trickle = 0 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = connect(to, '127.0.0.1');
    /** @type {Buffer[]} */
    const chunks = [];
    let timer = /** @type {ReturnType<typeof setInterval> | undefined} */ (undefined);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('end', () => {
      clearInterval(timer);
      resolve(parseAll(Buffer.concat(chunks)));
    });
    socket.on('error', reject);
    const bytes = Buffer.from(request);
    if (!trickle) socket.write(bytes);
    else {
      let at = 0;
      timer = setInterval(() => {
        if (at < bytes.length && socket.writable) socket.write(bytes.subarray(at, ++at));
      }, trickle);
    }
  });
}

/**
 * The one answer to `request` (see sendAll).
 * @param {string | Buffer} request
 */
const send = async (request) =>
  (await sendAll(request))[0] ?? { status: 0, headers: {}, body: Buffer.alloc(0) };

/**
 * The answers in a connection's bytes, each body as long as its
 * Content-Length says (none for a 304).
 * @param {Buffer} bytes
 * @returns {Answer[]}
 */
function parseAll(bytes) {
  const answers = [];
  while (bytes.length > 0) {
    const split = bytes.indexOf('\r\n\r\n');
    if (split < 0) break;
    const [statusLine, ...lines] = bytes.subarray(0, split).toString('latin1').split('\r\n');
    /** @type {Record<string, string>} */
    const headers = {};
    for (const line of lines) {
      const colon = line.indexOf(':');
      headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
    }
    const status = Number(statusLine.split(' ')[1]);
    const length = status === 304 ? 0 : Number(headers['content-length'] ?? bytes.length);
    answers.push({ status, headers, body: bytes.subarray(split + 4, split + 4 + length) });
    bytes = bytes.subarray(split + 4 + length);
  }
  return answers;
}

/** @param {string} target @param {string} [extra] */
const get = (target, extra = '') =>
  send(`GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n${extra}\r\n`);

test('paths inside the site are served; everything else gets a status and the server goes on', async () => {
  // target: the status, and for a 200 the body
  const cases = [
    ['/', 200, '<!doctype html><title>index</title>'],
    ['/index.html?program=demo#top', 200, '<!doctype html><title>index</title>'],
    ['/programs/', 200, 'programs index'],
    ['/%70age.js', 200, script],
    ['/favicon.ico', 200, '<svg xmlns="http://www.w3.org/2000/svg"/>'],
    ['/nosuch.html', 404],
    ['/programs', 404], // a folder, not a file
    ['/.hidden', 404],
    ['/%2Ehidden', 404],
    ['/programs//index.html', 404],
    ['/%E0%A4%A', 400], // not UTF-8 once decoded
    ['/%', 400],
    ['/%zz', 400],
    ['/..', 400],
    ['/../secret.txt', 400],
    ['/programs/../../secret.txt', 400],
    ['/%2e%2e/secret.txt', 400],
    ['/%2E%2E%2Fsecret.txt', 400],
    ['/..%2fsecret.txt', 400],
    ['/..%5csecret.txt', 400],
    ['/.%2e/secret.txt', 400],
    ['/index.html%00.png', 400],
    ['/./index.html', 400],
    ['/linked.txt', 404], // a link out of the folder
    ['/outside/secret.txt', 404],
    ['/outside/site/index.html', 404], // back in, but by a way out
    ['*', 400],
    ['index.html', 400],
    ['/' + 'a'.repeat(5000), 414],
    // The absolute form, for this server and for others.
    ['http://127.0.0.1/index.html', 200, '<!doctype html><title>index</title>'],
    [`http://localhost:${port}/programs/`, 200, 'programs index'],
    ['HTTP://LOCALHOST/%70age.js?x=1', 200, script],
    [`http://127.0.0.1:${port}`, 200, '<!doctype html><title>index</title>'],
    ['http://127.0.0.1/../secret.txt', 400],
    ['http://127.0.0.1/linked.txt', 404],
    ['http://x/index.html', 421],
    [`http://127.0.0.1:${port + 1}/index.html`, 421],
    ['https://127.0.0.1/index.html', 421],
    ['http://user@127.0.0.1/index.html', 421],
    ['http:/index.html', 400],
  ];
  for (const [target, status, body] of cases) {
    const answer = await get(String(target));
    assert.equal(answer.status, status, String(target));
    if (body !== undefined) assert.equal(answer.body.toString(), body, String(target));
    else assert.ok(!answer.body.toString().includes('secret'), String(target));
  }
});

test('requests the parser cannot read, and methods other than GET and HEAD, are refused', async () => {
  const cases = [
    ['GARBAGE\r\n\r\n', 400],
    ['GET / HTTP/1.1\r\nHost: x\r\nBroken header\r\n\r\n', 400],
    ['GET /\x01 HTTP/1.1\r\nHost: x\r\n\r\n', 400],
    ['GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n', 400],
    [`GET / HTTP/1.1\r\nHost: x\r\nX: ${'a'.repeat(20000)}\r\n\r\n`, 431],
    ['POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n', 405],
    ['DELETE /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', 405],
    ['CONNECT 127.0.0.1:443 HTTP/1.1\r\nHost: 127.0.0.1:443\r\n\r\n', 405],
  ];
  for (const [request, status] of cases) {
    const answer = await send(String(request));
    assert.equal(answer.status, status, JSON.stringify(String(request).slice(0, 40)));
    if (status === 405) assert.equal(answer.headers.allow, 'GET, HEAD', String(request));
  }
  // Half a request left hanging holds up no one else.
  const hanging = connect(port, '127.0.0.1');
  await new Promise((resolve) => hanging.write('GET /ind', resolve));
  assert.equal((await get('/')).status, 200);
  hanging.destroy();
});

test('HEAD gives the headers alone; the isolation headers come with every answer', async () => {
  const head = await send('HEAD /page.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-type'], 'text/javascript; charset=utf-8');
  assert.equal(head.headers['content-length'], String(script.length));
  const refused = [
    await get('/nosuch'),
    await get('/%'),
    await send('GARBAGE\r\n\r\n'),
    await send('CONNECT x:1 HTTP/1.1\r\n\r\n'),
  ];
  for (const answer of [head, ...refused]) {
    assert.equal(answer.headers['cross-origin-opener-policy'], 'same-origin');
    assert.equal(answer.headers['cross-origin-embedder-policy'], 'require-corp');
  }
});

test('a compressible file is sent as brotli or gzip when the browser accepts it', async () => {
  // Accept-Encoding: the encoding sent
  const cases = [
    ['', undefined],
    ['identity', undefined],
    ['gzip', 'gzip'],
    ['gzip, deflate, br', 'br'],
    ['br;q=0, gzip', 'gzip'],
    ['br;q=0, gzip;q=0', undefined],
    ['BR', 'br'],
  ];
  for (const [accept, encoding] of cases) {
    const answer = await get('/page.js', accept ? `Accept-Encoding: ${accept}\r\n` : '');
    assert.equal(answer.headers['content-encoding'], encoding, String(accept));
    assert.equal(answer.headers.vary, 'Accept-Encoding');
    const body =
      encoding === 'br'
        ? brotliDecompressSync(answer.body)
        : encoding === 'gzip'
          ? gunzipSync(answer.body)
          : answer.body;
    assert.equal(body.toString(), script, String(accept));
    if (encoding) assert.ok(answer.body.length < script.length / 4, `${accept}: ${answer.body.length}`);
  }
});

test('pipelined requests are answered each in order, a malformed one last', async () => {
  /** @param {string} target @param {string} [close] the last request's */
  const request = (target, close = '') => `GET ${target} HTTP/1.1\r\nHost: x\r\n${close}\r\n`;
  const last = 'Connection: close\r\n';
  // the requests, and the statuses in order
  /** @type {[string, number[]][]} */
  const cases = [
    [request('/page.js') + request('/nosuch') + request('/', last), [200, 404, 200]],
    [request('/page.js') + request('/') + 'GARBAGE\r\n\r\n', [200, 200, 400]],
    [request('/index.html') + 'GET / HTTP/1.1\r\nBroken header\r\n\r\n' + request('/', last), [200, 400]],
    [request('/') + 'CONNECT x:1 HTTP/1.1\r\n\r\n', [200, 405]],
  ];
  for (const [requests, statuses] of cases) {
    const answers = await sendAll(requests);
    assert.deepEqual(
      answers.map((answer) => answer.status),
      statuses,
      JSON.stringify(requests),
    );
    if (statuses[0] === 200 && requests.startsWith(request('/page.js')))
      assert.equal(answers[0].body.toString(), script);
  }
});

test('a client that sends its headers too slowly, or nothing, gets 408 at the header timeout', async () => {
  const timeout = 1000;
  const { child, port: to } = await startServer([String(timeout)]);
  try {
    for (const [what, request, trickle] of [
      ['nothing', '', 0],
      ['half a request', 'GET /ind', 0],
      ['a byte at a time', 'GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n', 200],
    ]) {
      const started = Date.now();
      const answers = await sendAll(String(request), { to, trickle: Number(trickle) });
      assert.deepEqual(
        answers.map((answer) => answer.status),
        [408],
        String(what),
      );
      assert.ok(Date.now() - started >= timeout, `${what}: answered before the timeout`);
      assert.equal(answers[0].headers.connection, 'close', String(what));
    }
  } finally {
    child.kill();
  }
});

test('a bad port or header timeout, or no such folder, ends the server with its usage', () => {
  for (const more of [['x'], ['65536'], ['0', '5'], ['0', '1e4'], ['-1']]) {
    const run = spawnSync(process.execPath, [join(here, '../../platform/web/serve.mjs'), site, ...more], {
      encoding: 'utf8',
      timeout: 10000,
    });
    assert.equal(run.status, 2, more.join(' '));
    assert.match(run.stderr, /is not a whole number from \d+ to \d+\nusage: /, more.join(' '));
  }
  const missing = spawnSync(
    process.execPath,
    [join(here, '../../platform/web/serve.mjs'), join(root, 'nosuch')],
    {
      encoding: 'utf8',
      timeout: 10000,
    },
  );
  assert.equal(missing.status, 2);
  assert.match(missing.stderr, /there is no folder/);
});

test('answers carry validators: a copy still current gets 304, each encoding its own ETag', async () => {
  /** @param {string} path @param {string} [extra] */
  const fetchOf = (path, extra = '') =>
    send(`GET ${path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n${extra}\r\n`);
  const plain = await fetchOf('/page.js');
  const br = await fetchOf('/page.js', 'Accept-Encoding: br\r\n');
  const gzip = await fetchOf('/page.js', 'Accept-Encoding: gzip\r\n');
  const tags = [plain, br, gzip].map((answer) => answer.headers.etag);
  for (const tag of tags) assert.match(tag, /^"[^"]+"$/);
  assert.equal(new Set(tags).size, 3, `one ETag an encoding: ${tags}`);
  const modified = plain.headers['last-modified'];
  assert.ok(Date.parse(modified) > 0 && modified === br.headers['last-modified'], modified);
  assert.equal(plain.headers['cache-control'], 'no-cache');
  const [plainTag, brTag, gzipTag] = tags;
  const earlier = new Date(Date.parse(modified) - 1000).toUTCString();
  const later = new Date(Date.parse(modified) + 1000).toUTCString();
  // the request's headers, and its status
  /** @type {[string, number][]} */
  const cases = [
    [`If-None-Match: ${plainTag}`, 304],
    [`If-None-Match: W/${plainTag}`, 304], // a weak comparison
    [`If-None-Match: "other", ${plainTag}`, 304],
    ['If-None-Match: *', 304],
    ['If-None-Match: "other"', 200],
    [`If-None-Match: ${brTag}`, 200], // the brotli copy is not the plain one
    [`Accept-Encoding: br\r\nIf-None-Match: ${brTag}`, 304],
    [`Accept-Encoding: gzip\r\nIf-None-Match: ${brTag}`, 200],
    [`Accept-Encoding: gzip\r\nIf-None-Match: ${gzipTag}`, 304],
    [`If-Modified-Since: ${modified}`, 304],
    [`If-Modified-Since: ${later}`, 304],
    [`If-Modified-Since: ${earlier}`, 200],
    [`If-Modified-Since: ${new Date(Date.now() + 86400000).toUTCString()}`, 200], // a date to come
    ['If-Modified-Since: yesterday', 200],
    [`If-None-Match: "other"\r\nIf-Modified-Since: ${modified}`, 200], // the ETag decides
  ];
  for (const [extra, status] of cases) {
    const answer = await fetchOf('/page.js', `${extra}\r\n`);
    assert.equal(answer.status, status, extra);
    if (status !== 304) continue;
    assert.equal(answer.body.length, 0, extra);
    assert.equal(answer.headers['content-length'], undefined, extra);
    assert.equal(answer.headers.vary, 'Accept-Encoding', extra);
    assert.ok(tags.includes(answer.headers.etag), extra);
    assert.equal(answer.headers['cross-origin-embedder-policy'], 'require-corp', extra);
  }
  const head = await send(
    `HEAD /page.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\nIf-None-Match: ${plainTag}\r\n\r\n`,
  );
  assert.equal(head.status, 304);
  // Once the file changes, the old tag is no longer current.
  writeFileSync(join(site, 'page.js'), `${script}// changed\n`);
  try {
    const changed = await fetchOf('/page.js', `If-None-Match: ${plainTag}\r\n`);
    assert.equal(changed.status, 200);
    assert.notEqual(changed.headers.etag, plainTag);
  } finally {
    writeFileSync(join(site, 'page.js'), script);
  }
});
