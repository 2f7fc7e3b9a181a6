// The site in a real browser: headless Chromium loads it from a local server.
// With ?keys=%0D a screenshot after a budget of virtual time shows the still
// picture in 4:3, each of its four colours where the native program puts it;
// N and Return typed into the page end the program, and the page says so;
// a bad parameter is reported in the page; the pause holds the program, and
// paused and sped the page shows the native program's pictures; the
// program wakes once a picture, and at the prompt for the cursor alone; a
// module that aborts or throws is reported in one sentence; Start again
// keeps the settings the page shows; keys on the page's controls stay
// theirs; a page that cannot run the program says what to do.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, loadOnVirtualTime, serve, waitFor, press } from "./browser.mjs";
import { readFileSync } from "node:fs";
import path from "node:path";
import { readPng } from "./png.mjs";
import { site, nativeShots, nativeRefusal, longestKeys, testLimitMs } from "./program.mjs";

let server;
before(async () => {
  server = await serve(site);
});
after(() => server.close());

// A screen's channels may differ this much from the colour asked for.
const tolerance = 8;

test("the still picture shows in 4:3 with its four colours where the native program has them", { timeout: testLimitMs }, async () => {
  // The dots that keep one colour at every pause of the cycle: where the
  // picture stands still while the animation plays.
  const shots = nativeShots(1000);
  const still = shots[0];
  const steady = [];
  for (let i = 0; i < still.samples.length; ++i)
    if (shots.every((shot) => shot.samples[i] === still.samples[i])) steady.push(i);

  const page = await launch();
  try {
    await loadOnVirtualTime(page, server.url + "?keys=%0D", 4000);
    const state = await page.evaluate("JSON.stringify(window.ormitPage)");
    assert.ok(JSON.parse(state).pauses >= 1, `the animation has not begun: ${state}`);
    const rect = JSON.parse(await page.evaluate("JSON.stringify(document.getElementById('picture').getBoundingClientRect())"));
    assert.ok(Math.abs(rect.width * 3 - rect.height * 4) <= 4, `not 4:3: ${rect.width} x ${rect.height}`);
    assert.ok(rect.width >= 640, `smaller than expected: ${rect.width}`);
    const { data } = await page.send("Page.captureScreenshot", { format: "png" });
    const screenshot = readPng(Buffer.from(data, "base64"));

    const colourAt = (i) => {
      const x = Math.floor(rect.x + ((i % 320) + 0.5) * (rect.width / 320));
      const y = Math.floor(rect.y + (Math.floor(i / 320) + 0.5) * (rect.height / 200));
      const at = (y * screenshot.width + x) * screenshot.channels;
      return [screenshot.samples[at], screenshot.samples[at + 1], screenshot.samples[at + 2]];
    };
    const seen = [0, 0, 0, 0];
    const wrong = [];
    for (const i of steady) {
      const index = still.samples[i];
      const expected = still.palette[index];
      const shown = colourAt(i);
      if (shown.every((channel, c) => Math.abs(channel - expected[c]) <= tolerance)) seen[index] += 1;
      else if (wrong.length < 5) wrong.push(`dot ${i % 320},${Math.floor(i / 320)}: ${shown} for ${expected}`);
    }
    assert.deepEqual(wrong, []);
    // Each of the four colours is seen, in thousands of dots.
    for (const [index, count] of seen.entries()) assert.ok(count > 1000, `colour ${index} at ${count} dots only`);
    console.log(`page picture: ${steady.length} steady dots of 64000 as the native program has them`);
  } finally {
    await page.close();
  }
});

test("N and Return typed into the page end the program; the page says so and starts again", { timeout: testLimitMs }, async () => {
  const page = await launch();
  try {
    await page.send("Page.navigate", { url: server.url });
    await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
    const promptMs = await page.evaluate("window.ormitPage.promptMs");
    console.log(`page: the prompt ${promptMs.toFixed(0)} ms after the page began to load`);
    await press(page, { key: "N", code: "KeyN", keyCode: 78, text: "N" });
    await press(page, { key: "Enter", code: "Enter", keyCode: 13, text: "\r" });
    await waitFor(page, "window.ormitPage.ended");
    assert.match(await page.evaluate("document.getElementById('status').textContent"), /has ended/);
    assert.equal(await page.evaluate("document.getElementById('again').hidden"), false);
    await page.evaluate("document.getElementById('again').click()");
    await waitFor(page, "!window.ormitPage.ended && window.ormitPage.prompts > 2");
  } finally {
    await page.close();
  }
});

