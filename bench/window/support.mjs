// What the window benchmarks share: a home of their own, the process tree
// and its memory, a free port, a session bus of their own, the display and
// services a window runs against, the driver, and the plain-grid floor.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A fresh home under the temporary folder and the environment that puts
// every XDG folder inside it.
export function benchHome(prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_STATE_HOME: path.join(home, "state"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    NO_AT_BRIDGE: "1",
  };
  delete env.WAYLAND_DISPLAY;
  return { home, env };
}

// The process and every process below it, parents first.
export function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

// A process's proportional set size in KiB; 0 once it has gone.
export function pssKiB(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(text.match(/^Pss:\s+(\d+)/m)[1]);
  } catch {
    return 0;
  }
}

export function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Without a session bus of their own, GLib starts a bus by X11 autolaunch
// for each window, and that bus and the accessibility bus it activates
// outlive the benchmark.
export async function startSessionBus() {
  const child = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("dbus-daemon did not start")), 10_000);
    child.stdout.on("data", (chunk) => {
      text += chunk.toString();
      const found = text.match(/^(unix:\S+)\n/m);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on("exit", () => reject(new Error("dbus-daemon ended early")));
  });
  // Ending the bus ends what it activated (the accessibility bus's launcher).
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once("exit", resolve);
      child.kill("SIGTERM");
    });
  return { address, stop };
}

// Starts a program and resolves with the first group of `pattern` in what it
// prints (on standard output or on descriptor 3); the child joins `started`.
export function startReporting(command, args, pattern, env, started) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "ignore", "pipe"] });
    started.push(child);
    let text = "";
    const timer = setTimeout(() => reject(new Error(`${command} did not start`)), 15_000);
    const look = (chunk) => {
      text += chunk.toString();
      const found = text.match(pattern);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    };
    child.stdout.on("data", look);
    child.stdio[3]?.on("data", look);
    child.on("exit", () => reject(new Error(`${command} ended early`)));
  });
}

// The summed PSS in MiB of the web processes below `root`: the ones that
// render the window's page.
export function webProcessPss(root) {
  let total = 0;
  for (const pid of descendants(root)) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue;
      total += pssKiB(pid);
    } catch {}
  }
  return total / 1024;
}

// One WebDriver request; its value, or an error with the driver's answer.
export async function webdriver(base, method, p, body) {
  const response = await fetch(base + p, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(JSON.stringify(json.value));
  return json.value;
}

// The value after `--name` on the command line, or `fallback`.
export function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at === -1 ? fallback : process.argv[at + 1];
}

// The command line's arguments that are neither options nor their values.
export const positional = process.argv
  .slice(2)
  .filter((a, i, all) => !a.startsWith("--") && !all[i - 1]?.startsWith("--"));

// An X display with room for a window of `width` × `height` (and `margin`
// more each way), a session bus of its own, and the substitute game
// services at `demo`, all put into `env`. Resolves with the bus, to stop at
// the end, and the services' address; the other programs join `started`.
export async function startDesktop(env, started, { width, height, margin, demo }) {
  const display = await startReporting(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", `${width + margin}x${height + margin}x24`, "-nolisten", "tcp"],
    /^(\d+)\n/,
    env,
    started,
  );
  env.DISPLAY = `:${display}`;
  const bus = await startSessionBus();
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const services = await startReporting(
    demo,
    ["--port", "0"],
    /listening on (http:\/\/127\.0\.0\.1:\d+)/,
    env,
    started,
  );
  for (const key of ["FACE_PLAN", "FACE_FILE", "COMMUNITY", "PLAYER"]) env[`ZYPHOR_${key}_URL`] = services;
  return { bus, services };
}

// WebKitWebDriver on a free port, once it answers; resolves with its
// address and process. The driver joins `started` when that is given.
export async function startDriver(env, started) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore", detached: true });
  started?.push(driver);
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${base}/status`)).ok) break;
    } catch {}
    await sleep(100);
  }
  return { base, driver };
}

// Page script that lays a plain grid (id "bench-floor") over the page
// area's rectangle, with as many columns as the page's cards (`cards`, a
// selector) have, holding the pictures and names of `entries` (an
// expression giving { src, name } in order): the engine's floor for the
// same content in the same window. `window.__benchFloorAdd(entries)` adds
// more cells to it, as a growing list would.
export function plainGridFloor(cards, entries) {
  return `
    const area = document.querySelector('[data-testid="page-area"]');
    const box = area.getBoundingClientRect();
    const cards = [...document.querySelectorAll(${JSON.stringify(cards)})];
    const top = cards[0].getBoundingClientRect().top;
    const columns = cards.filter((c) => Math.abs(c.getBoundingClientRect().top - top) < 1).length;
    const floor = document.createElement("div");
    floor.id = "bench-floor";
    floor.style.cssText = "position:fixed;z-index:100000;overflow-y:auto;background:#0a0a0f;" +
      "left:" + box.left + "px;top:" + box.top + "px;width:" + box.width + "px;height:" + box.height + "px";
    const grid = document.createElement("div");
    grid.style.cssText = "display:grid;gap:20px;padding:24px;grid-template-columns:repeat(" + columns + ",minmax(0,1fr))";
    window.__benchFloorAdd = (entries) => {
      for (const { src, name } of entries) {
        const cell = document.createElement("div");
        const img = document.createElement("img");
        img.src = src;
        img.alt = name;
        img.loading = "lazy";
        img.style.cssText = "display:block;width:100%;aspect-ratio:4/5;object-fit:cover";
        const caption = document.createElement("p");
        caption.textContent = name;
        caption.style.cssText = "color:#fff;font-size:14px;margin:4px 0 0";
        cell.append(img, caption);
        grid.append(cell);
      }
    };
    window.__benchFloorAdd(${entries});
    floor.append(grid);
    document.body.append(floor);`;
}

// A window of `binary` driven through the driver at `base`: its session, and
// `run`, which runs `body` as an async function in the page and resolves
// with its value (a failure in the page becomes an error here) within
// `timeoutMs`, or the time limit given for that one call.
export async function openWindow(base, binary, timeoutMs) {
  const { sessionId } = await webdriver(base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  let limit = timeoutMs;
  await webdriver(base, "POST", `/session/${sessionId}/timeouts`, { script: limit });
  const run = async (body, callLimit = timeoutMs) => {
    if (callLimit !== limit) {
      limit = callLimit;
      await webdriver(base, "POST", `/session/${sessionId}/timeouts`, { script: limit });
    }
    const value = await webdriver(base, "POST", `/session/${sessionId}/execute/async`, {
      script: `const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done("error: " + e));`,
      args: [],
    });
    if (typeof value === "string" && value.startsWith("error: ")) throw new Error(value);
    return value;
  };
  return { sessionId, run };
}

// Ends what a benchmark started (the driver with every window it opened,
// the display, the services), its bus, and removes its home.
export async function stopAll(started, bus, home) {
  for (const child of started.reverse()) {
    try {
      if (child.spawnargs[0] === "WebKitWebDriver") process.kill(-child.pid, "SIGKILL");
      else child.kill("SIGKILL");
    } catch {}
  }
  await bus?.stop();
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
