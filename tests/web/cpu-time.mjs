// The processor time of a process and of every process below it, read from
// /proc.
import { readdirSync, readFileSync } from "node:fs";

const ticksPerSecond = 100;

// CPU seconds of the process and every process below it.
export function cpuSeconds(pid) {
  const children = new Map();
  const times = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const parent = Number(fields[1]);
      times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  let ticks = 0;
  const pending = [pid];
  while (pending.length > 0) {
    const next = pending.pop();
    ticks += times.get(next) ?? 0;
    pending.push(...(children.get(next) ?? []));
  }
  return ticks / ticksPerSecond;
}
