// A page that stops fails its test at once with what stopped it, instead of holding the suite
// until a deadline: here the server answers a wasm cut in half, which cannot be compiled.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {phone, firstFrame, timeLimit, watch} = require('./page.js');

timeLimit(120);

test('a page whose wasm cannot run fails the wait for its first frame, saying so', {timeout: 90000}, async (t) => {
  const alter = (file, body) => file === 'vexil.wasm' ? {body: body.subarray(0, body.length >> 1)} : null;
  const {page, origin} = await phone(t, {alter});
  watch(page);
  await page.goto(`${origin}/`);
  await assert.rejects(firstFrame(page), (e) => {
    assert.match(e.message, /^the first frame: the page('s console| threw): .*(stopped|abort)/i);
    return true;
  });
  assert.match(await page.evaluate(() => document.getElementById('status').textContent),
      /^The game stopped/);
});
