// The Community Faces page in the real window, against the substitute game
// services, at the window sizes players use and at the list lengths a long
// evening of scrolling reaches:
//   append   main-thread time from a page's answer to the frame that shows it
//            (the page marks the answer; a probe in the page times the
//            page's script and the rendering of the next frame), and the
//            latency from the answer to that painted frame
//   scroll   frames per second and the 95th percentile frame while the
//            loaded list scrolls top to bottom at 1,200 px a second
//   memory   PSS of the web process after the first 12 faces and after all
//   floor    the same pictures and names in a plain grid of the same columns,
//            over the same area of the same window, grown twelve at a time
//            and scrolled the same way: what the engine does with this
//            content and nothing else
//
//   node bench/window/faces_bench.mjs [build-dir] [--size 800x600,1920x1080]
//        [--mode medium] [--faces 144,1200] [--style sheet.css]
//
// --style adds a style sheet to the page before it is measured: switching one
// decoration off at a time shows what it costs in the same conditions.
import fs from "node:fs";
import path from "node:path";
import {
  benchHome,
  option,
  positional,
  median,
  sleep,
  webdriver,
  webProcessPss,
  startDesktop,
  startDriver,
  plainGridFloor,
  openWindow,
  stopAll,
} from "./support.mjs";

const sizes = option("size", "800x600,1920x1080")
  .split(",")
  .map((s) => {
    const [width, height] = s.split("x").map(Number);
    if (!(width > 0 && height > 0)) throw new Error(`not a window size: ${s}`);
    return { width, height };
  });
const mode = option("mode", "medium");
const lengths = option("faces", "144,1200")
  .split(",")
  .map((n) => {
    const length = Number(n);
    if (!Number.isInteger(length) || length < 24 || length % 12 !== 0) throw new Error(`not a list length: ${n}`);
    return length;
  });

const extraStyle = option("style", undefined);
const extraSheet = extraStyle === undefined ? "" : fs.readFileSync(extraStyle, "utf8");

const build = path.resolve(positional[0] ?? "build");
const zyphor = path.join(build, "zyphor");
const demo = path.join(build, "demo-services");
const { home, env } = benchHome("zyphor-faces-bench-");
const started = [];
let bus;


// Scrolls a scrolling element (by its selector) from the top at a steady
// speed, to the bottom or for ten seconds, and counts the frames.
const scrollScript = (selector) => `{
  const area = document.querySelector(${JSON.stringify(selector)});
  area.scrollTop = 0;
  await new Promise((r) => setTimeout(r, 500));
  const frames = [];
  await new Promise((resolve) => {
    const start = performance.now();
    const step = (now) => {
      frames.push(now);
      area.scrollTop = ((now - start) / 1000) * 1200;
      if (now - start > 10_000 || area.scrollTop + area.clientHeight >= area.scrollHeight - 1) resolve();
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const seconds = (frames.at(-1) - frames[0]) / 1000;
  return { fps: (frames.length - 1) / seconds, p95: gaps[Math.floor(gaps.length * 0.95)], seconds };
}`;

// How many faces the page lists: the count the grid announces, else the cards drawn.
const listedScript = `
  const grid = document.querySelector('[data-testid="faces-grid"]');
  if (grid && grid.dataset.count !== undefined) return Number(grid.dataset.count);
  return document.querySelectorAll('[data-testid="face-card"]').length;`;

