// @ts-check
// The pages' server fed well-formed, malformed and hostile requests, sent
// byte for byte over a socket so that no client tidies the path first. It
// serves a small site of its own: a page, a script, a hidden file, and
// symbolic links to a file and a folder outside it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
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

/** @type {import('node:child_process').ChildProcess} */
let server;
let port = 0;
before(async () => {
  server = spawn(process.execPath, [join(here, '../../platform/web/serve.mjs'), site, '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const stdout = server.stdout;
  assert.ok(stdout);
  const line = await new Promise((resolve) => stdout.once('data', resolve));
  port = Number(/:(\d+)\//.exec(String(line))?.[1]);
});
after(() => {
  server.kill();
  rmSync(root, { recursive: true, force: true });
});

/**
 * Sends `request` as it is and resolves with the answer's status, headers
 * and body once the server has closed the connection.
 * @param {string | Buffer} request
 * @returns {Promise<{ status: number, headers: Record<string, string>, body: Buffer }>}
 */
function send(request) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    /** @type {Buffer[]} */
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('end', () => resolve(parse(Buffer.concat(chunks))));
    socket.on('error', reject);
    socket.write(request);
  });
}

/** @param {Buffer} bytes */
function parse(bytes) {
  const split = bytes.indexOf('\r\n\r\n');
  if (split < 0) return { status: 0, headers: {}, body: bytes };
  const [statusLine, ...lines] = bytes.subarray(0, split).toString('latin1').split('\r\n');
  /** @type {Record<string, string>} */
  const headers = {};
  for (const line of lines) {
    const colon = line.indexOf(':');
    headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  return { status: Number(statusLine.split(' ')[1]), headers, body: bytes.subarray(split + 4) };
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
    ['http://x/index.html', 400],
    ['/' + 'a'.repeat(5000), 414],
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
  ];
  for (const [request, status] of cases) {
    const answer = await send(String(request));
    assert.equal(answer.status, status, JSON.stringify(String(request).slice(0, 40)));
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
  for (const answer of [head, await get('/nosuch'), await get('/%')]) {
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
