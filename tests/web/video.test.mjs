// A WebM recording of the native program in a real browser: headless
// Chromium plays it in a <video> element to its end, and frames drawn to a
// canvas as they are shown are the GIF's, every pixel: the longest (the
// still picture) and the prompt at the end. The GIF of the same run is read
// by ffmpeg.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launch, serve } from "./browser.mjs";
import { nativeProgram, testLimitMs } from "./program.mjs";

let folder;
let server;
before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), "ormit-video-"));
  server = await serve(folder, {
    "video.html": '<!doctype html><video muted src="cycle.webm"></video><canvas></canvas>',
  });
});
after(() => {
  server.close();
  rmSync(folder, { recursive: true, force: true });
});

function haveFfmpeg() {
  return spawnSync("ffmpeg", ["-version"]).status === 0 && spawnSync("ffprobe", ["-version"]).status === 0;
}

// Each frame of the GIF: its start and its length in seconds.
function gifFrames(gif) {
  const probe = JSON.parse(execFileSync("ffprobe",
    ["-v", "error", "-show_entries", "frame=pts_time:format=duration", "-of", "json", gif]));
  const starts = probe.frames.map((frame) => Number(frame.pts_time));
  starts.push(Number(probe.format.duration));
  return starts.slice(0, -1).map((start, i) => ({ start, length: starts[i + 1] - start }));
}

// Frame number index of the GIF as RGB bytes, row by row.
function gifFrame(gif, index) {
  return execFileSync("ffmpeg", ["-v", "error", "-i", gif, "-vf", `select=eq(n\\,${index})`, "-fps_mode", "passthrough",
    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 1 << 28 });
}

// The pixels that differ between the canvas's RGBA and the GIF's RGB.
function differing(rgba, rgb) {
  let count = 0;
  for (let i = 0, j = 0; j < rgb.length; i += 4, j += 3)
    if (rgba[i] !== rgb[j] || rgba[i + 1] !== rgb[j + 1] || rgba[i + 2] !== rgb[j + 2]) ++count;
  return count;
}

// Plays the video to its end, drawing to the canvas each frame shown that
// starts at one of the given seconds: the canvas's RGBA of each, as base64.
// (A paused video shows what it played last, whatever it seeks to, in the
// headless browser: frames are taken as they play.)
const inPage = (starts) => `(async () => {
  const video = document.querySelector("video");
  const canvas = document.querySelector("canvas");
  const failed = new Promise((_, reject) => video.addEventListener("error",
    () => reject(new Error("the video does not play: " + (video.error && video.error.message)))));
  const event = (name) => Promise.race([failed, new Promise((resolve) => video.addEventListener(name, resolve, { once: true }))]);
  if (video.readyState < 1) await event("loadedmetadata");
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  const starts = ${JSON.stringify(starts)};
  const drawn = starts.map(() => null);
  const shown = (now, frame) => {
    const i = starts.findIndex((start) => Math.abs(start - frame.mediaTime) < 0.0005);
    if (i >= 0 && drawn[i] === null) {
      context.drawImage(video, 0, 0);
      const bytes = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let text = "";
      for (let k = 0; k < bytes.length; k += 0x8000) text += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
      drawn[i] = btoa(text);
    }
    video.requestVideoFrameCallback(shown);
  };
  video.requestVideoFrameCallback(shown);
  video.playbackRate = 2;
  const ended = event("ended");
  await video.play();
  await ended;
  return JSON.stringify({ width: video.videoWidth, height: video.videoHeight, duration: video.duration, drawn });
})()`;

test("a WebM recording plays to its end in Chromium, its frames the GIF's", { timeout: testLimitMs }, async (t) => {
  const webm = path.join(folder, "cycle.webm");
  const gif = path.join(folder, "cycle.gif");
  const recorded = spawnSync(nativeProgram, ["--display=headless", "--keys=\\r", `--record=${webm}`], { encoding: "utf8" });
  if (recorded.status === 2 && /records no WebM/.test(recorded.stderr)) return t.skip("the build records no WebM files");
  assert.equal(recorded.status, 0, recorded.stderr);
  if (!haveFfmpeg()) return t.skip("needs ffmpeg (scripts/setup.sh --tests installs it)");
  execFileSync(nativeProgram, ["--display=headless", "--keys=\\r", `--record=${gif}`], { stdio: "pipe" });

  const frames = gifFrames(gif);
  // The prompt at the end, in the last frame that lasts a blink of its
  // cursor (long enough to be shown at twice the pace), and the longest
  // frame before it.
  const prompt = frames.findLastIndex((frame) => frame.length >= 0.25);
  assert.ok(prompt > 1, `no frame of the GIF lasts a quarter of a second: ${JSON.stringify(frames)}`);
  let longest = 1;
  for (let i = 1; i < prompt; ++i) if (frames[i].length > frames[longest].length) longest = i;
  const sought = [longest, prompt];

  const page = await launch();
  try {
    const loaded = page.once("Page.loadEventFired");
    await page.send("Page.navigate", { url: server.url + "video.html" });
    await loaded;
    const { result, exceptionDetails } = await page.send("Runtime.evaluate",
      { expression: inPage(sought.map((index) => frames[index].start)), awaitPromise: true, returnByValue: true });
    assert.equal(exceptionDetails, undefined, exceptionDetails?.exception?.description ?? exceptionDetails?.text);
    const played = JSON.parse(result.value);
    assert.deepEqual([played.width, played.height], [640, 400]);
    const length = frames.at(-1).start + frames.at(-1).length;
    assert.ok(Math.abs(played.duration - length) < 0.002, `the video lasts ${played.duration} s, the GIF ${length} s`);
    sought.forEach((index, i) => {
      assert.ok(played.drawn[i], `frame ${index} (${frames[index].start} s) was not shown`);
      const count = differing(Buffer.from(played.drawn[i], "base64"), gifFrame(gif, index));
      assert.equal(count, 0, `${count} pixels of frame ${index} differ from the GIF's`);
    });
  } finally {
    await page.close();
  }
});