// One window of the given size showing the page with `length` faces, then the floor.
async function measure(base, driverPid, size, length) {
  const { sessionId, run } = await openWindow(base, zyphor, 600_000);
  try {
    const listed = () => run(listedScript);
    const waitForListed = async (count) => {
      for (let i = 0; i < 600 && (await listed()) < count; i++) await sleep(100);
      if ((await listed()) < count) {
        const page = await run(
          `return { hash: location.hash, answers: performance.getEntriesByName("community-faces-answer").length, text: document.querySelector('[data-testid="page-area"]')?.innerText.slice(0, 200) }`,
        );
        throw new Error(`fewer than ${count} faces listed: ${JSON.stringify(page)}`);
      }
    };

    await webdriver(base, "POST", `/session/${sessionId}/window/rect`, size);
    await sleep(1500);
    const rect = await webdriver(base, "GET", `/session/${sessionId}/window/rect`);
    // A probe in the page: for every answer the page marks, the time until the
    // cards it brought are in the document (the page's script), and from the
    // next animation frame to the first task after that frame was painted (style,
    // layout and paint); their sum is the main thread's time for the append,
    // and the whole span from the answer to the painted frame its latency.
    // The shell routes to its first page once it has started: the faces page
    // is asked for after that, or the start-up would take the window back.
    await run(`
      for (let i = 0; i < 600 && !(document.querySelector('[data-testid="page-area"]') && location.hash === "#/"); i++)
        await new Promise((r) => setTimeout(r, 100));
      await new Promise((r) => setTimeout(r, 500));
      localStorage.setItem("community_view_mode", ${JSON.stringify(mode)});
      if (${JSON.stringify(extraSheet)}) {
        const sheet = document.createElement("style");
        sheet.textContent = ${JSON.stringify(extraSheet)};
        document.head.append(sheet);
      }
      location.hash = "#/faces";
      window.__appends = [];
      let seen = 0;
      new MutationObserver(() => {
        const marks = performance.getEntriesByName("community-faces-answer");
        if (marks.length === seen) return;
        seen = marks.length;
        const answer = marks.at(-1).startTime;
        const script = performance.now() - answer;
        const listed = (() => { ${listedScript} })();
        requestAnimationFrame(() => {
          const frame = performance.now();
          setTimeout(() => {
            const painted = performance.now();
            window.__appends.push({ listed, script, latency: painted - answer, busy: script + (painted - frame) });
          }, 0);
        });
      }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["data-count"] });`);
    await waitForListed(12);
    await sleep(3000);
    const firstPss = webProcessPss(driverPid);

    for (let shown = 12; shown < length; shown += 12) {
      await run(
        `const area = document.querySelector('[data-testid="page-area"]'); area.scrollTop = area.scrollHeight;`,
      );
      await waitForListed(shown + 12);
      await sleep(length > 200 ? 150 : 400);
    }
    await sleep(3000);
    const lastPss = webProcessPss(driverPid);
    const listedAtLast = await listed();
    // The answers that added cards after the first page.
    const answers = await run(`return window.__appends`);
    const appends = answers.filter((a, i) => i > 0 && a.listed > answers[i - 1].listed);

    // The first pass visits the whole list a window at a time and notes each
    // face's picture and name for the floor; the second lays the cards out
    // once, and the third is measured.
    await run(`
      window.__shown = new Map();
      const area = document.querySelector('[data-testid="page-area"]');
      const listed = (() => { ${listedScript} })();
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      for (area.scrollTop = 0; ; area.scrollTop += area.clientHeight) {
        await frame();
        for (const card of document.querySelectorAll('[data-testid="face-card"]')) {
          const img = card.querySelector('[data-testid="face-picture"]');
          const name = card.querySelector('[data-testid="face-name"]');
          window.__shown.set(card.dataset.cardId, { src: img?.src ?? "", name: name?.textContent.trim() ?? "" });
        }
        if (window.__shown.size >= listed || area.scrollTop + area.clientHeight >= area.scrollHeight - 1) break;
      }`);
    await run(scrollScript('[data-testid="page-area"]'));
    const scrolled = await run(scrollScript('[data-testid="page-area"]'));

    // The floor: a plain grid with the page's column count over the page
    // area's rectangle, holding the same pictures and names. It starts with
    // the first twelve and grows by twelve at a time from its end, as the
    // page did, timed by the same probe: the DOM work, and the frame after.
    const floorAppends = await run(
      plainGridFloor('[data-testid="face-card"]', "[...window.__shown.values()].slice(0, 12)") +
        `
      const shown = [...window.__shown.values()];
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const appends = [];
      for (let first = 12; first < shown.length; first += 12) {
        floor.scrollTop = floor.scrollHeight;
        await frame();
        await new Promise((r) => setTimeout(r, ${length > 200 ? 150 : 400}));
        const start = performance.now();
        window.__benchFloorAdd(shown.slice(first, first + 12));
        const script = performance.now() - start;
        appends.push(await new Promise((resolve) => requestAnimationFrame(() => {
          const next = performance.now();
          setTimeout(() => resolve({ script, busy: script + (performance.now() - next) }), 0);
        })));
      }
      return appends;`,
    );
    const floorShown = await run(`return document.querySelectorAll("#bench-floor img").length`);
    await run(scrollScript("#bench-floor")); // every picture decoded once
    const floor = await run(scrollScript("#bench-floor"));
    await run(`document.getElementById("bench-floor").remove()`);
    return {
      size: `${rect.width} × ${rect.height}`,
      length,
      listed: listedAtLast,
      floorShown,
      busy: appends.map((a) => a.busy),
      script: appends.map((a) => a.script),
      floorBusy: floorAppends.map((a) => a.busy),
      floorScript: floorAppends.map((a) => a.script),
      latency: appends.map((a) => a.latency),
      scrolled,
      floor,
      firstPss,
      lastPss,
    };
  } finally {
    await webdriver(base, "DELETE", `/session/${sessionId}`).catch(() => {});
  }
}

