// What both kinds of test share: where the site and the native program are,
// and the native program's shots of the same run.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { readPng } from "./png.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const site = path.resolve(root, process.env.ORMIT_WEB_SITE ?? "build-web/site");
export const nativeProgram = path.resolve(root, process.env.ORMIT_NATIVE ?? "build-tests/src/app/ormit-demo");
// A test still running after this long has hung: two minutes, generous on a
// busy machine.
export const testLimitMs = 120_000;

// The native headless program's shots when counted empty loops 1..count
// begin, with Return typed at the first prompt: one indexed picture each,
// for as many pauses as the run has.
export function nativeShots(count) {
  const folder = mkdtempSync(path.join(tmpdir(), "ormit-web-"));
  try {
    const shots = [];
    for (let pause = 1; pause <= count; ++pause) shots.push(`--shot=${pause}:${path.join(folder, pause + ".png")}`);
    // What it says goes into the error, should it fail.
    execFileSync(nativeProgram, ["--display=headless", "--keys=\\r", ...shots], { stdio: "pipe" });
    const pictures = [];
    for (let pause = 1; pause <= count; ++pause) {
      const file = path.join(folder, pause + ".png");
      if (!existsSync(file)) break;
      pictures.push(readPng(readFileSync(file)));
    }
    return pictures;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The native headless program's screen when it ends, with these arguments:
// the indexed picture.
export function nativeEndShot(args) {
  const folder = mkdtempSync(path.join(tmpdir(), "ormit-web-"));
  try {
    const file = path.join(folder, "end.png");
    execFileSync(nativeProgram, ["--display=headless", ...args, "--shot=end:" + file], { stdio: "pipe" });
    return readPng(readFileSync(file));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// What the native program says first on stderr when it refuses arguments,
// without its "ormit-demo: ".
export function nativeRefusal(args) {
  const run = spawnSync(nativeProgram, args, { encoding: "utf8" });
  if (run.status !== 2) throw new Error(`status ${run.status} for a refusal: ${run.stderr}`);
  return run.stderr.split("\n")[0].replace(/^ormit-demo: /, "");
}

// The longest keys both take: the script's bound in bytes.
export const longestKeys = 65536;
