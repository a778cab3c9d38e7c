// The online service for the browser tests: a throwaway PostgreSQL cluster (server/pg-cluster,
// in a temporary folder, on a free port) and vexil-server processes of the native build on it,
// on free ports of 127.0.0.1, as the server's own tests start them.
'use strict';
const path = require('path');
const fs = require('fs');
const os = require('os');
const {execFileSync, spawn} = require('child_process');

const root = path.join(__dirname, '..', '..');
const nativeDir = process.env.VEXIL_NATIVE_BUILD || path.join(root, 'build');
const serverBinary = path.join(nativeDir, 'server', 'vexil-server');
const pgCluster = path.join(root, 'server', 'pg-cluster');

// A cluster, started once for a test file: {url, env, stop()}.
function startCluster() {
  if (!fs.existsSync(serverBinary))
    throw new Error(`no vexil-server in ${nativeDir}: build the native build first (scripts/build build)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-pg-'));
  const url = execFileSync(pgCluster, ['start', dir], {encoding: 'utf8'}).trim().split('\n').pop();
  const env = {...process.env, PGPASSFILE: path.join(dir, 'pgpass')};
  return {
    url,
    env,
    stop() {
      try {
        execFileSync(pgCluster, ['stop', dir], {stdio: 'ignore'});
      } finally {
        fs.rmSync(dir, {recursive: true, force: true});
      }
    },
  };
}

// A server process on the cluster, on `port` (0: a free one); resolves once it listens, with
// {port, url, stop()}. Its verifiers' folders go in a folder of its own.
function startServer(cluster, port = 0) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-server-'));
  const child = spawn(serverBinary, ['--listen', `127.0.0.1:${port}`, '--db', cluster.url],
      {env: {...cluster.env, TMPDIR: tmp}, stdio: ['ignore', 'pipe', 'pipe']});
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      fs.rmSync(tmp, {recursive: true, force: true});
      resolve();
      return;
    }
    const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(killer);
      fs.rmSync(tmp, {recursive: true, force: true});
      resolve();
    });
    child.kill('SIGTERM');
  });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`vexil-server did not start: ${log}`));
    }, 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:(\d+))\n/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      resolve({port: Number(m[2]), url: m[1], stop, log: () => log});
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`vexil-server ended (${code}) before it listened: ${log}`));
    });
  });
}

// A GET of the server's API as JSON, with the player's secret when given.
async function api(server, what, secret = null) {
  const r = await fetch(server.url + what,
      {headers: secret ? {Authorization: `Bearer ${secret}`} : {}});
  const body = await r.text();
  let json = null;
  try {
    json = JSON.parse(body);
  } catch (e) {
    // not JSON: the status says what went wrong
  }
  return {status: r.status, json, body};
}

module.exports = {startCluster, startServer, api, serverBinary};
