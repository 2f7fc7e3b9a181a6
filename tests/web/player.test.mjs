// The player around the picture in headless Chromium: full screen holds
// the picture and the controls, and the window's keys work on the page; a
// screen reader is told the prompt and the ticker and reads the screen's
// rows, set again at most once a second while the picture moves, and
// axe-core finds nothing amiss, embedded or on a phone too;
// the picture stays put at Return; after the end the canvas keeps the screen
// as left, and "Picture 4:3" saves the native program's 4:3 shot of it;
// embedded, the picture is alone; the service worker runs the site offline.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, serve, waitFor, press, click, middleOf, canvasDots } from "./browser.mjs";
import { readPng } from "./png.mjs";
import { site, nativeEndShot, testLimitMs } from "./program.mjs";

let server;
before(async () => {
  server = await serve(site);
});
after(() => server.close());

const ctrl = 2;
const controlState = `JSON.stringify({ pause: document.getElementById('pause').textContent,
  speed: document.getElementById('speed').value, full: document.fullscreenElement && document.fullscreenElement.id })`;

test("full screen holds the whole player, its controls fading while unused; the page has the window's keys", { timeout: testLimitMs }, async () => {
  const page = await launch();
  try {
    await page.send("Page.navigate", { url: server.url + "?keys=%0D" });
    await waitFor(page, "window.ormitPage && window.ormitPage.pauses > 0");
    const button = await middleOf(page, "fullscreen");
    await click(page, button.x, button.y);
    await waitFor(page, "document.fullscreenElement !== null");
    assert.equal(await page.evaluate("document.fullscreenElement.id"), "player");
    assert.equal(await page.evaluate("document.fullscreenElement.contains(document.getElementById('bar'))"), true);
    // Unused, the controls fade; the pointer brings them back.
    await waitFor(page, "getComputedStyle(document.getElementById('bar')).opacity === '0'", 20000);
    await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: 10, y: 10 });
    await waitFor(page, "getComputedStyle(document.getElementById('bar')).opacity === '1'");

    const keys = [
      { key: { key: "p", code: "KeyP", keyCode: 80, modifiers: ctrl }, pause: "Go on", speed: "1" },
      { key: { key: "Pause", code: "Pause", keyCode: 19 }, pause: "Pause", speed: "1" },
      { key: { key: "=", code: "Equal", keyCode: 187, modifiers: ctrl }, pause: "Pause", speed: "2" },
      { key: { key: "+", code: "NumpadAdd", keyCode: 107, modifiers: ctrl }, pause: "Pause", speed: "4" },
      { key: { key: "-", code: "Minus", keyCode: 189, modifiers: ctrl }, pause: "Pause", speed: "2" },
    ];
    for (const { key, pause, speed } of keys) {
      await press(page, key);
      assert.deepEqual(JSON.parse(await page.evaluate(controlState)), { pause, speed, full: "player" }, key.key);
    }
    // The fastest and the slowest step are the ends.
    for (let i = 0; i < 4; ++i) await press(page, { key: "=", code: "Equal", keyCode: 187, modifiers: ctrl });
    assert.equal(JSON.parse(await page.evaluate(controlState)).speed, "0");
    await press(page, { key: "-", code: "Minus", keyCode: 189, modifiers: ctrl });
    assert.equal(JSON.parse(await page.evaluate(controlState)).speed, "8");
    for (let i = 0; i < 5; ++i) await press(page, { key: "-", code: "Minus", keyCode: 189, modifiers: ctrl });
    assert.equal(JSON.parse(await page.evaluate(controlState)).speed, "0.5");
    // The keys of the player are not typed into the program.
    assert.equal(await page.evaluate("window.ormitPage.ended"), false);
    await press(page, { key: "F11", code: "F11", keyCode: 122 });
    await waitFor(page, "document.fullscreenElement === null");
  } finally {
    await page.close();
  }
});

// The saving of a file, caught: its name and bytes.
const catchSaving = `HTMLAnchorElement.prototype.click = function () {
  fetch(this.href).then((r) => r.arrayBuffer()).then((b) => {
    let text = '';
    for (const byte of new Uint8Array(b)) text += String.fromCharCode(byte);
    window.ormitSaved = { name: this.download, bytes: btoa(text) };
  });
}`;

