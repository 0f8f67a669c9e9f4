// The Saved Favorites page with a large collection, in the real window:
//   listing   `zyphor invoke get_all_favorites` over the collection (the
//             store's walk of its folder and the answer's encoding), median
//             of three, beside one with no favorites (the program's start)
//   open      from showing the page to the painted frame with its first
//             cards, with the collection already listed by the store once
//             (the page asks the store again on every showing)
//   fill      from showing the page until the count line no longer says how
//             many were read so far: the rest of the collection read a
//             stretch at a time while the player scrolls
//   scroll    frames per second while the collection fills (scrolling from
//             the moment the first cards show, for five seconds or until the
//             fill ends), and over five seconds once it is all read
//   search    from a typed search to the painted frame with its matches, over
//             the whole collection
//   stretch   where one stretch of 5,000 favorites spends its time: the
//             store (`zyphor invoke list_favorites` with and without the
//             records, beside the program's start), the bridge (the page's
//             round trip less the store's part) and the page's JSON parse
//   floor     the same pictures and names in a plain grid of the same
//             columns, over the same area of the same window, scrolled the
//             same way: what the engine does with this content and nothing
//             else; the page's scrolling is also given as a share of it
//   memory    PSS of the web process before the page is first shown, and
//             after the collection is open and scrolled
//
// The collection is written into a scratch data folder as the store keeps
// it: one JSON file per favorite, pictures on the substitute services.
//
//   node bench/window/favorites_bench.mjs [build-dir] [--favorites 100000] [--size 1920x1080]
import { execFileSync } from "node:child_process";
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

const count = Number(option("favorites", "100000"));
const [width, height] = option("size", "1920x1080").split("x").map(Number);
if (!Number.isInteger(count) || count < 1) throw new Error("--favorites takes a count");

const build = path.resolve(positional[0] ?? "build");
const zyphor = path.join(build, "zyphor");
const demo = path.join(build, "demo-services");
const { home, env } = benchHome("zyphor-favorites-bench-");
const started = [];
let bus;

const SYLLABLES = ["ka", "lu", "mi", "ren", "so", "ta", "vei", "yo", "zan", "qi", "hua", "lin"];
const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The collection, as the store writes it; the same for every run.
function writeCollection(services) {
  const dir = path.join(env.XDG_DATA_HOME, "com.talwick.vexra-face-converter", "saved_faces");
  fs.mkdirSync(dir, { recursive: true });
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
  for (let i = 0; i < count; i++) {
    let plan = "";
    for (let c = 0; c < 16; c++) plan += ALPHABET[next() % ALPHABET.length];
    let author = "";
    for (let s = 0; s < 2 + (next() % 2); s++) author += SYLLABLES[next() % SYLLABLES.length];
    author = author[0].toUpperCase() + author.slice(1);
    let code = "VXF1";
    for (let c = 0; c < 180; c++) code += ALPHABET[next() % ALPHABET.length];
    const timestamp = 1_700_000_000 + i;
    const picture = `${services}/pictures/face/${plan}.jpg`;
    const record = {
      plan_id: `ART${plan}`,
      author_name: author,
      face_code: code,
      image_url: picture,
      remote_image_url: picture,
      timestamp,
    };
    fs.writeFileSync(path.join(dir, `ART${plan}_${timestamp}.json`), JSON.stringify(record));
  }
}

// One `zyphor invoke` and its wall time in ms, with the size of its answer.
function invokeTimed(command, args) {
  const start = performance.now();
  const out = execFileSync(zyphor, ["invoke", command, ...(args ? [JSON.stringify(args)] : [])], {
    env,
    maxBuffer: 1 << 30,
  });
  return { ms: performance.now() - start, bytes: out.length };
}

