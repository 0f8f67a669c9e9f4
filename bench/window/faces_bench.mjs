// The Community Faces page in the real window, against the substitute game
// services and their 144 faces:
//   append   main-thread time from a page's answer to the frame that shows it
//            (the page marks the answer; a probe in the page times the
//            page's script and the rendering of the next frame), and the
//            latency from the answer to that painted frame
//   scroll   frames per second while the loaded list of 144 cards scrolls
//            top to bottom at 1,200 px a second
//   memory   PSS of the web process after the first 12 faces and after 144
//
//   node bench/window/faces_bench.mjs [build-dir]
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { benchHome, descendants, freePort, median, pssKiB, sleep, startSessionBus } from "./support.mjs";

const build = path.resolve(process.argv[2] ?? "build");
const zyphor = path.join(build, "zyphor");
const demo = path.join(build, "demo-services");
const { home, env } = benchHome("zyphor-faces-bench-");
const started = [];
let bus;

function startAndRead(command, args, pattern) {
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

// The web process that renders the window's page.
function webProcessPss(root) {
  let total = 0;
  for (const pid of descendants(root)) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue;
      total += pssKiB(pid);
    } catch {}
  }
  return total / 1024;
}

async function webdriver(base, method, p, body) {
  const response = await fetch(base + p, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(JSON.stringify(json.value));
  return json.value;
}

try {
  const display = await startAndRead(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
    /^(\d+)\n/,
  );
  env.DISPLAY = `:${display}`;
  bus = await startSessionBus();
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const services = await startAndRead(demo, ["--port", "0"], /listening on (http:\/\/127\.0\.0\.1:\d+)/);
  for (const key of ["FACE_PLAN", "FACE_FILE", "COMMUNITY", "PLAYER"]) env[`ZYPHOR_${key}_URL`] = services;

  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore", detached: true });
  started.push(driver);
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${base}/status`)).ok) break;
    } catch {}
    await sleep(100);
  }
  const { sessionId } = await webdriver(base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: zyphor, args: ["--automation"] } } },
  });
  const run = (body) =>
    webdriver(base, "POST", `/session/${sessionId}/execute/async`, {
      script: `const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done("error: " + e));`,
      args: [],
    });
  const cards = () => run(`return document.querySelectorAll('[data-testid="face-card"]').length`);
  const waitForCards = async (count) => {
    for (let i = 0; i < 300 && (await cards()) < count; i++) await sleep(100);
    if ((await cards()) < count) throw new Error(`fewer than ${count} cards`);
  };

  await sleep(1500);
  // A probe in the page: for every answer the page marks, the time until the
  // cards it brought are in the document (the page's script), and from the
  // next animation frame to the first task after that frame was painted (style,
  // layout and paint); their sum is the main thread's time for the append,
  // and the whole span from the answer to the painted frame its latency.
  await run(`
    location.hash = "#/faces";
    window.__appends = [];
    let seen = 0;
    new MutationObserver(() => {
      const marks = performance.getEntriesByName("community-faces-answer");
      if (marks.length === seen) return;
      seen = marks.length;
      const answer = marks.at(-1).startTime;
      const script = performance.now() - answer;
      const cards = document.querySelectorAll('[data-testid="face-card"]').length;
      requestAnimationFrame(() => {
        const frame = performance.now();
        setTimeout(() => {
          const painted = performance.now();
          window.__appends.push({ cards, script, latency: painted - answer, busy: script + (painted - frame) });
        }, 0);
      });
    }).observe(document.body, { childList: true, subtree: true });`);
  await waitForCards(12);
  await sleep(3000);
  const firstPss = webProcessPss(driver.pid);

  for (let shown = 12; shown < 144; shown += 12) {
    await run(`const area = document.querySelector('[data-testid="page-area"]'); area.scrollTop = area.scrollHeight;`);
    await waitForCards(shown + 12);
    await sleep(400);
  }
  await sleep(3000);
  const lastPss = webProcessPss(driver.pid);
  // The answers that added cards after the first page (the empty page after
  // the last one adds none).
  const answers = await run(`return window.__appends`);
  const appends = answers.filter((a, i) => i > 0 && a.cards > answers[i - 1].cards);
  const busy = appends.map((a) => a.busy);
  const script = appends.map((a) => a.script);
  const latency = appends.map((a) => a.latency);

  // Scrolls the whole list at a steady speed and counts the frames.
  const scroll = () =>
    run(`
      const area = document.querySelector('[data-testid="page-area"]');
      area.scrollTop = 0;
      await new Promise((r) => setTimeout(r, 500));
      const frames = [];
      await new Promise((resolve) => {
        const start = performance.now();
        const step = (now) => {
          frames.push(now);
          area.scrollTop = ((now - start) / 1000) * 1200;
          if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) resolve();
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      });
      const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
      const seconds = (frames.at(-1) - frames[0]) / 1000;
      return { fps: (frames.length - 1) / seconds, p95: gaps[Math.floor(gaps.length * 0.95)], seconds };`);
  await scroll(); // every card laid out once
  const scrolled = await scroll();

  console.log("Community Faces page (144 substitute faces: the first page and 11 appends; Xvfb, software rendering)");
  console.log(
    `${"append: main-thread time".padEnd(36)} median ${median(busy).toFixed(1).padStart(6)} ms  max ${Math.max(...busy).toFixed(1).padStart(6)} ms  (goal under 50 ms; ${appends.length} appends)`,
  );
  console.log(
    `${"  of which the page's script".padEnd(36)} median ${median(script).toFixed(1).padStart(6)} ms  max ${Math.max(...script).toFixed(1).padStart(6)} ms`,
  );
  console.log(
    `${"append: answer to painted frame".padEnd(36)} median ${median(latency).toFixed(1).padStart(6)} ms  max ${Math.max(...latency).toFixed(1).padStart(6)} ms  (waits for the next frame included)`,
  );
  console.log(
    `${"scrolling 144 cards".padEnd(36)} ${scrolled.fps.toFixed(1).padStart(13)} fps  p95 frame ${scrolled.p95.toFixed(1)} ms over ${scrolled.seconds.toFixed(1)} s  (goal 50+ fps)`,
  );
  console.log(
    `${"web process PSS".padEnd(36)} ${firstPss.toFixed(1).padStart(6)} MiB at 12 faces, ${lastPss.toFixed(1)} MiB at 144: growth ${(lastPss - firstPss).toFixed(1)} MiB  (goal under 60 MB)`,
  );
  await webdriver(base, "DELETE", `/session/${sessionId}`).catch(() => {});
} finally {
  for (const child of started.reverse()) {
    try {
      if (child.spawnargs[0] === "WebKitWebDriver") process.kill(-child.pid, "SIGKILL");
      else child.kill("SIGKILL");
    } catch {}
  }
  await bus?.stop();
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
