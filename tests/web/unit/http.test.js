// The page's HTTP (web/http.js) in node, against a local server: a run's body goes gzipped, an
// answer's progress comes as its body streams in, a request cancelled never answers, and one
// that finds no server answers with no status and why.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const http = require('http');
const path = require('path');
const vm = require('vm');
const zlib = require('zlib');

const httpJs = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'web', 'http.js'), 'utf8');

// web/http.js as the page runs it, in a context of its own with the browser's fetch and
// streams (node's own); `CompressionStream` may be taken away.
function page({compression = true} = {}) {
  const Module = {};
  const context = vm.createContext({
    Module, fetch, Headers, Response, Blob, AbortController, TextEncoder, setTimeout,
    clearTimeout, Uint8Array, Promise, Number, String, Error, Map,
    CompressionStream: compression ? CompressionStream : undefined,
  });
  vm.runInContext(httpJs, context, {filename: 'web/http.js'});
  return Module.vexilHttp;
}

// Sends a request and gives {answer, progress} once it has answered.
function send(h, id, request) {
  return new Promise((resolve) => {
    const progress = [];
    h.send(id, {headers: [], body: null, method: 'GET', ...request},
        (i, got, total) => progress.push([i, got, total]),
        (i, answer) => resolve({id: i, answer, progress}));
  });
}

// A server that keeps what it was sent and answers each path as `answers` says.
async function server(t, answers) {
  const got = [];
  const s = http.createServer((req, res) => {
    const pieces = [];
    req.on('data', (d) => pieces.push(d));
    req.on('end', () => {
      got.push({method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(pieces)});
      const a = answers[req.url];
      if (!a) {
        res.writeHead(404);
        res.end();
        return;
      }
      a(res);
    });
  });
  await new Promise((resolve) => s.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    s.closeAllConnections();
    s.close();
  });
  return {url: `http://127.0.0.1:${s.address().port}`, got};
}

const run = 'x'.repeat(20000) + '\nthe end\n';

for (const compression of [true, false]) {
  test(`a body named gzip goes ${compression ? 'gzipped' : 'plain where the browser cannot pack it'}`, async (t) => {
    const s = await server(t, {'/run': (res) => {
      res.writeHead(202, {'Content-Type': 'application/json', 'X-Seen': 'yes'});
      res.end('{"status":"pending"}');
    }});
    const h = page({compression});
    const {id, answer} = await send(h, 7, {
      method: 'PUT', url: `${s.url}/run`, body: new TextEncoder().encode(run),
      headers: [['Content-Encoding', 'gzip'], ['Vexil-Scores', '[]'], ['Expect', ''],
        ['Content-Length', '1']],
    });
    assert.strictEqual(id, 7);
    assert.strictEqual(answer.status, 202);
    assert.strictEqual(new TextDecoder().decode(answer.body), '{"status":"pending"}');
    assert.ok(answer.headers.some(([k, v]) => k === 'x-seen' && v === 'yes'), 'names in lower case');
    const sent = s.got[0];
    assert.strictEqual(sent.headers['vexil-scores'], '[]');
    if (compression) {
      assert.strictEqual(sent.headers['content-encoding'], 'gzip');
      assert.ok(sent.body.length < run.length / 10);
      assert.strictEqual(zlib.gunzipSync(sent.body).toString(), run);
    } else {
      assert.strictEqual(sent.headers['content-encoding'], undefined);
      assert.strictEqual(sent.body.toString(), run);
    }
    assert.strictEqual(Number(sent.headers['content-length']), sent.body.length);
    assert.strictEqual(h.pending(), 0);
  });
}

test('an answer\'s progress comes as its body streams in, with its length', async (t) => {
  const body = Buffer.alloc(300000, 'r');
  const s = await server(t, {'/replay': (res) => {
    res.writeHead(200, {'Content-Length': body.length});
    res.write(body.subarray(0, 1000));
    setTimeout(() => res.end(body.subarray(1000)), 50);
  }});
  const {answer, progress} = await send(page(), 1, {url: `${s.url}/replay`});
  assert.strictEqual(answer.status, 200);
  assert.strictEqual(answer.body.length, body.length);
  assert.ok(progress.length >= 2, JSON.stringify(progress));
  assert.ok(progress.every(([, got, total]) => total === body.length && got <= total));
  assert.strictEqual(progress[progress.length - 1][1], body.length);
  for (let i = 1; i < progress.length; i++) assert.ok(progress[i][1] > progress[i - 1][1]);
});

test('a cancelled request never answers; one with no server answers no status and why', async (t) => {
  const s = await server(t, {'/slow': (res) => setTimeout(() => res.end('late'), 300)});
  const h = page();
  let answered = false;
  h.send(1, {method: 'GET', url: `${s.url}/slow`, headers: [], body: null}, () => {},
      () => { answered = true; });
  h.cancel(1);
  assert.strictEqual(h.pending(), 0);

  // A port nothing listens on: the server's own, once it has gone.
  const gone = http.createServer();
  await new Promise((resolve) => gone.listen(0, '127.0.0.1', resolve));
  const port = gone.address().port;
  await new Promise((resolve) => gone.close(resolve));
  const {answer} = await send(h, 2, {url: `http://127.0.0.1:${port}/v1/health`});
  assert.strictEqual(answer.status, 0);
  assert.match(answer.error, /^the server could not be reached: /);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.strictEqual(answered, false);
});
