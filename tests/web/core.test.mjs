// The core as WebAssembly under Node: the module loaded from its file, Return
// typed, the demonstration run at full speed to the second prompt, where N
// and Return end it. Every counted empty loop's picture must be the native
// program's, index for index: the same core gives the same pixels.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { site, nativeShots, nativeRefusal, longestKeys, testLimitMs } from "./program.mjs";

// The program in the module, driven by a page of its own: full speed (asked
// for as the page's speed box asks), keys from a list, waits that only let
// Node's event loop run.
// onKeyAwaited(pauses) answers the keys to type when the program waits for
// one, after that many pauses; onPause(pause, control) may hand the run's
// controls over as the page does (control(what) with what the page's
// takeControl answers), and states holds what the program said of them.
function runInNode(parameters, onKeyAwaited = () => [], onPause = () => {}) {
  const createOrmitDemo = createRequire(import.meta.url)(path.join(site, "ormit-demo.js"));
  const pauses = [];
  const lines = [];
  let keys = [];
  let keyWaits = 0;
  let wake = null;
  const controls = [0];
  const states = [];
  const control = (what) => {
    controls.push(what);
    if (wake) wake();
  };
  const run = new Promise((resolve, reject) => {
    const page = {
      takeKey: () => (keys.length > 0 ? keys.shift() : -1),
      takeControl: () => (controls.length > 0 ? controls.shift() : -1),
      controlsAre: (paused, speed) => states.push({ paused, speed }),
      wait: (ms) =>
        new Promise((done) => {
          wake = done;
          if (ms >= 0) setTimeout(done, ms);
        }),
      show: () => {},
      setSpeed: () => {},
      pauseBegins: (pause, heap, pointer, width, height) => {
        pauses.push({ pause, width, height, indices: Uint8Array.from(heap.subarray(pointer, pointer + width * height)) });
        onPause(pause, control);
      },
      keyAwaited: () => {
        keyWaits += 1;
        const typed = onKeyAwaited(pauses.length);
        if (typed.length > 0) {
          keys = keys.concat(typed);
          if (wake) wake();
        }
      },
      ended: (status) => resolve({ status, pauses, keyWaits, lines, states }),
      failed: (message) => reject(new Error(message)),
    };
    createOrmitDemo({
      arguments: parameters,
      wasmBinary: readFileSync(path.join(site, "ormit-demo.wasm")),
      page,
      print: (line) => lines.push(line),
      printErr: (line) => lines.push(line),
    }).catch(reject);
  });
  // Under Node the module hands the program's exit status to the process;
  // the test's own outcome is what counts.
  return run.finally(() => {
    process.exitCode = 0;
  });
}

const N = 78;
const RETURN = 13;

// What the page's takeControl answers for the pause and the speed keys.
const PAUSE = -2;
const FASTER = -3;
const SLOWER = -4;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Pause and speed hand the Host nothing but its clock's pace: the pictures
// are the native program's however the run is halted and hurried.
const cycles = [
  { kind: "at full speed", onPause: () => {}, states: [{ paused: false, speed: 0 }] },
  {
    kind: "halted for a while, slower, then at full speed again",
    // At pause 20 the pause and a slower speed at once; held for a while,
    // then let go on; at pause 60 faster again.
    onPause: (pause, control, held) => {
      if (pause === 20) {
        control(PAUSE);
        control(SLOWER);
        held.push(sleep(150).then(async () => {
          const before = held.pauses();
          await sleep(300);
          held.counts = [before, held.pauses()];
          control(PAUSE);
        }));
      } else if (pause === 60) {
        control(FASTER);
      }
    },
    states: [{ paused: false, speed: 0 }, { paused: true, speed: 8 }, { paused: false, speed: 8 }, { paused: false, speed: 0 }],
  },
];

