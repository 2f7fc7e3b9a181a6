// A headless Chromium driven over its DevTools pipe, and a static server for
// the site on 127.0.0.1. Run inside a private network namespace: the browser
// looks outside even with its background networking switched off.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const types = {
  ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

// Serves the files of folder, and for a name in overrides its text there
// (null: no such file); resolves to { url, close }.
export function serve(folder, overrides = {}) {
  // Room in the request line for a URL far longer than the keys' bound
  // (Node's own limit is 16 KiB).
  const server = createServer({ maxHeaderSize: 1 << 20 }, (request, response) => {
    const name = path.basename(new URL(request.url, "http://127.0.0.1").pathname) || "index.html";
    try {
      if (overrides[name] === null) throw new Error("no such file");
      const body = overrides[name] ?? readFileSync(path.join(folder, name));
      response.writeHead(200, { "Content-Type": types[path.extname(name)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => {
          server.closeAllConnections();
          server.close();
        },
      }));
  });
}

export const chromiumFlags = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--mute-audio",
];

// Starts the browser; resolves to a page: send(method, params) for its one
// tab, on(method, handler) for its events, browser() for the pid, close().
// A phone: mobile, its scale, touch and no mouse. flags: more of the
// browser's own.
export async function launch({ width = 800, height = 700, scale = 1, mobile = false, flags: more = [] } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), "ormit-chromium-"));
  const program = process.env.ORMIT_CHROMIUM ?? "chromium-headless-shell";
  const flags = [...chromiumFlags, ...more, `--user-data-dir=${profile}`, "--remote-debugging-pipe"];
  // The sandbox cannot start as root; as anyone else it stays on.
  if (process.getuid() === 0) flags.push("--no-sandbox");
  const child = spawn(program, [...flags, "about:blank"], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (data) => (log += data));
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  let next = 1;
  const pending = new Map();
  const handlers = new Map();
  let received = Buffer.alloc(0);
  fromBrowser.on("data", (data) => {
    received = Buffer.concat([received, data]);
    for (let end = received.indexOf(0); end >= 0; end = received.indexOf(0)) {
      const message = JSON.parse(received.subarray(0, end).toString());
      received = received.subarray(end + 1);
      if (message.id !== undefined && pending.has(message.id)) {
        const { resolve, reject } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(`${message.error.message} (${JSON.stringify(message.error)})`));
        else resolve(message.result);
      } else if (message.method) {
        for (const handler of handlers.get(message.method) ?? []) handler(message.params);
      }
    }
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  function call(method, params = {}, sessionId = undefined) {
    const id = next++;
    toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
  }
  const { targetId } = await call("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await call("Target.attachToTarget", { targetId, flatten: true });
  const send = (method, params) => call(method, params, sessionId);
  await send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: scale, mobile });
  if (mobile) await send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await send("Page.enable");
  await send("Runtime.enable");
  return {
    send,
    on: (method, handler) => handlers.set(method, [...(handlers.get(method) ?? []), handler]),
    once: (method) =>
      new Promise((resolve) => {
        const list = handlers.get(method) ?? [];
        const handler = (params) => {
          handlers.set(method, (handlers.get(method) ?? []).filter((h) => h !== handler));
          resolve(params);
        };
        handlers.set(method, [...list, handler]);
      }),
    // The value of a JavaScript expression in the page (what its promise
    // gives, with awaitPromise).
    evaluate: async (expression, awaitPromise = false) => {
      const { result, exceptionDetails } = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise });
      if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.text}`);
      return result.value;
    },
    pid: child.pid,
    log: () => log,
    close: async () => {
      call("Browser.close").catch(() => {});
      const killer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(killer);
      // Helpers of the browser that are still going keep the pipes open.
      for (const stream of [child.stderr, toBrowser, fromBrowser]) stream.destroy();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Loads url on virtual time: the page's clock and timers run only as far as
// budget_ms, as fast as the page's work allows, and then stand still.
export async function loadOnVirtualTime(page, url, budgetMs) {
  await page.send("Emulation.setVirtualTimePolicy", { policy: "pause" });
  const started = page.once("Page.frameStartedLoading");
  await page.send("Page.navigate", { url });
  await started;
  const expired = page.once("Emulation.virtualTimeBudgetExpired");
  await page.send("Emulation.setVirtualTimePolicy", { policy: "pauseIfNetworkFetchesPending", budget: budgetMs });
  await expired;
}

// Polls the expression in the page until it is true; throws after timeout_ms.
export async function waitFor(page, expression, timeoutMs = 10000) {
  const start = Date.now();
  while (!(await page.evaluate(expression))) {
    if (Date.now() - start > timeoutMs) throw new Error(`still false after ${timeoutMs} ms: ${expression}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// A tap of a finger at x, y of the viewport.
export async function tap(page, x, y) {
  await page.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  await page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

// Types one key as a keyboard would: down (with its text), up; modifiers
// as DevTools counts them (2 for Ctrl).
export async function press(page, { key, code, keyCode, text, modifiers = 0 }) {
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, windowsVirtualKeyCode: keyCode, text, modifiers });
  await page.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: keyCode, modifiers });
}

// A click of the mouse's left button at x, y of the viewport.
export async function click(page, x, y) {
  await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
  await page.send("Input.dispatchMouseEvent", { type: "mousePressed", x, y, button: "left", clickCount: 1 });
  await page.send("Input.dispatchMouseEvent", { type: "mouseReleased", x, y, button: "left", clickCount: 1 });
}

// The middle of the element with this id, in the viewport.
export async function middleOf(page, id) {
  const rect = JSON.parse(await page.evaluate(`JSON.stringify(document.getElementById('${id}').getBoundingClientRect())`));
  return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
}

// The colour of each dot of a picture width x height as the canvas shows
// it, taken at the middle of the dot's pixels.
export async function canvasDots(page, width, height) {
  return JSON.parse(await page.evaluate(`(() => {
    const picture = document.getElementById('picture');
    const { data } = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height);
    const across = picture.width / ${width}, down = picture.height / ${height};
    const out = [];
    for (let y = 0; y < ${height}; ++y)
      for (let x = 0; x < ${width}; ++x) {
        const at = (Math.floor((y + 0.5) * down) * picture.width + Math.floor((x + 0.5) * across)) * 4;
        out.push([data[at], data[at + 1], data[at + 2]]);
      }
    return JSON.stringify(out);
  })()`));
}
