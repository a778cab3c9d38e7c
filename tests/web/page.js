// What the browser tests and the figures share: where the build and the machine's Chromium are,
// and how content units and scenes are read off the page.
'use strict';
const path = require('path');
const {execFileSync} = require('child_process');

const buildDir = process.env.VEXIL_WEB_BUILD || path.join(__dirname, '..', '..', 'build-web');

// VEXIL_CHROMIUM, else chromium on PATH.
function chromiumPath() {
  if (process.env.VEXIL_CHROMIUM) return process.env.VEXIL_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'])
      .toString().trim();
}

// Content units to CSS pixels of the page, through the canvas's letterbox.
async function toPage(page, content, x, y) {
  const r = await page.evaluate(() => {
    const b = Module.canvas.getBoundingClientRect();
    return {x: b.x, y: b.y, w: b.width, h: b.height};
  });
  const s = Math.min(r.w / content.W, r.h / content.H);
  return {x: r.x + (r.w - content.W * s) / 2 + x * s, y: r.y + (r.h - content.H * s) / 2 + y * s};
}

const state = (page) => page.evaluate(() => Module.vexilState());
const waitForScene = (page, scene, timeout = 20000) =>
  page.waitForFunction((s) => Module.vexilState().scene === s, scene, {timeout});

module.exports = {buildDir, chromiumPath, toPage, state, waitForScene};
