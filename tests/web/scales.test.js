// The images of one scale only are loaded before the game: for screens on each side of the
// game's thresholds, the page foresees the scale the game draws at, loads that package alone,
// and the game finds its images there.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {chromium} = require('playwright-core');
const {serve} = require('../../web/serve.js');
const {buildDir, phoneOptions, firstFrame, timeLimit, watch} = require('./page.js');

timeLimit(200);

test('the page loads the images of the scale the game draws at, and no other', {timeout: 180000},
    async (t) => {
      const server = await serve(buildDir, 0);
      const options = phoneOptions();
      const browser = await chromium.launch({executablePath: options.executablePath,
        args: options.args});
      t.after(async () => {
        await browser.close();
        server.closeAllConnections();
        server.close();
      });
      const origin = `http://127.0.0.1:${server.address().port}`;
      const cases = [
        {what: 'a desktop at 1x', width: 1280, height: 800, dpr: 1, want: 1, query: ''},
        {what: 'a phone at 2.625x', width: 412, height: 915, dpr: 2.625, want: 2, query: ''},
        {what: 'a phone at 3x, just under the @4x threshold', width: 390, height: 844, dpr: 3,
          want: 2, query: ''},
        {what: 'a wider phone at 3x, just over it', width: 428, height: 926, dpr: 3, want: 4,
          query: ''},
        {what: 'a phone at 4x', width: 360, height: 800, dpr: 4, want: 4, query: ''},
        {what: "an iPad's profile", width: 390, height: 844, dpr: 3, want: 4,
          query: '?device=ipad'},
      ];
      for (const c of cases) {
        const context = await browser.newContext({viewport: {width: c.width, height: c.height},
          deviceScaleFactor: c.dpr, isMobile: c.dpr > 1, hasTouch: c.dpr > 1});
        const page = await context.newPage();
        watch(page);
        const warnings = [];
        page.on('console', (m) => { if (/^images:/.test(m.text())) warnings.push(m.text()); });
        const asked = [];
        page.on('request', (r) => {
          const m = /vexil-([0-9]x)\.data$/.exec(r.url());
          if (m) asked.push(m[1]);
        });
        await page.goto(`${origin}/${c.query}`);
        await firstFrame(page);
        const got = await page.evaluate(() => {
          const names = Object.keys(FS.lookupPath('/assets/images').node.contents);
          return {
            scale: Module.vexilImageScale,
            x2: names.some((n) => n.includes('@2x')),
            x4: names.some((n) => n.includes('@4x')),
          };
        });
        assert.strictEqual(got.scale, c.want, `${c.what}: the game's scale`);
        assert.deepStrictEqual(warnings, [], c.what);
        if (!c.query) {
          // What the device never draws is neither fetched nor unpacked.
          assert.deepStrictEqual([...new Set(asked)].sort(), c.want > 1 ? [`${c.want}x`] : [],
              `${c.what}: the packages fetched`);
          assert.deepStrictEqual({x2: got.x2, x4: got.x4}, {x2: c.want === 2, x4: c.want === 4},
              `${c.what}: the images unpacked`);
        } else {
          assert.ok(got.x4, `${c.what}: the @4x images are there`);
        }
        await context.close();
      }
    });