try {
  let services;
  ({ bus, services } = await startDesktop(env, started, { width, height, margin: 200, demo }));

  const empty = median([1, 2, 3].map(() => invokeTimed("get_all_favorites").ms));
  const writing = performance.now();
  writeCollection(services);
  const written = (performance.now() - writing) / 1000;
  invokeTimed("get_all_favorites"); // the folder in the page cache, as after the program's first listing
  const listings = [1, 2, 3].map(() => invokeTimed("get_all_favorites"));
  const stretchAt = Math.max(0, Math.floor(count / 2) - 2500);

  const { base, driver } = await startDriver(env, started);
  const { sessionId, run } = await openWindow(base, zyphor, 120_000);
  await webdriver(base, "POST", `/session/${sessionId}/window/rect`, { width, height });
  await sleep(3000);
  const beforePss = webProcessPss(driver.pid);

  // Until the page shows its cards and that frame is painted. From then on a
  // watcher notes when the count line stops saying how many were read so far.
  const opened = await run(
    `
    const start = performance.now();
    window.__fill = { start, done: null };
    location.hash = "#/favorites";
    await new Promise((resolve, reject) => {
      const look = () => {
        if (document.querySelector('[data-testid="favorite-card"]')) resolve();
        else if (performance.now() - start > 1_500_000) reject(new Error("no card"));
        else setTimeout(look, 5);
      };
      look();
    });
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const watch = () => {
      const line = document.querySelector('[data-testid="favorites-count"]')?.textContent ?? "";
      if (line !== "" && !line.includes("read so far")) window.__fill.done = performance.now();
      else setTimeout(watch, 20);
    };
    watch();
    return { ms: performance.now() - start, cards: document.querySelectorAll('[data-testid="favorite-card"]').length };`,
    1_600_000,
  );

  // Frames per second while scrolling down at 1,200 px a second for five
  // seconds; `whileFilling` ends it early when the fill ends, and lets the
  // scroll run into the bottom of what is read so far.
  const scroll = (whileFilling, selector = '[data-testid="page-area"]') =>
    run(`
    const area = document.querySelector(${JSON.stringify(selector)});
    const whileFilling = ${whileFilling};
    if (!whileFilling) {
      area.scrollTop = 0;
      await new Promise((r) => setTimeout(r, 500));
    }
    const filling = () => window.__fill.done === null;
    const wasFilling = filling();
    const frames = [];
    await new Promise((resolve) => {
      const start = performance.now();
      const step = (now) => {
        frames.push(now);
        area.scrollTop = ((now - start) / 1000) * 1200;
        const atBottom = area.scrollTop + area.clientHeight >= area.scrollHeight - 1;
        if (now - start > 5000 || (whileFilling ? !filling() : atBottom)) resolve();
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
    const seconds = (frames.at(-1) - frames[0]) / 1000;
    return {
      fps: (frames.length - 1) / seconds,
      p95: gaps[Math.floor(gaps.length * 0.95)] ?? 0,
      longest: gaps.at(-1) ?? 0,
      seconds,
      wasFilling,
    };`);
  const scrolledFilling = await scroll(true);
  const fillMs = await run(
    `while (window.__fill.done === null) await new Promise((r) => setTimeout(r, 50));
    return window.__fill.done - window.__fill.start;`,
    1_600_000,
  );
  await sleep(3000);
  const openPss = webProcessPss(driver.pid);

  // A search typed into the box, one keystroke at a time.
  const searched = await run(`
    const box = document.querySelector('[data-testid="favorites-search"]');
    if (!box) return null;
    const times = [];
    for (const text of ["l", "li", "lin", "lina"]) {
      const start = performance.now();
      box.value = text;
      box.dispatchEvent(new Event("input"));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      times.push(performance.now() - start);
    }
    const line = document.querySelector('[data-testid="favorites-count"]').textContent.trim();
    box.value = "";
    box.dispatchEvent(new Event("input"));
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return { times, line };`);

  // The cards a five-second scroll passes, with their pictures fetched and
  // decoded once, as the floor will have them.
  const collected = await run(`
    window.__shown = new Map();
    const area = document.querySelector('[data-testid="page-area"]');
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    for (area.scrollTop = 0; area.scrollTop < 7200; area.scrollTop += area.clientHeight / 2) {
      await frame();
      await new Promise((r) => setTimeout(r, 150));
      for (const card of document.querySelectorAll('[data-testid="favorite-card"]')) {
        const img = card.querySelector('[data-testid="favorite-picture"]');
        const name = card.querySelector('[data-testid="favorite-author"]');
        window.__shown.set(Number(card.getAttribute("aria-posinset")), { src: img?.src ?? "", name: name?.textContent.trim() ?? "" });
      }
      if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) break;
    }
    return window.__shown.size;`);
  const scrolled = await scroll(false);

  // The floor: a plain grid with the page's column count over the page
  // area's rectangle, holding the same pictures and names.
  await run(
    plainGridFloor(
      '[data-testid="favorite-card"]',
      "[...window.__shown].sort((a, b) => a[0] - b[0]).map(([, shown]) => shown)",
    ),
  );
  await scroll(false, "#bench-floor"); // every picture decoded once
  const floor = await scroll(false, "#bench-floor");
  await run(`document.getElementById("bench-floor").remove()`);

  // One stretch from the middle of the collection as the page asks for it,
  // and as `zyphor invoke` reads it: with its records, its names alone, and
  // the program's start with a command that reads nothing. Taken in turns,
  // so that the machine's load falls alike on each.
  const trips = [];
  const parses = [];
  const stores = [];
  const names = [];
  const starts = [];
  let stretchBytes = 0;
  for (let i = 0; i < 3; i++) {
    const trip = await run(`
      const sent = performance.now();
      const text = await window.__zyphorIpc.post("command", "list_favorites", { start: ${stretchAt}, count: 5000 });
      const answered = performance.now();
      JSON.parse(text);
      return { trip: answered - sent, parse: performance.now() - answered, bytes: text.length };`);
    trips.push(trip.trip);
    parses.push(trip.parse);
    stretchBytes = trip.bytes;
    stores.push(invokeTimed("list_favorites", { start: stretchAt, count: 5000 }).ms);
    names.push(invokeTimed("list_favorites", { start: 0, count: 0 }).ms);
    starts.push(invokeTimed("uses_demo_data").ms);
  }
  await sleep(2000);
  const lastPss = webProcessPss(driver.pid);

  const wholeListing = median(listings.map((l) => l.ms));
  console.log(
    `Saved Favorites with ${count.toLocaleString("en-US")} favorites (window ${width} × ${height}; Xvfb, software rendering; collection written in ${written.toFixed(1)} s)`,
  );
  console.log(
    `${"get_all_favorites (zyphor invoke)".padEnd(36)} median ${wholeListing.toFixed(0).padStart(6)} ms for ${(listings[0].bytes / 2 ** 20).toFixed(1)} MiB of answer; with no favorites ${empty.toFixed(0)} ms`,
  );
  console.log(
    `${"page open to painted cards".padEnd(36)} ${opened.ms.toFixed(0).padStart(13)} ms  (${opened.cards} cards drawn; goal under 1,000 ms)`,
  );
  const fillLine = `${(fillMs / 1000).toFixed(1)} s`;
  console.log(`${"fill, page shown to all read".padEnd(36)} ${fillLine.padStart(13)}     (while scrolling)`);
  const programStart = median(starts);
  const store = median(stores) - programStart;
  const listing = median(names) - programStart;
  const trip = median(trips);
  console.log(
    `${"one stretch of 5,000".padEnd(36)} store ${store.toFixed(0)} ms (names ${listing.toFixed(0)} ms, records ${(store - listing).toFixed(0)} ms), bridge ${(trip - store).toFixed(0)} ms, page parse ${median(parses).toFixed(0)} ms  (${(stretchBytes / 2 ** 20).toFixed(1)} MiB; page round trip ${trip.toFixed(0)} ms; program start ${programStart.toFixed(0)} ms)`,
  );
  if (searched) {
    console.log(
      `${"search, keystroke to painted frame".padEnd(36)} median ${median(searched.times).toFixed(1).padStart(6)} ms  max ${Math.max(...searched.times).toFixed(1)} ms  ("${searched.line}")`,
    );
  }
  const frames = (s) =>
    `${s.fps.toFixed(1).padStart(13)} fps  p95 frame ${s.p95.toFixed(1)} ms, longest ${s.longest.toFixed(0)} ms over ${s.seconds.toFixed(1)} s`;
  console.log(
    `${"scrolling while it fills".padEnd(36)} ${frames(scrolledFilling)}${scrolledFilling.wasFilling ? "" : "  (filled before the scroll began)"}`,
  );
  console.log(`${"scrolling once all is read".padEnd(36)} ${frames(scrolled)}`);
  console.log(`${"scrolling the plain grid (floor)".padEnd(36)} ${frames(floor)}  (${collected} pictures)`);
  console.log(
    `${"page / floor".padEnd(36)} ${(scrolledFilling.fps / floor.fps).toFixed(2).padStart(13)} ×  while it fills, ${(scrolled.fps / floor.fps).toFixed(2)} × once all is read`,
  );
  console.log(
    `${"web process PSS".padEnd(36)} ${beforePss.toFixed(1).padStart(6)} MiB before, ${openPss.toFixed(1)} MiB open, ${lastPss.toFixed(1)} MiB scrolled  (goal under 300 MiB)`,
  );
  await webdriver(base, "DELETE", `/session/${sessionId}`).catch(() => {});
} finally {
  await stopAll(started, bus, home);
}