function report(r) {
  const ms = (xs) =>
    `median ${median(xs).toFixed(1).padStart(6)} ms  max ${Math.max(...xs)
      .toFixed(1)
      .padStart(6)} ms`;
  console.log(`\nwindow ${r.size}, ${r.length} faces (${r.listed} listed; ${mode} view)`);
  console.log(`  ${"append: main-thread time".padEnd(34)} ${ms(r.busy)}  (goal under 50 ms; ${r.busy.length} appends)`);
  console.log(`  ${"  of which the page's script".padEnd(34)} ${ms(r.script)}  (goal under 10 ms)`);
  console.log(
    `  ${"append: answer to painted frame".padEnd(34)} ${ms(r.latency)}  (waits for the next frame included)`,
  );
  console.log(`  ${"append to the plain grid (floor)".padEnd(34)} ${ms(r.floorBusy)}  (${r.floorBusy.length} appends)`);
  console.log(`  ${"  of which the DOM work".padEnd(34)} ${ms(r.floorScript)}`);
  console.log(
    `  ${"append: page / floor".padEnd(34)} ${(median(r.busy) / median(r.floorBusy)).toFixed(2).padStart(6)} ×  (main-thread time, medians)`,
  );
  console.log(
    `  ${"scrolling the page".padEnd(34)} ${r.scrolled.fps.toFixed(1).padStart(6)} fps  p95 frame ${r.scrolled.p95.toFixed(1).padStart(5)} ms over ${r.scrolled.seconds.toFixed(1)} s`,
  );
  console.log(
    `  ${"scrolling the plain grid (floor)".padEnd(34)} ${r.floor.fps.toFixed(1).padStart(6)} fps  p95 frame ${r.floor.p95.toFixed(1).padStart(5)} ms over ${r.floor.seconds.toFixed(1)} s  (${r.floorShown} pictures)`,
  );
  console.log(
    `  ${"page / floor".padEnd(34)} ${(r.scrolled.fps / r.floor.fps).toFixed(2).padStart(6)} ×  (goal 0.9 × or better)`,
  );
  console.log(
    `  ${"web process PSS".padEnd(34)} ${r.firstPss.toFixed(1).padStart(6)} MiB at 12 faces, ${r.lastPss.toFixed(1)} MiB at ${r.listed}: growth ${(r.lastPss - r.firstPss).toFixed(1)} MiB  (goal under 150 MiB)`,
  );
}

try {
  const widest = Math.max(...sizes.map((s) => s.width)) + 400;
  const tallest = Math.max(...sizes.map((s) => s.height)) + 400;
  ({ bus } = await startDesktop(env, started, { width: widest, height: tallest, margin: 0, demo }));

  const { base, driver } = await startDriver(env, started);
  if (extraStyle !== undefined) console.log(`with the style sheet ${extraStyle} added to the page`);
  console.log(
    `Community Faces page against the substitute services (Xvfb, software rendering; ${mode} view; the floor is the same pictures and names in a plain grid, same window, same run)`,
  );
  const results = [];
  for (const size of sizes) {
    for (const length of lengths) {
      const result = await measure(base, driver.pid, size, length);
      report(result);
      results.push(result);
    }
  }
  // Long lists against short ones, at each size.
  for (const size of new Set(results.map((r) => r.size))) {
    const at = results.filter((r) => r.size === size).sort((a, b) => a.length - b.length);
    for (const long of at.slice(1)) {
      console.log(
        `\nwindow ${size}: scrolling ${long.length} faces at ${(long.scrolled.fps / at[0].scrolled.fps).toFixed(2)} × the ${at[0].length}-face figure (goal 0.9 × or better)`,
      );
    }
  }
} finally {
  await stopAll(started, bus, home);
}
