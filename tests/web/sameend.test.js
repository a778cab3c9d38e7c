// A run recorded by the window's build ends in the very same state when the page's build plays
// it: busy games (minutes long, every obstacle out, power-ups and frenzies, teleports) recorded
// by the native headless runner, played back by it and by the page's code in Node
// (build-web/vexil-replay.js), each checking the end state the run recorded. The server plays
// a page's run natively, so the two must agree to the last bit.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {spawnSync} = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');
const native = path.resolve(root, process.env.VEXIL_NATIVE_BUILD || 'build');
const vexil = path.join(native, 'vexil');
const assets = path.join(native, 'assets');
const tool = path.join(root, 'build-web', 'vexil-replay.js');

const run = (cmd, args) => {
  const r = spawnSync(cmd, args, {encoding: 'utf8', maxBuffer: 256 << 20});
  return {status: r.status, out: r.stdout, err: r.stderr};
};

// The same numbers from the same seed, on any machine.
const random = (seed) => () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};

// A game of `seconds` of drags and teleports all over a 320 × 533 field, then a pause.
const busyScript = (seed, seconds) => {
  const r = random(seed);
  const at = (lo, hi) => (lo + (hi - lo) * r()).toFixed(1);
  const lines = ['wait 1000', 'press Start Game', 'wait 700'];
  let x = 160, y = 300;
  for (let t = 0; t < seconds * 1000;) {
    if (r() < 0.25) {
      [x, y] = [at(20, 300), at(60, 473)];
      lines.push(`doubletap ${x} ${y}`, 'wait 150');
      t += 300;
    }
    const [x2, y2, ms] = [at(20, 300), at(60, 473), Math.round(150 + 1350 * r())];
    lines.push(`drag ${x} ${y} ${x2} ${y2} ${ms}`);
    [x, y] = [x2, y2];
    t += ms;
    if (r() < 0.3) {
      const w = Math.round(50 + 2450 * r());
      lines.push(`wait ${w}`);
      t += w;
    }
  }
  lines.push('key pause down', 'key pause up', 'wait 500', 'state');
  return lines.join('\n') + '\n';
};

// A player past the tutorial with many lives, long frenzies and frequent power-ups: the
// progress record changed and its digests made again, as the game would have written them.
const busyPlayer = (dir) => {
  const first = path.join(dir, 'first.txt');
  fs.writeFileSync(first, 'wait 2000\nstate\n');
  const r = run(vexil, ['--headless', '--seed', '1', '--script', first, '--data-dir', dir]);
  assert.strictEqual(r.status, 0, r.err);
  const record = JSON.parse(fs.readFileSync(path.join(dir, 'chkftl2.hl1'), 'utf8'));
  Object.assign(record, {gamesplayed: 5, gameplayed: true, storeopened: true, visitedstore: 1,
    ob3tier: 40, time1tier: 11, time2tier: 11, time3tier: 11, obtokens: 100000});
  const sorted = (o) => JSON.stringify(Object.fromEntries(Object.entries(o).sort()));
  const md5 = (s) => crypto.createHash('md5').update(s).digest('hex');
  const text = sorted(record);
  fs.writeFileSync(path.join(dir, 'chkftl2.hl1'), text);
  const digests = {hasha: md5(fs.readFileSync(path.join(dir, 'acs.ac1'), 'utf8')), hashc: md5(text)};
  digests.hashd = md5(sorted(digests));
  fs.writeFileSync(path.join(dir, 'cbadsdata.hl3'), sorted(digests));
};

// The first field in which two state lines differ, for the message.
const firstDifference = (a, b, where = '') => {
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null)
    return a === b ? null : `${where || 'the state'}: ${JSON.stringify(a)} and ${JSON.stringify(b)}`;
  for (const k of new Set([...Object.keys(a), ...Object.keys(b)])) {
    const d = firstDifference(a[k], b[k], `${where}.${k}`);
    if (d) return d;
  }
  return null;
};

// The end a replay recorded, as its `# state` line holds it.
const recordedEnd = (file) => {
  const line = fs.readFileSync(file, 'utf8').split('\n').find((l) => l.startsWith('# state '));
  return line ? JSON.parse(line.slice('# state '.length)) : null;
};

const lastState = (out) => {
  const lines = out.trim().split('\n').map((l) => JSON.parse(l)).filter((l) => l.event === 'state');
  return lines[lines.length - 1];
};

test('runs recorded natively end alike in the page\'s build', {timeout: 300000}, () => {
  for (const f of [vexil, tool]) assert.ok(fs.existsSync(f), `${f} is not built`);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vexil-sameend-'));
  try {
    const player = path.join(tmp, 'player');
    fs.mkdirSync(player);
    busyPlayer(player);
    const runs = [
      {seed: 3, seconds: 240, device: 'iphone5'},
      {seed: 12, seconds: 420, device: 'android'},
      {seed: 31, seconds: 300, device: 'ipad'},
    ];
    for (const {seed, seconds, device} of runs) {
      const name = `seed ${seed} on ${device}`;
      const dir = path.join(tmp, `run${seed}`);
      fs.cpSync(player, dir, {recursive: true});
      fs.rmSync(path.join(dir, 'vexil.lock'), {force: true});
      const script = path.join(tmp, `script${seed}.txt`);
      fs.writeFileSync(script, busyScript(seed, seconds));
      const replay = path.join(tmp, `run${seed}.vexil-replay`);
      const recorded = run(vexil, ['--headless', '--seed', String(seed), '--device', device,
        '--script', script, '--data-dir', dir, '--record', replay]);
      assert.strictEqual(recorded.status, 0, `${name}: ${recorded.err}`);
      assert.ok(recorded.out.includes('"name":"maingame"'), `${name} played no game`);

      const back = run(vexil, ['--replay', replay]);
      assert.strictEqual(back.status, 0, `${name}, natively: ${back.err}`);
      const page = path.join(tmp, `page${seed}`);
      fs.mkdirSync(page);
      const played = run('node', [tool, '--assets', assets, '--data-dir', page, replay]);
      assert.strictEqual(played.status, 0, `${name}, in the page's build: ${played.err}` +
          (played.status === 1 ? `\n${firstDifference(recordedEnd(replay), lastState(played.out))}` : ''));
    }
  } finally {
    fs.rmSync(tmp, {recursive: true, force: true});
  }
});