test("a parameter the program cannot take is reported in the page", { timeout: testLimitMs }, async () => {
  const page = await launch();
  try {
    await page.send("Page.navigate", { url: server.url + "?speed=fast" });
    await waitFor(page, "window.ormitPage && window.ormitPage.ended");
    assert.match(await page.evaluate("document.getElementById('status').textContent"), /could not run: bad speed 'fast'/);
    assert.equal(await page.evaluate("document.getElementById('again').hidden"), false);
  } finally {
    await page.close();
  }
});

test("keys beyond the bound are refused in the page in the native program's words", { timeout: testLimitMs }, async () => {
  const keys = "x".repeat(longestKeys + 1);
  const refusal = nativeRefusal(["--display=headless", "--keys=" + keys]);
  const page = await launch();
  try {
    await page.send("Page.navigate", { url: server.url + "?keys=" + keys });
    await waitFor(page, "window.ormitPage && window.ormitPage.ended");
    assert.equal(await page.evaluate("document.getElementById('status').textContent"), "The program could not run: " + refusal);
    assert.equal(await page.evaluate("document.getElementById('again').hidden"), false);
  } finally {
    await page.close();
  }
});

test("a parameter given twice is refused in the page in the native program's words", { timeout: testLimitMs }, async () => {
  const cases = [
    { query: "?speed=2&speed=4", args: ["--speed=2", "--speed=4"] },
    { query: "?attract&keys=%0D&attract=7", args: ["--attract", "--keys=\\r", "--attract=7"] },
  ];
  const page = await launch();
  try {
    for (const { query, args } of cases) {
      const refusal = nativeRefusal(["--display=headless", ...args]);
      await page.send("Page.navigate", { url: server.url + query });
      await waitFor(page, "window.ormitPage && window.ormitPage.ended");
      assert.equal(await page.evaluate("document.getElementById('status').textContent"), "The program could not run: " + refusal, query);
    }
  } finally {
    await page.close();
  }
});

// The module as served, but its first run fails once it has waited: it asks
// its own allocator for more than its fixed heap (an abort), or a call of
// the page's throws through it. The runs after it are left alone.
const faultyModule = `${readFileSync(path.join(site, "ormit-demo.js"), "utf8")}
createOrmitDemo = ((create) => {
  let runs = 0;
  return (options) => {
    if (++runs > 1) return create(options);
    const { wait, takeKey } = options.page;
    let waited = false;
    options.page.wait = (ms) => wait(ms).then(() => { waited = true; });
    options.page.takeKey = () => {
      if (waited && location.hash === "#memory") options._malloc(64 * 1024 * 1024);
      if (waited && location.hash === "#throw") throw new TypeError("a call of the page failed");
      return takeKey();
    };
    return create(options);
  };
})(createOrmitDemo);
`;

test("a module that aborts or throws is reported in one sentence, and the page starts again", { timeout: testLimitMs }, async () => {
  const faulty = await serve(site, { "ormit-demo.js": faultyModule });
  const cases = [
    { hash: "#memory", sentence: "The program ran out of memory and has stopped.", report: /Aborted\(OOM\)/ },
    { hash: "#throw", sentence: "The program has stopped on a failure of its own.", report: /a call of the page failed/ },
  ];
  try {
    for (const { hash, sentence, report } of cases) {
      const page = await launch();
      try {
        await page.send("Page.navigate", { url: faulty.url + hash });
        await waitFor(page, "window.ormitPage && window.ormitPage.ended");
        assert.equal(await page.evaluate("document.getElementById('status').textContent"), sentence, hash);
        assert.match(await page.evaluate("document.getElementById('report').textContent"), report, hash);
        assert.equal(await page.evaluate("document.getElementById('again').hidden"), false, hash);
        // The new run comes to a prompt of its own.
        const prompts = await page.evaluate("window.ormitPage.prompts");
        await page.evaluate("document.getElementById('again').click()");
        await waitFor(page, `!window.ormitPage.ended && window.ormitPage.prompts > ${prompts}`);
      } finally {
        await page.close();
      }
    }
  } finally {
    faulty.close();
  }
});

