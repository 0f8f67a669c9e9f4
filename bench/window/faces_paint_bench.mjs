// What each decoration of the Community Faces page costs a repaint, in one
// window: the loaded page is scrolled 40 px back and forth (every frame
// repaints the whole page area) with one decoration switched off by a style
// sheet at a time, the variants taking turns round after round so that the
// load of a shared machine falls on all of them alike. It prints the median
// frame of each variant and what switching that decoration off saves, beside
// the bare frame (no cards, no background discs: what any repaint of the area
// costs) and the forced style and layout of the whole page.
//
//   node bench/window/faces_paint_bench.mjs [build-dir] [--size 1920x1080]
//        [--mode medium] [--rounds 8]
import path from "node:path";
import {
  benchHome,
  option,
  positional,
  sleep,
  webdriver,
  startDesktop,
  startDriver,
  openWindow,
  stopAll,
} from "./support.mjs";

const [width, height] = option("size", "1920x1080").split("x").map(Number);
if (!(width > 0 && height > 0)) throw new Error("not a window size");
const mode = option("mode", "medium");
const rounds = Number(option("rounds", "8"));
if (!Number.isInteger(rounds) || rounds < 1) throw new Error("not a number of rounds");

const off = (rule) => `${rule}{display:none!important}`;
const variants = {
  page: "",
  "background discs": off(".disc"),
  "card shade": off(".face-card > div:first-child > div"),
  "card surface": ".face-card{background:transparent!important;box-shadow:none!important}",
  "card corners": ".face-card,.face-card *{border-radius:0!important}.face-card{overflow:visible!important}",
  "body-type badges": off('[data-testid="face-badge"]'),
  "names and IDs": ".face-card p{visibility:hidden!important}",
  pictures: '[data-testid="face-picture"]{visibility:hidden!important}',
  "all decorations":
    off(".disc") +
    off(".face-card > div:first-child > div") +
    off('[data-testid="face-badge"]') +
    ".face-card{background:transparent!important;box-shadow:none!important;overflow:visible!important}" +
    ".face-card,.face-card *{border-radius:0!important}",
  "bare frame": ".face-card,.disc{visibility:hidden!important}",
};

const build = path.resolve(positional[0] ?? "build");
const { home, env } = benchHome("zyphor-faces-paint-bench-");
const started = [];
let bus;

try {
  const demo = path.join(build, "demo-services");
  ({ bus } = await startDesktop(env, started, { width, height, margin: 400, demo }));
  const { base } = await startDriver(env, started);
  const { sessionId, run } = await openWindow(base, path.join(build, "zyphor"), 280_000);
  try {
    await webdriver(base, "POST", `/session/${sessionId}/window/rect`, { width, height });
    await sleep(1500);
    // Four pages of faces, then a place in the middle with every picture in.
    await run(`
      for (let i = 0; i < 600 && !(document.querySelector('[data-testid="page-area"]') && location.hash === "#/"); i++)
        await new Promise((r) => setTimeout(r, 100));
      await new Promise((r) => setTimeout(r, 500));
      localStorage.setItem("community_view_mode", ${JSON.stringify(mode)});
      location.hash = "#/faces";
      const cards = () => document.querySelectorAll('[data-testid="face-card"]').length;
      for (let i = 0; i < 300 && cards() < 12; i++) await new Promise((r) => setTimeout(r, 100));
      const area = document.querySelector('[data-testid="page-area"]');
      for (let k = 0; k < 4; k++) {
        area.scrollTop = area.scrollHeight;
        await new Promise((r) => setTimeout(r, 1500));
      }
      area.scrollTop = 600;
      await new Promise((r) => setTimeout(r, 3000));`);
    // One round a call: a call answers within the driver's time limit however slow the frames.
    await run(`
      window.__paint = { gaps: {}, sheet: document.createElement("style") };
      document.head.append(window.__paint.sheet);`);
    for (let round = 0; round < rounds; round++) {
      await run(`
        const variants = ${JSON.stringify(variants)};
        const { sheet, gaps } = window.__paint;
        const area = document.querySelector('[data-testid="page-area"]');
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        // Each round starts one variant further on, so none always follows the same one.
        const all = Object.entries(variants);
        for (const [name, css] of [...all.slice(${round} % all.length), ...all.slice(0, ${round} % all.length)]) {
          sheet.textContent = css;
          await frame(); await frame(); await frame();
          const stamps = [];
          for (let i = 0; i < 12; i++) {
            area.scrollTop += i % 2 ? 40 : -40;
            stamps.push(await frame());
          }
          (gaps[name] ??= []).push(...stamps.slice(1).map((t, i) => t - stamps[i]));
        }`);
    }
    const result = await run(`
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      window.__paint.sheet.remove();
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      // The whole page's style and layout, forced by a change every element inherits.
      const styleLayout = [];
      for (let i = 0; i < 10; i++) {
        await frame();
        const start = performance.now();
        document.body.style.setProperty("--bench-round", String(i));
        document.body.offsetHeight;
        styleLayout.push(performance.now() - start);
      }
      const out = { styleLayout: median(styleLayout) };
      for (const [name, xs] of Object.entries(window.__paint.gaps)) out[name] = median(xs);
      return out;`);
    console.log(
      `Community Faces page, ${width} × ${height}, ${mode} view (Xvfb, software rendering): median frame while the page area repaints, ${rounds} rounds taking turns`,
    );
    for (const name of Object.keys(variants)) {
      const saved = result.page - result[name];
      const label = { page: "page as it is", "bare frame": "bare frame (no cards, no discs)" }[name] ?? `without ${name}`;
      const share = Math.abs((saved / result.page) * 100).toFixed(0);
      const note = name === "page" ? "" : `  ${saved >= 0 ? `${share} % faster` : `${share} % slower`}`;
      console.log(`  ${label.padEnd(34)} ${result[name].toFixed(1).padStart(6)} ms${note}`);
    }
    console.log(`  ${"style and layout of the whole page".padEnd(34)} ${result.styleLayout.toFixed(1).padStart(6)} ms (forced)`);
  } finally {
    await webdriver(base, "DELETE", `/session/${sessionId}`).catch(() => {});
  }
} finally {
  await stopAll(started, bus, home);
}
