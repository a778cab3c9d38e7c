// The game's HTTP in the page (platform/web/http.cpp), over the browser's fetch: a request goes
// out at once and its answer, and its progress as the body streams in, are handed to the game
// from the page's event loop, between frames. Nothing here waits: the game takes them in at its
// next round.
Module.vexilHttp = (function () {
  // Far longer than any answer of the game's server takes; a request that hangs past it ends
  // as one that found no server.
  const kLimitMs = 60000;
  const transfers = new Map();  // the game's number of a request: its AbortController

  // A request that names Content-Encoding: gzip hands its body over plain: it is packed here,
  // off the game's frames, where the browser can (its CompressionStream), and else goes as it
  // is, without the header, which the server takes too.
  function packed(headers, body) {
    const gzip = function (h) {
      return h[0].toLowerCase() === 'content-encoding' && h[1].trim().toLowerCase() === 'gzip';
    };
    if (!headers.some(gzip)) return Promise.resolve({headers: headers, body: body});
    const plain = {headers: headers.filter(function (h) { return !gzip(h); }), body: body};
    if (typeof CompressionStream !== 'function' || !body) return Promise.resolve(plain);
    const stream = new Blob([body]).stream().pipeThrough(new CompressionStream('gzip'));
    return new Response(stream).arrayBuffer().then(function (gz) {
      return {headers: headers, body: new Uint8Array(gz)};
    }, function () {
      return plain;
    });
  }

  // The answer's body read as it streams, with `progress(got, total)` after each piece; total
  // is 0 when the answer does not say its length (or says the length of a packed body).
  function readBody(response, progress) {
    const length = Number(response.headers.get('content-length') || 0);
    const total = response.headers.get('content-encoding') ? 0 : length;
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then(function (b) {
        const bytes = new Uint8Array(b);
        progress(bytes.length, total);
        return bytes;
      });
    }
    const reader = response.body.getReader();
    const pieces = [];
    let got = 0;
    const next = function () {
      return reader.read().then(function (r) {
        if (r.done) {
          const bytes = new Uint8Array(got);
          let at = 0;
          for (const p of pieces) {
            bytes.set(p, at);
            at += p.length;
          }
          return bytes;
        }
        pieces.push(r.value);
        got += r.value.length;
        progress(got, total && got <= total ? total : 0);
        return next();
      });
    };
    return next();
  }

  // Sends request {method, url, headers: [[name, value]...], body: Uint8Array or null} as the
  // game's number id; its answer goes to answer(id, {status, headers, body, error}) and its
  // progress to progress(id, got, total).
  function send(id, request, progress, answer) {
    const abort = new AbortController();
    transfers.set(id, abort);
    let timedOut = false;
    const timer = setTimeout(function () {
      timedOut = true;
      abort.abort();
    }, kLimitMs);
    const end = function (a) {
      clearTimeout(timer);
      if (!transfers.has(id)) return;  // cancelled: its answer never comes
      transfers.delete(id);
      answer(id, a);
    };
    const body = request.body && request.body.length ? request.body : null;
    packed(request.headers, body).then(function (out) {
      if (!transfers.has(id)) throw new Error('cancelled');
      const headers = new Headers();
      for (const [name, value] of out.headers) {
        // The browser sets what describes the connection and the body itself.
        if (value === '' || /^(content-length|expect|host|connection)$/i.test(name)) continue;
        headers.append(name, value);
      }
      return fetch(request.url, {
        method: request.method,
        headers: headers,
        body: request.method === 'GET' || request.method === 'HEAD' ? undefined : out.body,
        cache: 'no-store',
        credentials: 'omit',
        signal: abort.signal,
      });
    }).then(function (response) {
      const headers = [];
      response.headers.forEach(function (value, name) { headers.push([name.toLowerCase(), value]); });
      return readBody(response, function (got, total) {
        if (transfers.has(id)) progress(id, got, total);
      }).then(function (bytes) {
        end({status: response.status, headers: headers, body: bytes, error: ''});
      });
    }).catch(function (err) {
      const why = timedOut ? 'no answer within ' + kLimitMs / 1000 + ' s'
                           : (err && err.message) || String(err);
      end({status: 0, headers: [], body: new Uint8Array(0),
        error: 'the server could not be reached: ' + why});
    });
  }

  // Ends a request under way; its answer never comes.
  function cancel(id) {
    const abort = transfers.get(id);
    if (!abort) return;
    transfers.delete(id);
    abort.abort();
  }

  return {send: send, cancel: cancel, pending: function () { return transfers.size; }};
})();
