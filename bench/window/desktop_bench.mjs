// Desktop figures of the program, measured in one run against the bare
// WebKitGTK window so the machine's noise cancels out:
//   start-up   exec → first animation frame after the load (median of runs)
//   memory     summed PSS of the program and its web processes, 2 s after load
//   bridge     one call at a time, and 5,000 calls at once
//   size       the stripped executable and its desktop module with the embedded UI
//
//   node bench/window/desktop_bench.mjs [build-dir]
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { benchHome, descendants, median, pssKiB, sleep, startSessionBus, startDriver, webdriver } from "./support.mjs";

const build = path.resolve(process.argv[2] ?? "build");
const zyphor = path.join(build, "zyphor");
const bare = path.join(build, "bench", "bare_window");
const RUNS = 7;
const { home, env } = benchHome("zyphor-bench-");

async function startXvfb() {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((resolve) => child.stdio[3].once("data", (d) => resolve(`:${d.toString().trim()}`)));
  return { child, display };
}

// Runs a program until it prints the wanted lines; returns their arrival times.
async function run(command, args, wanted, { keepMs = 0 } = {}) {
  const started = performance.now();
  const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "ignore"] });
  const lines = {};
  let memory = null;
  let processes = 0;
  await new Promise((resolve, reject) => {
    let buffer = "";
    const timer = setTimeout(() => reject(new Error(`${command} gave no ${wanted.join(", ")}`)), 60_000);
    child.stdout.on("data", async (chunk) => {
      buffer += chunk.toString();
      for (const line of buffer.split("\n")) {
        for (const want of wanted) {
          if (line.startsWith(want) && !(want in lines)) lines[want] = { at: performance.now() - started, line };
        }
      }
      if (wanted.every((w) => w in lines)) {
        clearTimeout(timer);
        if (keepMs) {
          await sleep(keepMs);
          const tree = descendants(child.pid);
          processes = tree.length;
          memory = tree.reduce((sum, pid) => sum + pssKiB(pid), 0);
        }
        resolve();
      }
    });
    child.on("exit", () => reject(new Error(`${command} ended early`)));
  }).finally(() => {
    for (const pid of descendants(child.pid).reverse()) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
  });
  await sleep(300);
  return { lines, memory, processes };
}

// A call loop run inside the page through WebKitWebDriver, for both
// programs alike: `post` is the page's way to send one message.
async function bridge(binary, post) {
  const { base, driver } = await startDriver(env);
  const { sessionId } = await webdriver(base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  const script = (body) =>
    webdriver(base, "POST", `/session/${sessionId}/execute/async`, {
      script: `const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done(String(e)));`,
      args: [],
    });
  await sleep(1000);
  const roundtrip = await script(`
    const post = ${post};
    for (let i = 0; i < 50; i++) await post();
    const t = performance.now(); for (let i = 0; i < 2000; i++) await post();
    return (performance.now() - t) / 2000;`);
  const burst = await script(`
    const post = ${post};
    const t = performance.now(); const all = [];
    for (let i = 0; i < 5000; i++) all.push(post());
    await Promise.all(all); return 5000 / ((performance.now() - t) / 1000);`);
  try {
    process.kill(-driver.pid, "SIGKILL");
  } catch {}
  return { roundtrip, burst };
}

const xvfb = await startXvfb();
env.DISPLAY = xvfb.display;
const bus = await startSessionBus();
env.DBUS_SESSION_BUS_ADDRESS = bus.address;
try {
  const starts = { zyphor: [], bare: [] };
  const memory = { zyphor: [], bare: [] };
  const processes = {};
  for (let i = 0; i < RUNS; i++) {
    const z = await run(zyphor, ["--report-first-frame"], ["first-frame"], { keepMs: i === 0 ? 2000 : 0 });
    const b = await run(bare, [], ["first-frame"], { keepMs: i === 0 ? 2000 : 0 });
    starts.zyphor.push(z.lines["first-frame"].at);
    starts.bare.push(b.lines["first-frame"].at);
    if (z.memory) {
      memory.zyphor.push(z.memory);
      memory.bare.push(b.memory);
      processes.zyphor = z.processes;
      processes.bare = b.processes;
    }
  }
  const raw = await bridge(bare, `() => window.webkit.messageHandlers.bench.postMessage("{}")`);
  const ours = await bridge(zyphor, `() => window.__zyphorIpc.post("command", "has_server_decorations", {})`);

  // The program is the executable and its desktop module (which holds the UI).
  let size = 0;
  for (const file of [zyphor, path.join(build, "libzyphor-desktop.so")]) {
    const stripped = path.join(home, path.basename(file) + ".stripped");
    execFileSync("strip", ["-o", stripped, file]);
    size += fs.statSync(stripped).size;
  }

  const z = median(starts.zyphor);
  const b = median(starts.bare);
  const row = (name, mine, base, unit, goal) =>
    console.log(`${name.padEnd(28)} ${mine.toFixed(3).padStart(10)} ${unit.padEnd(6)} bare ${base.toFixed(3).padStart(10)}  ratio ${(mine / base).toFixed(2)}  (${goal})`);
  console.log(`Desktop figures (${RUNS} start-ups each, medians)`);
  row("start-up to first frame", z, b, "ms", "at most 1.15");
  row("memory 2 s after load (PSS)", memory.zyphor[0] / 1024, memory.bare[0] / 1024, "MiB", "at most 1.15");
  console.log(`${"processes".padEnd(28)} ${String(processes.zyphor).padStart(10)}        bare ${String(processes.bare).padStart(10)}  (no extra web process)`);
  row("bridge round trip", ours.roundtrip, raw.roundtrip, "ms", "at most 1.3");
  row("5,000 calls at once", ours.burst, raw.burst, "/s", "at least 0.7");
  console.log(`${"stripped program + module".padEnd(28)} ${(size / 1024 / 1024).toFixed(2).padStart(10)} MiB   (under 5 MB)`);
} finally {
  await bus.stop();
  xvfb.child.kill("SIGKILL");
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
