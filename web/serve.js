// Serves the web build on 127.0.0.1: node web/serve.js DIR [PORT]. It also answers any
// address that is not a file, so a page opened with ?connect=127.0.0.1:PORT finds its
// connectivity check answered by the same server.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// mounts: more folders served under their own prefixes, {'/scripts/': DIR}, for tests.
// alter(file, body): for tests, what a file is served as instead, {body, headers}, or null.
function serve(dir, port = 0, mounts = {}, alter = null) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let root = path.resolve(dir);
    let name = decodeURIComponent(url.pathname);
    for (const [prefix, folder] of Object.entries(mounts)) {
      if (name.startsWith(prefix)) {
        root = path.resolve(folder);
        name = name.slice(prefix.length - 1);
        break;
      }
    }
    let file = path.join(root, name);
    if (file !== root && !file.startsWith(root + path.sep)) file = root;
    if (url.pathname === '/') file = path.join(root, 'index.html');
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(204, {'Access-Control-Allow-Origin': '*'});
        res.end();
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      const altered = alter && alter(path.relative(root, file), body);
      if (altered) {
        body = altered.body;
        Object.assign(headers, altered.headers || {});
      }
      res.writeHead(200, headers);
      res.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = {serve};

if (require.main === module) {
  const dir = process.argv[2] || path.join(__dirname, '..', 'build-web');
  const port = Number(process.argv[3] || 8080);
  serve(dir, port).then((server) => {
    const {port: p} = server.address();
    console.log(`Vexil is served at http://127.0.0.1:${p}/ (Ctrl-C ends)`);
  }, (err) => {
    console.error(`serve: ${err.message}`);
    process.exit(1);
  });
}
