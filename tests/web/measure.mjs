// Figures of the site, printed, never asserted: its size gzipped, the time
// from loading the page to the prompt in headless Chromium, and the CPU
// share of the browser while the animation plays at the original pace.
// Run inside a private network namespace, like the tests:
//
//   unshare -n sh -c 'ip link set lo up && node tests/web/measure.mjs [--screenshot=FILE]'
//
// --screenshot writes the page as it shows the animation.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";
import { launch, serve, waitFor } from "./browser.mjs";
import { cpuSeconds } from "./cpu-time.mjs";
import { site } from "./program.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const screenshot = process.argv.find((argument) => argument.startsWith("--screenshot="))?.slice(13);
const server = await serve(site);
try {
  let gzipped = 0;
  for (const name of readdirSync(site)) gzipped += gzipSync(readFileSync(path.join(site, name)), { level: 9 }).length;
  console.log(`site: ${(gzipped / 1024).toFixed(1)} KiB gzipped (${readdirSync(site).join(", ")})`);

  const prompts = [];
  for (let run = 0; run < 5; ++run) {
    const page = await launch();
    await page.send("Page.navigate", { url: server.url });
    await waitFor(page, "window.ormitPage && window.ormitPage.promptMs !== null");
    prompts.push(await page.evaluate("window.ormitPage.promptMs"));
    await page.close();
  }
  prompts.sort((a, b) => a - b);
  console.log(`load to prompt: ${prompts.map((ms) => ms.toFixed(0)).join(", ")} ms (median ${prompts[2].toFixed(0)})`);

  const page = await launch({ width: 800, height: 660 });
  await page.send("Page.navigate", { url: server.url + "?keys=%0D" });
  await waitFor(page, "window.ormitPage && window.ormitPage.pauses > 0");
  await sleep(1000);
  const seconds = 10;
  const before = cpuSeconds(page.pid);
  const pausesBefore = await page.evaluate("window.ormitPage.pauses");
  await sleep(seconds * 1000);
  const used = cpuSeconds(page.pid) - before;
  const frames = (await page.evaluate("window.ormitPage.pauses")) - pausesBefore;
  console.log(`animating at the original pace: ${((used / seconds) * 100).toFixed(1)} % of a core ` +
    `(${used.toFixed(2)} s CPU in ${seconds} s, ${frames} frames, every process of the browser)`);
  if (screenshot) {
    const { data } = await page.send("Page.captureScreenshot", { format: "png" });
    writeFileSync(screenshot, Buffer.from(data, "base64"));
    console.log(`screenshot: ${screenshot}`);
  }
  await page.close();
} finally {
  server.close();
}