test("every pause of a cycle shows the native program's picture, index for index, paused and sped as it may be", { timeout: testLimitMs }, async () => {
  let native = null;
  for (const { kind, onPause, states } of cycles) {
    // The second prompt is the first wait for a key after the pauses began.
    let answered = false;
    const held = [];
    let count = () => 0;
    held.pauses = () => count();
    const running = runInNode(["keys=\r"], (pauses) => {
      if (pauses === 0 || answered) return [];
      answered = true;
      return [N, RETURN];
    }, (pause, control) => {
      count = () => pause;
      onPause(pause, control, held);
    });
    const run = await running;
    await Promise.all(held);
    assert.equal(run.status, 0, kind);
    // Return at the first prompt, N and Return at the second.
    assert.equal(run.keyWaits, 3, kind);
    assert.deepEqual(run.states, states, kind);
    if (held.counts) assert.equal(held.counts[0], held.counts[1], `${kind}: the pause did not hold`);
    // A cycle has a frame for every step of the ticker: far more than a few.
    assert.ok(run.pauses.length > 100, `${kind}: only ${run.pauses.length} pauses`);
    native ??= nativeShots(run.pauses.length + 1);
    assert.equal(native.length, run.pauses.length, `${kind}: the native run has as many pauses`);
    let equal = 0;
    for (const [i, shot] of native.entries()) {
      const web = run.pauses[i];
      assert.equal(web.pause, i + 1);
      assert.deepEqual([web.width, web.height], [shot.width, shot.height]);
      assert.ok(Buffer.from(web.indices).equals(Buffer.from(shot.samples)), `${kind}: pause ${i + 1} differs`);
      ++equal;
    }
    console.log(`frame equality ${kind}: ${equal} of ${native.length} pauses equal, index for index`);
  }
});

test("the keys of the URL are read as the native --keys reads them, and a bad parameter is reported", { timeout: testLimitMs }, async () => {
  const ended = await runInNode(["keys=n\\r", "speed=max"]);
  assert.deepEqual([ended.status, ended.keyWaits, ended.pauses.length], [0, 2, 0]);
  await assert.rejects(runInNode(["keys=\\"]), /keys: a lone backslash/);
  await assert.rejects(runInNode(["speed=fast"]), /bad speed 'fast'/);
  await assert.rejects(runInNode(["colour=green"]), /unknown parameter 'colour'/);
  await assert.rejects(runInNode(["monitor=blue"]), /unknown monitor 'blue'/);
  await assert.rejects(runInNode(["attract=0"]), /bad attract time '0'/);
});

test("keys up to the bound fit in the module's heap; beyond it they are refused as the native program refuses them", { timeout: testLimitMs }, async () => {
  // N and Return end the run at its first prompt; the rest is never typed.
  const longest = "N\\r" + "x".repeat(longestKeys - 3);
  assert.equal((await runInNode(["keys=" + longest])).status, 0);
  const refusal = nativeRefusal(["--display=headless", "--keys=" + longest + "x"]);
  assert.match(refusal, /^bad keys: /);
  await assert.rejects(runInNode(["keys=" + longest + "x"]), (error) => error.message === refusal);
});

test("the parameters take the values and limits of their options", { timeout: testLimitMs }, async () => {
  // N and Return end the run at its first prompt, whatever the number of cycles.
  assert.equal((await runInNode(["keys=n\\r", "cycles=5000"])).status, 0);
  assert.equal((await runInNode(["keys=n\\r", "cycles=1000000", "attract"])).status, 0);
  for (const [parameter, option] of [["cycles=1000001", "--cycles=1000001"], ["attract=3601", "--attract=3601"]]) {
    const refusal = nativeRefusal(["--display=headless", option]);
    await assert.rejects(runInNode([parameter]), (error) => error.message === refusal);
  }
});

test("unattended, nobody answers: the cycles run on until their number", { timeout: testLimitMs }, async () => {
  const run = await runInNode(["speed=max", "attract=1", "cycles=2", "monitor=green"]);
  assert.equal(run.status, 0);
  assert.equal(run.pauses.length, 2 * 202);
});
