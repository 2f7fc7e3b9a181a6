// The picture tube's look on the page: with ?crt=on and WebGL its canvas
// shows the picture in place of the sharp one, as beams with dark between
// them that keep most of the light; without WebGL the sharp picture shows,
// exactly as without the look.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, loadOnVirtualTime, serve, canvasDots } from "./browser.mjs";
import { writeFileSync } from "node:fs";
import { readPng } from "./png.mjs";
import { site, nativeShots, testLimitMs } from "./program.mjs";

let server;
before(async () => {
  server = await serve(site);
});
after(() => server.close());

// WebGL drawn by the processor, as a headless browser has it.
const softwareWebGl = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"];

async function shown(page) {
  return JSON.parse(await page.evaluate(`JSON.stringify([...document.querySelectorAll('#screen canvas')]
    .map((canvas) => ({ id: canvas.id, kind: canvas.className, shown: getComputedStyle(canvas).display !== 'none',
      rect: canvas.getBoundingClientRect() })))`));
}

test("with WebGL the picture tube's canvas shows the still picture as beams that keep its light", { timeout: testLimitMs }, async () => {
  const still = nativeShots(1)[0];
  const page = await launch({ width: 1000, height: 900, flags: softwareWebGl });
  try {
    await loadOnVirtualTime(page, server.url + "?keys=%0D&crt=on", 4000);
    const canvases = await shown(page);
    assert.deepEqual(canvases.map((c) => [c.id || c.kind, c.shown]), [["picture", false], ["crt", true]]);
    const { rect } = canvases[1];
    assert.ok(Math.abs(rect.width * 3 - rect.height * 4) <= 4, `not 4:3: ${rect.width} x ${rect.height}`);
    assert.equal(await page.evaluate("document.getElementById('crt').checked"), true);
    const { data } = await page.send("Page.captureScreenshot", { format: "png" });
    const screenshot = readPng(Buffer.from(data, "base64"));
    const light = (x, y) => {
      const at = (Math.floor(y) * screenshot.width + Math.floor(x)) * screenshot.channels;
      return screenshot.samples[at] + screenshot.samples[at + 1] + screenshot.samples[at + 2];
    };
    // The mean light of the picture against the plain dots'.
    let plain = 0;
    for (const index of still.samples) plain += still.palette[index].reduce((a, b) => a + b, 0);
    plain /= still.samples.length;
    let sum = 0;
    let count = 0;
    for (let y = Math.ceil(rect.y); y < rect.y + rect.height - 1; ++y)
      for (let x = Math.ceil(rect.x); x < rect.x + rect.width - 1; ++x, ++count) sum += light(x, y);
    const kept = sum / count / plain;
    assert.ok(kept >= 0.85 && kept <= 1.25, `the look keeps ${kept} of the light`);
    // Each row of dots a beam, lighter at its centre than between it and the next.
    const perRow = rect.height / 200;
    let centres = 0;
    let between = 0;
    for (let row = 0; row < 199; ++row)
      for (let x = rect.x + 1; x < rect.x + rect.width - 1; x += 3) {
        centres += light(x, rect.y + (row + 0.5) * perRow);
        between += light(x, rect.y + (row + 1) * perRow);
      }
    assert.ok(between < centres * 0.9, `no beams: ${between} between rows, ${centres} at their centres`);
    console.log(`page picture tube: keeps ${kept.toFixed(3)} of the light, ${(between / centres).toFixed(3)} between the rows`);
    if (process.env.ORMIT_CRT_SHOT) writeFileSync(process.env.ORMIT_CRT_SHOT, Buffer.from(data, "base64"));
  } finally {
    await page.close();
  }
});

test("without WebGL ?crt=on shows the sharp picture, exactly as the native program has it", { timeout: testLimitMs }, async () => {
  // The dots that keep one colour at every pause of the cycle.
  const shots = nativeShots(1000);
  const still = shots[0];
  const page = await launch({ flags: ["--disable-webgl"] });
  try {
    await loadOnVirtualTime(page, server.url + "?keys=%0D&crt=on", 4000);
    assert.deepEqual((await shown(page)).map((c) => [c.id || c.kind, c.shown]), [["picture", true]]);
    assert.equal(await page.evaluate("document.getElementById('crt').checked"), false);
    const dots = await canvasDots(page, 320, 200);
    let steady = 0;
    const wrong = [];
    for (let i = 0; i < still.samples.length; ++i) {
      if (!shots.every((shot) => shot.samples[i] === still.samples[i])) continue;
      ++steady;
      const expected = still.palette[still.samples[i]];
      if (dots[i].some((channel, c) => channel !== expected[c]) && wrong.length < 5)
        wrong.push(`dot ${i % 320},${Math.floor(i / 320)}: ${dots[i]} for ${expected}`);
    }
    assert.deepEqual(wrong, []);
    assert.ok(steady > 30000, `only ${steady} steady dots`);
  } finally {
    await page.close();
  }
});