test("the pause holds the program until it is let go on", { timeout: testLimitMs }, async () => {
  const page = await launch();
  try {
    await page.send("Page.navigate", { url: server.url + "?keys=%0D&speed=8" });
    await waitFor(page, "window.ormitPage && window.ormitPage.pauses > 0");
    await page.evaluate("document.getElementById('pause').click()");
    const held = await page.evaluate("window.ormitPage.pauses");
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await page.evaluate("window.ormitPage.pauses"), held);
    await page.evaluate("document.getElementById('pause').click()");
    await waitFor(page, `window.ormitPage.pauses > ${held}`);
  } finally {
    await page.close();
  }
});

// The module as served, keeping a hash of the picture of each pause begun.
const hashingModule = `${readFileSync(path.join(site, "ormit-demo.js"), "utf8")}
window.ormitHashes = [];
createOrmitDemo = ((create) => (options) => {
  const pauseBegins = options.page.pauseBegins;
  options.page.pauseBegins = (pause, heap, indices, width, height) => {
    let hash = 0x811c9dc5;
    for (let i = indices; i < indices + width * height; ++i) hash = Math.imul(hash ^ heap[i], 0x01000193) >>> 0;
    window.ormitHashes.push(hash);
    pauseBegins(pause, heap, indices, width, height);
  };
  return create(options);
})(createOrmitDemo);
`;
const fnv1a = (bytes) => bytes.reduce((hash, byte) => Math.imul(hash ^ byte, 0x01000193) >>> 0, 0x811c9dc5);

test("paused by the key, let go on and sped by the keys and the box, the page shows the native program's pictures", { timeout: testLimitMs }, async () => {
  const hashing = await serve(site, { "ormit-demo.js": hashingModule });
  const page = await launch();
  const ctrl = 2;
  try {
    await page.send("Page.navigate", { url: hashing.url + "?keys=%0D&speed=4" });
    await waitFor(page, "window.ormitPage && window.ormitPage.pauses >= 20", 30000);
    await press(page, { key: "p", code: "KeyP", keyCode: 80, modifiers: ctrl });
    const held = await page.evaluate("window.ormitPage.pauses");
    await new Promise((resolve) => setTimeout(resolve, 400));
    assert.equal(await page.evaluate("window.ormitPage.pauses"), held, "the pause did not hold");
    await press(page, { key: "=", code: "Equal", keyCode: 187, modifiers: ctrl });
    await press(page, { key: "Pause", code: "Pause", keyCode: 19 });
    await waitFor(page, `window.ormitPage.pauses > ${held + 10}`, 30000);
    await page.evaluate("const s = document.getElementById('speed'); s.value = '0'; s.dispatchEvent(new Event('change'))");
    // The second prompt: the cycle has run whole.
    await waitFor(page, "window.ormitPage.prompts >= 2", 60000);
    assert.deepEqual(JSON.parse(await page.evaluate(`JSON.stringify({ pause: document.getElementById('pause').textContent,
      speed: document.getElementById('speed').value })`)), { pause: "Pause", speed: "0" });
    const hashes = JSON.parse(await page.evaluate("JSON.stringify(window.ormitHashes)"));
    const native = nativeShots(hashes.length + 1);
    assert.equal(hashes.length, native.length, "as many pauses as the native run");
    native.forEach((shot, i) => assert.equal(hashes[i], fnv1a(shot.samples), `pause ${i + 1} differs`));
  } finally {
    await page.close();
    hashing.close();
  }
});

// The module as served, counting the page's waits for the program, the
// pictures it is given and the animation frames it asks for.
const wakeCountingModule = `${readFileSync(path.join(site, "ormit-demo.js"), "utf8")}
window.ormitCounts = { waits: 0, shows: 0, frames: 0 };
window.requestAnimationFrame = ((request) => (callback) => {
  window.ormitCounts.frames += 1;
  return request(callback);
})(window.requestAnimationFrame);
createOrmitDemo = ((create) => (options) => {
  const { wait, show } = options.page;
  options.page.wait = (ms) => { window.ormitCounts.waits += 1; return wait(ms); };
  options.page.show = (...shown) => { window.ormitCounts.shows += 1; return show(...shown); };
  return create(options);
})(createOrmitDemo);
`;

