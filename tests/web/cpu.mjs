// The browser's processor time for the page animating at the original pace,
// against a floor page in the same browser that puts a whole 320 x 200
// ImageData and scales it onto a canvas of the page's picture's size ten
// times a second. A fresh browser each time, page and floor alternately,
// round after round, the floor first in every other round (the machine's
// other work drifts over minutes, and a round's ratio is steadier than
// either share); printed, never asserted. Run inside a private network
// namespace, like the tests:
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

// The browser's share of a core over seconds, once ready is true.
async function share(url, ready) {
  const page = await launch({ width: 800, height: 660 });
  try {
    await page.send("Page.navigate", { url });
    await waitFor(page, ready, 30000);
    await sleep(settleMs);
    const before = cpuSeconds(page.pid);
    await sleep(seconds * 1000);
    return { percent: ((cpuSeconds(page.pid) - before) / seconds) * 100, page };
  } catch (error) {
    await page.close();
    throw error;
  }
}

const server = await serve(site, { "floor.html": floorPage });
try {
  const pages = [];
  const floors = [];
  const prompts = [];
  const ratios = [];
  // The real page's picture as the floor draws it: its canvas's size and
  // the size it is shown at, taken from the page's first round.
  let size = null;
  for (let round = 0; round < rounds; ++round) {
    const measureFloor = async () => {
      const floor = await share(server.url + "floor.html?" + new URLSearchParams(size), "window.floorFrames > 0");
      await floor.page.close();
      return floor;
    };
    const early = round % 2 === 1 ? await measureFloor() : null;
    const animating = await share(server.url + "?keys=%0D", "window.ormitPage && window.ormitPage.pauses > 0");
    size ??= JSON.parse(await animating.page.evaluate(`(() => { const p = document.getElementById('picture');
      return JSON.stringify({ width: p.width, height: p.height, shownWidth: parseFloat(p.style.width),
        shownHeight: parseFloat(p.style.height) }); })()`));
    await animating.page.close();
    const floor = early ?? (await measureFloor());
    const prompt = await share(server.url, "window.ormitPage && window.ormitPage.promptMs !== null");
    await prompt.page.close();
    pages.push(animating.percent);
    floors.push(floor.percent);
    prompts.push(prompt.percent);
    ratios.push(animating.percent / floor.percent);
    console.log(`round ${round + 1}: page ${animating.percent.toFixed(2)} %, floor ${floor.percent.toFixed(2)} %, ` +
      `at the prompt ${prompt.percent.toFixed(2)} % of a core (picture ${size.width} x ${size.height})`);
  }
  console.log(`at the prompt: ${median(prompts).toFixed(2)} % of a core, median`);
  console.log(`spread: page ${spread(pages, 2)} %, floor ${spread(floors, 2)} %, ratio ${spread(ratios, 3)}`);
  console.log(`${median(pages).toFixed(3)} ${median(floors).toFixed(3)} ${median(ratios).toFixed(3)}`);
} finally {
  server.close();
}