test("after the end the canvas keeps the screen as left, and Picture 4:3 saves the native 4:3 shot of it", { timeout: testLimitMs }, async () => {
  const cases = [
    { kind: "the text screen", query: "?keys=n%0D", args: ["--keys=n\\r"] },
    { kind: "the graphics screen", query: "?speed=max&attract=1&cycles=1", args: ["--speed=max", "--attract=1", "--cycles=1"] },
  ];
  const page = await launch();
  try {
    for (const { kind, query, args } of cases) {
      await page.send("Page.navigate", { url: server.url + query });
      await waitFor(page, "window.ormitPage && window.ormitPage.ended", 60000);
      const native = nativeEndShot(args);
      // The last picture reaches the canvas at the next display frame.
      const differing = async () => {
        const dots = await canvasDots(page, native.width, native.height);
        return dots.filter((shown, i) => shown.some((channel, c) => channel !== native.palette[native.samples[i]][c])).length;
      };
      await waitFor(page, "true");
      const start = Date.now();
      let wrong = await differing();
      while (wrong > 0 && Date.now() - start < 5000) wrong = await differing();
      assert.equal(wrong, 0, `${kind}: dots differing from the native end`);

      await page.evaluate(catchSaving);
      await page.evaluate("document.getElementById('shot43').click()");
      await waitFor(page, "window.ormitSaved !== undefined");
      const saved = JSON.parse(await page.evaluate("JSON.stringify(window.ormitSaved)"));
      assert.equal(saved.name, "ormit-demo-4x3.png");
      const shot = readPng(Buffer.from(saved.bytes, "base64"));
      const native43 = nativeEndShot([...args, "--shot-aspect=4:3"]);
      assert.deepEqual([shot.width, shot.height, shot.channels], [native43.width, native43.height, 1], kind);
      assert.ok(shot.palette.length > 0, `${kind}: not indexed`);
      let differ = 0;
      for (let i = 0; i < shot.samples.length; ++i)
        if (shot.palette[shot.samples[i]].some((channel, c) => channel !== native43.palette[native43.samples[i]][c])) differ += 1;
      assert.equal(differ, 0, `${kind}: pixels differing from the native 4:3 shot`);
    }
  } finally {
    await page.close();
  }
});

test("at 1024 x 768 the picture stays where it is when Return starts the demonstration", { timeout: testLimitMs }, async () => {
  const page = await launch({ width: 1024, height: 768 });
  try {
    const area = "JSON.stringify(document.getElementById('screen').getBoundingClientRect())";
    await page.send("Page.navigate", { url: server.url });
    await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
    const before = await page.evaluate(area);
    await press(page, { key: "Enter", code: "Enter", keyCode: 13, text: "\r" });
    await waitFor(page, "window.ormitPage.pauses > 0");
    assert.equal(await page.evaluate(area), before);
  } finally {
    await page.close();
  }
});