test("the program wakes once a picture while the animation runs, and at the prompt only for the cursor's blink", { timeout: testLimitMs }, async () => {
  const counting = await serve(site, { "ormit-demo.js": wakeCountingModule });
  const counts = async (page) => JSON.parse(await page.evaluate(
    "JSON.stringify({ ...window.ormitCounts, pauses: window.ormitPage.pauses, ms: performance.now() })"));
  const cases = [
    { kind: "animating", query: "?keys=%0D", ready: "window.ormitPage.pauses > 0" },
    { kind: "at the prompt", query: "", ready: "window.ormitPage.promptMs !== null" },
  ];
  try {
    for (const { kind, query, ready } of cases) {
      const page = await launch();
      try {
        await page.send("Page.navigate", { url: counting.url + query });
        await waitFor(page, "window.ormitPage && " + ready, 30000);
        const before = await counts(page);
        await new Promise((resolve) => setTimeout(resolve, 2000));
        const after = await counts(page);
        const [waits, shows, frames, pauses] = ["waits", "shows", "frames", "pauses"].map((name) => after[name] - before[name]);
        const blinks = (after.ms - before.ms) / 267;
        // An animation frame is asked for only to draw a picture given.
        assert.ok(frames <= shows, `${kind}: ${frames} animation frames for ${shows} pictures`);
        if (kind === "animating") {
          // One picture a frame of the animation (a counted empty loop
          // each), one wait for it; a frame begun may be one more.
          assert.ok(pauses > 0, "the animation stood still");
          assert.ok(shows <= pauses + 2, `${shows} pictures for ${pauses} frames`);
          assert.ok(waits <= shows + 2, `${waits} waits for ${shows} pictures`);
        } else {
          assert.ok(waits <= blinks + 2, `${waits} waits at the prompt in ${blinks.toFixed(1)} blinks`);
          assert.ok(waits > 0, "the cursor does not blink");
        }
      } finally {
        await page.close();
      }
    }
  } finally {
    counting.close();
  }
});

// The module as served, counting the arguments of each run it is asked for.
const countingModule = `${readFileSync(path.join(site, "ormit-demo.js"), "utf8")}
window.ormitRuns = [];
createOrmitDemo = ((create) => (options) => {
  window.ormitRuns.push(options.arguments);
  return create(options);
})(createOrmitDemo);
`;

test("Start again runs with the settings the page shows, the address's but its keys and the speed chosen since", { timeout: testLimitMs }, async () => {
  const counting = await serve(site, { "ormit-demo.js": countingModule });
  const page = await launch();
  try {
    // The keys end the first run at its prompt, on the monitor asked for;
    // the new run waits at its own prompt for the visitor's keys.
    await page.send("Page.navigate", { url: counting.url + "?monitor=green&palette=dark-yellow&cycles=2&attract=7&keys=n%0D" });
    await waitFor(page, "window.ormitPage && window.ormitPage.ended");
    await page.evaluate("const s = document.getElementById('speed'); s.value = '2'; s.dispatchEvent(new Event('change'))");
    const prompts = Number(await page.evaluate("window.ormitPage.prompts"));
    await page.evaluate("document.getElementById('again').click()");
    await waitFor(page, "window.ormitRuns.length === 2", 30000);
    assert.deepEqual(JSON.parse(await page.evaluate("JSON.stringify(window.ormitRuns[1])")),
      ["monitor=green", "palette=dark-yellow", "cycles=2", "attract=7", "speed=2"]);
    await waitFor(page, `window.ormitPage.prompts > ${prompts}`, 30000);
    assert.equal(await page.evaluate("window.ormitPage.ended"), false, "the new run ended without keys");
    assert.equal(await page.evaluate("document.getElementById('monitor').value"), "green");
    // The prompt of the new run as the canvas shows it: in shades of green.
    const shades = JSON.parse(await page.evaluate(`(() => {
      const picture = document.getElementById('picture');
      const { data } = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height);
      let lit = 0, green = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] + data[i + 1] + data[i + 2] < 48) continue;
        lit += 1;
        if (data[i + 1] > data[i] + 32 && data[i + 1] > data[i + 2] + 32) green += 1;
      }
      return JSON.stringify({ lit, green });
    })()`));
    assert.ok(shades.lit > 100, `the prompt is not shown: ${JSON.stringify(shades)}`);
    assert.equal(shades.green, shades.lit, "dots not green");
  } finally {
    await page.close();
    counting.close();
  }
});

