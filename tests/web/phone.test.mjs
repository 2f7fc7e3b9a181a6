// The site on a phone, in headless Chromium's emulation of one (touch, no
// keyboard, its size and scale): a tap at the prompt brings up the text
// field, whose typing reaches the prompt exactly as the native program's
// keys do; the Return and No buttons answer; the page fits in portrait and
// landscape without scrolling, its targets large enough for a finger.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { launch, serve, waitFor, tap, press, canvasDots } from "./browser.mjs";
import { site, nativeEndShot, testLimitMs } from "./program.mjs";

let server;
before(async () => {
  server = await serve(site);
});
after(() => server.close());

const phones = [
  { name: "Pixel 5", width: 393, height: 851, scale: 2.75 },
  { name: "iPhone 13", width: 390, height: 844, scale: 3 },
];

const rectOf = async (page, id) =>
  JSON.parse(await page.evaluate(`JSON.stringify(document.getElementById('${id}').getBoundingClientRect())`));

async function tapOn(page, id) {
  const rect = await rectOf(page, id);
  await tap(page, rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// The dots of the canvas that differ from the native picture, the cursor's
// cell left out (it blinks).
async function dotsDiffering(page, native, cursorColumn) {
  const dots = await canvasDots(page, native.width, native.height);
  const wrong = [];
  const cursorTop = (10 - 1) * 8 + 6;
  for (let i = 0; i < dots.length; ++i) {
    const x = i % native.width;
    const y = Math.floor(i / native.width);
    if (y >= cursorTop && y < cursorTop + 2 && Math.floor(x / 8) === cursorColumn - 1) continue;
    const expected = native.palette[native.samples[i]];
    if (dots[i].some((channel, c) => channel !== expected[c])) wrong.push(`${x},${y}: ${dots[i]} for ${expected}`);
  }
  return wrong;
}

for (const phone of phones) {
  test(`on a ${phone.name} the prompt takes the text typed on the screen's keyboard`, { timeout: testLimitMs }, async () => {
    const page = await launch({ width: phone.width, height: phone.height, scale: phone.scale, mobile: true });
    try {
      await page.send("Page.navigate", { url: server.url });
      await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
      await tapOn(page, "picture");
      await waitFor(page, "document.activeElement && document.activeElement.id === 'typing'");
      // A word typed and put right, a key taken back, and keys as an
      // Android keyboard sends them: without a name, as key 229.
      await page.send("Input.insertText", { text: "Helx" });
      await press(page, { key: "Backspace", code: "Backspace", keyCode: 8 });
      await page.send("Input.imeSetComposition", { text: "l", selectionStart: 1, selectionEnd: 1 });
      await page.send("Input.insertText", { text: "lo" });
      for (const character of [" ", "!"])
        await press(page, { key: "Unidentified", code: "", keyCode: 229, text: character });
      const typed = "Hello !";
      await waitFor(page, `document.getElementById('typing').value === ${JSON.stringify(typed)}`);
      const native = nativeEndShot(["--keys=" + typed]);
      const cursorColumn = 32 + typed.length;
      // The program draws the keys it takes at its next wake.
      const start = Date.now();
      let wrong = await dotsDiffering(page, native, cursorColumn);
      while (wrong.length > 0 && Date.now() - start < 10000) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        wrong = await dotsDiffering(page, native, cursorColumn);
      }
      assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} dots differ`);
      // Enter on the screen's keyboard starts the demonstration with that text.
      await press(page, { key: "Enter", code: "Enter", keyCode: 13, text: "\r" });
      await waitFor(page, "window.ormitPage.pauses > 0");
      assert.equal(await page.evaluate("window.ormitPage.ended"), false);
    } finally {
      await page.close();
    }
  });
}

test("on a phone the Return button starts the demonstration and No ends it, in portrait and landscape", { timeout: testLimitMs }, async () => {
  const { width, height, scale } = phones[0];
  const shapes = [
    { shape: "portrait", width, height },
    { shape: "landscape", width: height, height: width },
  ];
  for (const { shape, width: across, height: down } of shapes) {
    const page = await launch({ width: across, height: down, scale, mobile: true });
    try {
      await page.send("Page.navigate", { url: server.url });
      await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
      for (const id of ["answer-return", "answer-no"]) {
        const rect = await rectOf(page, id);
        assert.ok(rect.width >= 44 && rect.height >= 44, `${shape}: ${id} is ${rect.width} x ${rect.height}`);
      }
      // Every control a finger can hit, and nothing out of the viewport.
      const small = await page.evaluate(`Array.from(document.querySelectorAll('#bar button, #bar select, #bar label'))
        .filter((e) => e.getClientRects().length > 0).map((e) => e.getBoundingClientRect())
        .filter((r) => r.width < 44 || r.height < 44).length`);
      assert.equal(small, 0, `${shape}: targets smaller than 44 px`);
      const sizes = JSON.parse(await page.evaluate(`JSON.stringify({
        scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
        width: innerWidth, height: innerHeight })`));
      assert.ok(sizes.scrollWidth <= sizes.width && sizes.scrollHeight <= sizes.height, `${shape}: ${JSON.stringify(sizes)}`);
      const picture = await rectOf(page, "picture");
      assert.ok(picture.width >= across / 2 || picture.height >= down / 3, `${shape}: the picture is small: ${JSON.stringify(picture)}`);
      if (shape === "portrait" && process.env.ORMIT_PHONE_SHOT) {
        const { data } = await page.send("Page.captureScreenshot", { format: "png" });
        mkdirSync(path.dirname(process.env.ORMIT_PHONE_SHOT), { recursive: true });
        writeFileSync(process.env.ORMIT_PHONE_SHOT, Buffer.from(data, "base64"));
      }
      await tapOn(page, "answer-return");
      await waitFor(page, "window.ormitPage.pauses > 0");
      assert.equal(await page.evaluate("getComputedStyle(document.getElementById('answer')).display"), "none", shape);
      // The demonstration comes back to the prompt only after minutes: a new
      // visit answers No.
      await page.send("Page.navigate", { url: server.url + "?speed=max" });
      await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
      await tapOn(page, "picture");
      await waitFor(page, "document.activeElement && document.activeElement.id === 'typing'");
      await page.send("Input.insertText", { text: "typed before" });
      await tapOn(page, "answer-no");
      await waitFor(page, "window.ormitPage.ended");
      assert.match(await page.evaluate("document.getElementById('status').textContent"), /has ended/, shape);
    } finally {
      await page.close();
    }
  }
});