test("the 80-column text on fewer than 1280 device pixels keeps its dots whole across", { timeout: testLimitMs }, async () => {
  const page = await launch({ width: 1000, height: 700 });
  try {
    await page.send("Page.navigate", { url: server.url + "?keys=n%0D" });
    await waitFor(page, "window.ormitPage && window.ormitPage.ended");
    const native = nativeEndShot(["--keys=n\\r"]);
    await waitFor(page, "document.getElementById('picture').width === 640");
    const rect = JSON.parse(await page.evaluate("JSON.stringify(document.getElementById('picture').getBoundingClientRect())"));
    assert.equal(rect.width, 640, "a device pixel a dot across");
    assert.ok(rect.height > 2 * native.height, `not stretched down: ${rect.height}`);
    const { data } = await page.send("Page.captureScreenshot", { format: "png" });
    const screenshot = readPng(Buffer.from(data, "base64"));
    // At the middle of each dot row, every pixel across is its dot's colour.
    const wrong = [];
    for (let r = 0; r < native.height; ++r) {
      const y = Math.floor(rect.y + ((r + 0.5) * rect.height) / native.height);
      for (let x = 0; x < native.width; ++x) {
        const at = (y * screenshot.width + Math.round(rect.x) + x) * screenshot.channels;
        const expected = native.palette[native.samples[r * native.width + x]];
        if (expected.some((channel, c) => Math.abs(screenshot.samples[at + c] - channel) > 8)) wrong.push(`${x},${r}`);
      }
    }
    assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} dots blurred`);
  } finally {
    await page.close();
  }
});

test("a screen reader hears the prompt and each pass of the ticker, and reads the screen's rows with the answer typed", { timeout: testLimitMs }, async () => {
  const page = await launch();
  try {
    await page.send("Page.addScriptToEvaluateOnNewDocument", {
      source: `window.ormitSaid = [];
        document.addEventListener('DOMContentLoaded', () => {
          const said = document.getElementById('said');
          // Every text the region was given, also where the page gave it
          // two in one task (at full speed the program may run long before
          // it yields), which the region's text at callback time would hide.
          new MutationObserver((records) => {
            for (const record of records) {
              if (record.type === 'characterData') window.ormitSaid.push(record.target.data);
              else for (const node of record.addedNodes) window.ormitSaid.push(node.textContent);
            }
          }).observe(said, { childList: true, characterData: true, subtree: true });
        });`,
    });
    await page.send("Page.navigate", { url: server.url });
    await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
    assert.equal(await page.evaluate("document.getElementById('said').textContent"), "Demo program. Return or No?");
    assert.equal(await page.evaluate("document.getElementById('said').getAttribute('aria-live')"), "polite");

    // The rows hold what is typed at the prompt, which the live region does
    // not say again key by key.
    for (const character of "Hello") await press(page, { key: character, text: character });
    await waitFor(page, "document.getElementById('rows').textContent.includes('Hello')");
    assert.equal(await page.evaluate("document.getElementById('said').textContent"), "Demo program. Return or No?");
    await page.send("Accessibility.enable");
    const { nodes } = await page.send("Accessibility.getFullAXTree");
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const role = (node) => node.role?.value;
    const property = (node, name) => node.properties?.find((p) => p.name === name)?.value?.value;
    const shown = nodes.filter((node) => !node.ignored);
    const answer = shown.filter((node) => role(node) === "StaticText" && node.name?.value === "Demo program. Return or No? Hello");
    assert.equal(answer.length, 1, "the prompt's row with the answer, as text");
    // Not live: the rows do not chatter while the picture moves.
    for (let at = answer[0]; at; at = byId.get(at.parentId)) assert.equal(property(at, "live"), undefined, role(at));
    assert.ok(shown.some((node) => role(node) === "status" && property(node, "live") === "polite"), "the status a live region");

    // Each pass of the ticker is said once, the text typed in it; after the
    // end the rows are the screen as left.
    await page.send("Page.navigate", { url: server.url + "?speed=max&keys=Hello%20there%0D&cycles=1&attract=1" });
    await waitFor(page, "window.ormitPage && window.ormitPage.ended", 60000);
    const said = JSON.parse(await page.evaluate("JSON.stringify(window.ormitSaid)"));
    assert.equal(said[0], "Demo program. Return or No?");
    const passes = said.filter((text) => text.startsWith("Ticker: "));
    assert.equal(passes[0], "Ticker: Computer Hello there Ormit");
    assert.ok(passes.length >= 2 && passes.slice(1).every((text) => text.includes("there")), said.join(" | "));
    assert.equal(said[said.length - 1].startsWith("Demo program. Return or No?"), true, said.join(" | "));
    assert.equal(await page.evaluate("document.getElementById('status').textContent"), "The program has ended.");
    const rows = JSON.parse(await page.evaluate("JSON.stringify(Array.from(document.getElementById('rows').children, (row) => row.textContent))"));
    assert.deepEqual(rows.filter((row) => row !== ""), ["Demo program. Return or No?"]);
  } finally {
    await page.close();
  }
});

test("while the picture moves the screen's rows are set again at most once a second, and still follow it", { timeout: testLimitMs }, async () => {
  const page = await launch();
  try {
    await page.send("Page.addScriptToEvaluateOnNewDocument", {
      source: `window.ormitRowsSet = [];
        document.addEventListener('DOMContentLoaded', () => {
          new MutationObserver(() => window.ormitRowsSet.push(performance.now()))
            .observe(document.getElementById('rows'), { childList: true, characterData: true, subtree: true });
        });`,
    });
    await page.send("Page.navigate", { url: server.url + "?keys=%0D" });
    await waitFor(page, "window.ormitPage && window.ormitPage.pauses > 0");
    const from = JSON.parse(await page.evaluate("JSON.stringify([performance.now(), window.ormitPage.pauses])"));
    await waitFor(page, `window.ormitPage.pauses >= ${from[1] + 30}`, 60000);
    const [to, sets] = JSON.parse(await page.evaluate(
      `JSON.stringify([performance.now(), window.ormitRowsSet.filter((at) => at > ${from[0]}).length])`));
    const seconds = (to - from[0]) / 1000;
    assert.ok(sets >= 1 && sets <= Math.ceil(seconds) + 1, `${sets} sets of the rows in ${seconds.toFixed(1)} s of 30 pictures`);
  } finally {
    await page.close();
  }
});

// axe-core's rules, as it runs them unless told otherwise (the landmark and
// heading rules among them), on the page as it is now, with the pointer
// over it: the controls shown, embedded too, and no longer fading in.
const axeFile = path.join(path.dirname(fileURLToPath(import.meta.url)), "node_modules/axe-core/axe.min.js");
// The test script says when npm could not reach its registry; a missing
// axe-core fails the test otherwise.
const axeSkipped = process.env.ORMIT_NPM_UNREACHABLE === "1" && !existsSync(axeFile)
  ? "axe-core could not be installed: the npm registry could not be reached" : false;
let axeSource = null;
async function axeViolations(page, { width, height }) {
  await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: width / 2, y: height / 2 });
  await waitFor(page, "getComputedStyle(document.getElementById('bar')).opacity === '1'");
  axeSource ??= readFileSync(axeFile, "utf8");
  await page.evaluate(axeSource);
  return JSON.parse(await page.evaluate(`axe.run(document).then((result) => JSON.stringify(result.violations
    .map((rule) => rule.id + ": " + rule.nodes.map((node) => node.target.join(" ")).join(", "))))`, true));
}

test("axe-core finds no violation at the prompt, during the picture and after the end, alone and embedded", { timeout: testLimitMs, skip: axeSkipped }, async () => {
  const kinds = [
    { kind: "the page", query: "", options: { width: 800, height: 700 } },
    { kind: "embedded", query: "embed=1", options: { width: 480, height: 360 } },
    { kind: "on a phone", query: "", options: { width: 393, height: 851, scale: 2.75, mobile: true } },
  ];
  for (const { kind, query, options } of kinds) {
    const page = await launch(options);
    try {
      await page.send("Page.navigate", { url: server.url + "?" + query });
      await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
      assert.deepEqual(await axeViolations(page, options), [], `${kind}, at the prompt`);
      await press(page, { key: "Enter", code: "Enter", keyCode: 13, text: "\r" });
      await waitFor(page, "window.ormitPage.pauses > 0");
      assert.deepEqual(await axeViolations(page, options), [], `${kind}, during the picture`);
      await page.send("Page.navigate", { url: server.url + "?keys=n%0D&" + query });
      await waitFor(page, "window.ormitPage && window.ormitPage.ended");
      assert.deepEqual(await axeViolations(page, options), [], `${kind}, after the end`);
    } finally {
      await page.close();
    }
  }
});

test("embedded, the picture fills the frame alone, a click starts and the controls show on hover", { timeout: testLimitMs }, async () => {
  const page = await launch({ width: 480, height: 360 });
  try {
    await page.send("Page.navigate", { url: server.url + "?embed=1" });
    await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
    await waitFor(page, "document.getElementById('picture').getBoundingClientRect().height > 300");
    const picture = JSON.parse(await page.evaluate("JSON.stringify(document.getElementById('picture').getBoundingClientRect())"));
    assert.ok(picture.width <= 480 && picture.height === 360, JSON.stringify(picture));
    const bar = "getComputedStyle(document.getElementById('bar')).opacity";
    await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: 600, y: 600 });
    await waitFor(page, `${bar} === '0'`);
    const { x, y } = await middleOf(page, "picture");
    await click(page, x, y);
    await waitFor(page, "window.ormitPage.pauses > 0");
    await waitFor(page, `${bar} === '1'`);
    await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: 600, y: 600 });
    await waitFor(page, `${bar} === '0'`);
    assert.equal(await page.evaluate("window.ormitPage.ended"), false);
  } finally {
    await page.close();
  }
});

test("the service worker keeps the site: with the server gone the page comes to its prompt", { timeout: testLimitMs }, async () => {
  const own = await serve(site);
  const page = await launch();
  try {
    await page.send("Page.navigate", { url: own.url });
    await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
    await waitFor(page, "navigator.serviceWorker.controller !== null", 30000);
    const manifest = JSON.parse(await page.evaluate(`fetch(document.querySelector('link[rel=manifest]').href)
      .then((r) => r.text())`, true));
    assert.equal(manifest.display, "standalone");
    const icons = await page.evaluate(`Promise.all(${JSON.stringify(manifest.icons.map((icon) => icon.src))}
      .map((src) => fetch(src).then((r) => r.ok && r.headers.get('Content-Type') === 'image/png')))
      .then((all) => all.every(Boolean))`, true);
    assert.equal(icons, true, "icons of the manifest");
    own.close();
    await page.send("Page.navigate", { url: own.url + "?speed=2" });
    await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0", 30000);
    assert.equal(await page.evaluate("window.ormitPage.ended"), false);
  } finally {
    await page.close();
    own.close();
  }
});
