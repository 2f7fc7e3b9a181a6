// The browser's processor time for the page animating at the original pace,
// against a floor page in the same browser that puts a whole 320 x 200
// ImageData and scales it onto a canvas of the page's picture's size ten
// times a second. Each round the page, the floor and the page at its prompt
// run at once, each in a fresh browser of its own, and are measured over the
// same seconds: what else the machine does (which moves one share by half
// from minute to minute) weighs on all of them alike. Printed, never
// asserted. Run inside a private network namespace, like the tests:
//
//   unshare -n sh -c 'ip link set lo up && node tests/web/cpu.mjs [ROUNDS] [SECONDS]'
//
// Five rounds of 30 s each by default. The line before the last gives the
// spread, the lowest and highest of the rounds; the last line is
// "page% floor% ratio", medians of the rounds (the ratio the median of each
// round's page over floor); at the prompt the page's share is printed too.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, serve, waitFor } from "./browser.mjs";
import { cpuSeconds } from "./cpu-time.mjs";
import { site } from "./program.mjs";

const rounds = Number(process.argv[2] ?? 5);
const seconds = Number(process.argv[3] ?? 30);
// Long enough after the start for the browser to have compiled the page's
// script and program at their last tier.
const settleMs = 5000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values, digits) => `${Math.min(...values).toFixed(digits)} to ${Math.max(...values).toFixed(digits)}`;
const floorPage = readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), "floor.html"));

// A fresh browser on url, once ready is true there.
async function opened(url, ready) {
  const page = await launch({ width: 800, height: 660 });
  try {
    await page.send("Page.navigate", { url });
    await waitFor(page, ready, 30000);
    return page;
  } catch (error) {
    await page.close();
    throw error;
  }
}

// The share of a core of each browser, over the same seconds.
async function shares(pages) {
  await sleep(settleMs);
  const before = pages.map((page) => cpuSeconds(page.pid));
  await sleep(seconds * 1000);
  return pages.map((page, i) => ((cpuSeconds(page.pid) - before[i]) / seconds) * 100);
}

const server = await serve(site, { "floor.html": floorPage });
try {
  const pages = [];
  const floors = [];
  const prompts = [];
  const ratios = [];
  for (let round = 0; round < rounds; ++round) {
    const open = [];
    try {
      open.push(await opened(server.url + "?keys=%0D", "window.ormitPage && window.ormitPage.pauses > 0"));
      // The floor draws the real page's picture: its canvas's size and the
      // size it is shown at.
      const size = JSON.parse(await open[0].evaluate(`(() => { const p = document.getElementById('picture');
        return JSON.stringify({ width: p.width, height: p.height, shownWidth: parseFloat(p.style.width),
          shownHeight: parseFloat(p.style.height) }); })()`));
      open.push(await opened(server.url + "floor.html?" + new URLSearchParams(size), "window.floorFrames > 0"));
      open.push(await opened(server.url, "window.ormitPage && window.ormitPage.promptMs !== null"));
      const [page, floor, prompt] = await shares(open);
      pages.push(page);
      floors.push(floor);
      prompts.push(prompt);
      ratios.push(page / floor);
      console.log(`round ${round + 1}: page ${page.toFixed(2)} %, floor ${floor.toFixed(2)} %, ` +
        `at the prompt ${prompt.toFixed(2)} % of a core (picture ${size.width} x ${size.height})`);
    } finally {
      await Promise.all(open.map((page) => page.close()));
    }
  }
  console.log(`at the prompt: ${median(prompts).toFixed(2)} % of a core, median`);
  console.log(`spread: page ${spread(pages, 2)} %, floor ${spread(floors, 2)} %, ratio ${spread(ratios, 3)}`);
  console.log(`${median(pages).toFixed(3)} ${median(floors).toFixed(3)} ${median(ratios).toFixed(3)}`);
} finally {
  server.close();
}
