// The page's main thread as Chromium's performance trace shows it (the DevTools protocol's
// Tracing domain), for the figures: what it did in each animation frame, and how much of a
// core a set of processes used.
'use strict';
const fs = require('fs');

// The categories of the DevTools performance panel, the compositor's (its frames) and the
// collector's GC events.
const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel',
  'v8', 'v8.execute', 'blink', 'cc', 'disabled-by-default-v8.gc'];

// Traces the page while during() runs; the trace's events.
async function record(cdp, during) {
  const events = [];
  const collect = (e) => events.push(...e.value);
  cdp.on('Tracing.dataCollected', collect);
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', {traceConfig: {includedCategories: CATEGORIES},
    transferMode: 'ReportEvents'});
  try {
    await during();
  } finally {
    await cdp.send('Tracing.end');
    await complete;
    cdp.off('Tracing.dataCollected', collect);
  }
  return events;
}

// The main thread of the page's renderer: the renderers' main thread that worked the most.
function mainThread(events) {
  const names = new Map();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  }
  const work = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (e.name !== 'ThreadControllerImpl::RunTask' || names.get(key) !== 'CrRendererMain') continue;
    work.set(key, (work.get(key) || 0) + e.dur);
  }
  const busiest = [...work].sort((a, b) => b[1] - a[1])[0];
  if (!busiest) return [];
  return events.filter((e) => e.ph === 'X' && `${e.pid}:${e.tid}` === busiest[0])
      .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
}

// The main thread's tasks, outermost only: a task run inside another (a nested loop) is in the
// outer one's time.
function tasksOf(thread) {
  const tasks = [];
  let end = -Infinity;
  for (const e of thread) {
    if (e.name !== 'ThreadControllerImpl::RunTask' || e.ts < end) continue;
    tasks.push(e);
    end = e.ts + e.dur;
  }
  return tasks;
}

// The main thread's work over the whole trace, in ms.
function busy(events) {
  return tasksOf(mainThread(events)).reduce((sum, t) => sum + t.dur / 1000, 0);
}

const GC = new Set(['MinorGC', 'MajorGC', 'V8.GCIncrementalMarking', 'V8.GCFinalizeMC',
  'V8.GCScavenger', 'V8.GC_MC_INCREMENTAL']);

// What one task of the main thread was, and its time by kind, in ms: the game's round at an
// animation frame, the browser's own work on that frame (style, paint, the commit to the
// compositor), the saves' store in IndexedDB, sound mixing, garbage collection, other.
function kinds(task, inside) {
  const ms = task.dur / 1000;
  let gc = 0;
  for (const e of inside) {
    if (e.name === 'MinorGC' || e.name === 'MajorGC') gc += e.dur / 1000;
  }
  const has = (name) => inside.find((e) => e.name === name);
  const call = inside.find((e) => e.name === 'FunctionCall');
  const fn = (call && call.args && call.args.data && call.args.data.functionName) || '';
  if (has('ProxyMain::BeginMainFrame')) {
    const fire = has('FireAnimationFrame');
    const round = fire ? fire.dur / 1000 : 0;
    let gcInRound = 0;
    for (const e of inside) {
      if ((e.name === 'MinorGC' || e.name === 'MajorGC') && fire && e.ts >= fire.ts &&
          e.ts < fire.ts + fire.dur)
        gcInRound += e.dur / 1000;
    }
    return {round: round - gcInRound, browser: ms - round - (gc - gcInRound), gc};
  }
  if (gc > 0 || inside.find((e) => GC.has(e.name))) return {gc: ms};
  if (/audio/.test(fn)) return {sound: ms};
  if (fn === 'store' || has('Receive mojo reply') || has('SimpleWatcher::OnHandleReady'))
    return {saves: ms};
  return {other: ms};
}
const KINDS = [['round', "the game's round"], ['browser', "the browser's frame"],
  ['saves', 'storing the saves'], ['sound', 'sound mixing'], ['gc', 'garbage collection'],
  ['other', 'other']];

// The main thread's work in each animation frame: every task from one frame's start to the
// next one's, in ms, with its kinds; and the gaps between frames.
function frames(events) {
  const thread = mainThread(events);
  const tasks = tasksOf(thread);
  const starts = thread.filter((e) => e.name === 'ProxyMain::BeginMainFrame').map((e) => e.ts);
  const out = [];
  let t = 0;
  let at = 0;
  for (let i = 0; i + 1 < starts.length; i++) {
    // cpu: the same in the thread's own time, which leaves out the time it waited for a core
    // on a busy machine. The slowdown's spinning is in both, and grows with those waits: on a
    // loaded machine neither is the page's alone.
    const frame = {ms: 0, cpu: 0, gap: (starts[i + 1] - starts[i]) / 1000, by: {}};
    while (t < tasks.length && tasks[t].ts + tasks[t].dur <= starts[i]) t++;
    for (; t < tasks.length && tasks[t].ts < starts[i + 1]; t++) {
      const task = tasks[t];
      frame.cpu += (task.tdur !== undefined ? task.tdur : task.dur) / 1000;
      while (at < thread.length && thread[at].ts < task.ts) at++;
      const inside = [];
      for (let j = at; j < thread.length && thread[j].ts < task.ts + task.dur; j++)
        if (thread[j] !== task) inside.push(thread[j]);
      for (const [k, v] of Object.entries(kinds(task, inside))) {
        frame.by[k] = (frame.by[k] || 0) + v;
        frame.ms += v;
      }
    }
    out.push(frame);
  }
  return out;
}

// The share of a core that a browser's processes used from one reading to the next:
// read() gives their CPU time so far, in ms, from /proc.
function processTree(profileDir) {
  const tick = 1000 / 100;  // Linux's USER_HZ
  const all = () => fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d));
  const stat = (pid) => {
    try {
      const s = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      return {ppid: f[1], cpu: (Number(f[11]) + Number(f[12])) * tick};
    } catch (e) {
      return null;  // gone meanwhile
    }
  };
  const root = all().find((pid) => {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      return cmd.includes(`--user-data-dir=${profileDir}`) && !cmd.includes('--type=');
    } catch (e) {
      return false;
    }
  });
  return () => {
    const stats = new Map();
    for (const pid of all()) {
      const s = stat(pid);
      if (s) stats.set(pid, s);
    }
    let cpu = 0;
    for (const [pid, s] of stats) {
      for (let at = pid, hops = 0; at && hops < 8; at = stats.get(at) && stats.get(at).ppid, hops++) {
        if (at === root) {
          cpu += s.cpu;
          break;
        }
      }
    }
    return cpu;
  };
}

module.exports = {record, frames, busy, KINDS, processTree};