test("keys aimed at a control of the page are the control's, not the program's", { timeout: testLimitMs }, async () => {
  // Each control is focused and gets the keys that, in the program, would end
  // it at its prompt; afterwards Return typed on the page must still start
  // the demonstration.
  const controls = [
    { kind: "a text field", make: "document.createElement('input')", holds: "value" },
    { kind: "a text area", make: "document.createElement('textarea')", holds: "value" },
    {
      kind: "an editable part",
      make: "Object.assign(document.createElement('div'), { contentEditable: 'true' })",
      holds: "textContent",
    },
  ];
  const page = await launch();
  try {
    for (const { kind, make, holds } of controls) {
      await page.send("Page.navigate", { url: server.url });
      await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
      await page.evaluate(`(() => {
        const control = ${make};
        control.id = 'control';
        document.getElementById('bar').append(control);
        control.focus();
      })()`);
      await press(page, { key: "n", code: "KeyN", keyCode: 78, text: "n" });
      await press(page, { key: "Enter", code: "Enter", keyCode: 13, text: "\r" });
      await page.evaluate("document.getElementById('control').blur()");
      await press(page, { key: "Enter", code: "Enter", keyCode: 13, text: "\r" });
      await waitFor(page, "window.ormitPage.pauses > 0 || window.ormitPage.ended");
      assert.equal(await page.evaluate("window.ormitPage.ended"), false, kind);
      assert.match(await page.evaluate(`document.getElementById('control').${holds}`), /^n/, kind);
    }
    // Space ticks the unattended box, which starts the page again with it.
    await page.send("Page.navigate", { url: server.url });
    await waitFor(page, "window.ormitPage && window.ormitPage.prompts > 0");
    await page.evaluate("document.getElementById('attract').focus()");
    const loaded = page.once("Page.loadEventFired");
    await press(page, { key: " ", code: "Space", keyCode: 32, text: " " });
    await loaded;
    assert.equal(await page.evaluate("location.search"), "?attract=5");
    assert.equal(await page.evaluate("document.getElementById('attract').checked"), true);
  } finally {
    await page.close();
  }
});

test("a page that cannot run the program says in one sentence what to do", { timeout: testLimitMs }, async () => {
  const withoutModule = await serve(site, { "ormit-demo.wasm": null });
  const damaged = await serve(site, { "ormit-demo.wasm": "not a module" });
  const incomplete = "The site is incomplete, its program missing or damaged: build it again with scripts/build-web.sh.";
  const cases = [
    {
      kind: "JavaScript off",
      prepare: (page) => page.send("Emulation.setScriptExecutionDisabled", { value: true }),
      url: () => server.url,
      sentence: "This page needs JavaScript to run the demonstration.",
    },
    {
      kind: "no WebAssembly",
      prepare: (page) => page.send("Page.addScriptToEvaluateOnNewDocument", { source: "delete globalThis.WebAssembly;" }),
      url: () => server.url,
      sentence: /has no WebAssembly.*open the page in a current .*Firefox/,
    },
    { kind: "the .wasm missing", url: () => withoutModule.url, sentence: incomplete },
    { kind: "the .wasm damaged", url: () => damaged.url, sentence: incomplete },
    {
      kind: "opened as a file",
      url: () => "file://" + path.join(site, "index.html"),
      sentence: /serve the site over HTTP, for example with python3 -m http\.server -d build-web\/site\.$/,
    },
  ];
  try {
    for (const { kind, prepare, url, sentence } of cases) {
      const page = await launch();
      try {
        if (prepare) await prepare(page);
        await page.send("Page.navigate", { url: url() });
        // What the visitor reads where the page says how the program is, once
        // the page has loaded and says so.
        const said = `Array.from(document.querySelectorAll('#status, #bar > noscript'))
          .filter((element) => element.getClientRects().length > 0).map((element) => element.innerText).join(' | ')`;
        await waitFor(page, `document.readyState === 'complete' && !(${said}).includes('Loading…')`);
        const shown = await page.evaluate(said);
        if (typeof sentence === "string") assert.equal(shown, sentence, kind);
        else assert.match(shown, sentence, kind);
      } finally {
        await page.close();
      }
    }
  } finally {
    withoutModule.close();
    damaged.close();
  }
});
