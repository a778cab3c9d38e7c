// How the page looks before the player changes anything: High Contrast when the browser asks
// for more contrast (until the player chooses on settings), and the ball in the middle of the
// page's icons.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {phone, state, waitForScene, firstFrame, timeLimit, watch, until, tapLabel} =
    require('./page.js');

timeLimit(180);

const contrast = async (page) => {
  await page.evaluate(() => Module.vexilGoto('info'));
  await waitForScene(page, 'info');
  return (await state(page)).screen.contrast;
};

test('a browser that asks for more contrast gets High Contrast until the player chooses', {timeout: 120000}, async (t) => {
  const {page, cdp, origin} = await phone(t);
  const errors = watch(page);
  await cdp.send('Emulation.setEmulatedMedia',
      {features: [{name: 'prefers-contrast', value: 'more'}]});
  await page.goto(`${origin}/`);
  await firstFrame(page);
  assert.strictEqual(await contrast(page), true, 'the first launch takes the browser\'s wish');

  // The player turns it off on settings: that choice stays, whatever the browser asks.
  await tapLabel(page, cdp, 'High Contrast');
  await until(page, 'the choice saved', () => {
    const s = Module.vexilState();
    return s.screen && s.screen.contrast === false && Module.vexilSaved();
  });
  await page.reload();
  await firstFrame(page);
  assert.strictEqual(await contrast(page), false, 'the player\'s choice wins');

  assert.deepStrictEqual(errors, []);
});

test('the page\'s icons have the ball in the middle', {timeout: 60000}, async (t) => {
  const {page, origin} = await phone(t);
  await page.goto(`${origin}/manifest.webmanifest`);
  for (const icon of ['icon-any-192.png', 'icon-any-512.png', 'icon-maskable-512.png']) {
    // The box of every pixel that is not the field's, in the icon's pixels.
    const box = await page.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const {data} = g.getImageData(0, 0, c.width, c.height);
      const [r0, g0, b0] = data;
      let left = c.width, right = -1, top = c.height, bottom = -1;
      for (let y = 0; y < c.height; y++) {
        for (let x = 0; x < c.width; x++) {
          const i = (y * c.width + x) * 4;
          if (Math.abs(data[i] - r0) + Math.abs(data[i + 1] - g0) + Math.abs(data[i + 2] - b0) < 12) continue;
          left = Math.min(left, x);
          right = Math.max(right, x);
          top = Math.min(top, y);
          bottom = Math.max(bottom, y);
        }
      }
      return {size: c.width, left, right: c.width - 1 - right, top, bottom: c.height - 1 - bottom};
    }, `${origin}/${icon}`);
    assert.ok(box.left < box.size / 2, `${icon} shows a ball: ${JSON.stringify(box)}`);
    for (const [a, b] of [['left', 'right'], ['top', 'bottom']])
      assert.ok(Math.abs(box[a] - box[b]) <= 2, `${icon}: ${a} and ${b} margins differ: ${JSON.stringify(box)}`);
  }
});
