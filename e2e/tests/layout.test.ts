// What a player meets in the window at its default 800 × 600 and smaller:
// the context menu, the rail, the minimum size, toasts over buttons, where
// the web view keeps its storage, and what the pages say while they work.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest'
import { RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

const IDENTIFIER = 'com.talwick.vexra-face-converter'

function xdotool(...args: string[]): string {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: inject('display') } }).toString()
}

// The program's visible X windows: its main window, plus a menu while one is open.
function visibleWindows(): number {
  try {
    return xdotool('search', '--onlyvisible', '--class', 'zyphor').trim().split('\n').filter(Boolean).length
  } catch {
    return 0 // xdotool ends with 1 when nothing matches
  }
}

describe('the window at 800 × 600', () => {
  let app: RunningApp
  beforeAll(async () => {
    app = await RunningApp.launch()
  })
  afterAll(async () => {
    await app?.close()
  })

  // Where an element's centre is on the screen.
  async function screenPoint(css: string): Promise<[number, number]> {
    const rect = await app.session.windowRect()
    const box = await app.session.execute<{ x: number; y: number }>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      css,
    )
    return [Math.round(rect.x + box.x), Math.round(rect.y + box.y)]
  }

  async function rightClick(css: string) {
    const [x, y] = await screenPoint(css)
    xdotool('mousemove', String(x), String(y))
    xdotool('click', '3')
    await new Promise((r) => setTimeout(r, 700))
  }

  it('offers a context menu only in editable text', async () => {
    await app.goto('/fetcher')
    await app.find('#face-code')
    const before = visibleWindows()
    await rightClick('h1')
    expect(visibleWindows()).toBe(before)
    await rightClick('#face-code')
    expect(visibleWindows()).toBe(before + 1)
    xdotool('key', 'Escape')
    await waitFor(() => visibleWindows() === before, 'the menu to close')
  })

  it('reaches every rail entry, collapsed and expanded, and keeps the toggle above the list', async () => {
    await app.goto('/')
    for (const expanded of [false, true]) {
      if (expanded) await app.clickTestId('sidebar-toggle')
      await waitFor(
        async () =>
          (await app.session.execute<string>(`return document.querySelector("nav").dataset.collapsed`)) ===
          String(!expanded),
        'the rail to switch',
      )
      const count = await app.session.execute<number>(`return document.querySelectorAll("nav .nav-item").length`)
      expect(count).toBe(11)
      for (let i = 0; i < count; i++) {
        // Brought into view as a player would scroll the list, then hit where it shows.
        const hit = await app.session.execute<boolean>(
          `const item = document.querySelectorAll("nav .nav-item")[arguments[0]];
           item.scrollIntoView({ block: "nearest" });
           const r = item.getBoundingClientRect();
           const inside = r.bottom <= innerHeight && r.top >= 0;
           return inside && item.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`,
          i,
        )
        expect(hit, `rail entry ${i} when ${expanded ? 'expanded' : 'collapsed'}`).toBe(true)
      }
      // The toggle is never under the list, however the list is scrolled.
      const toggleOnTop = await app.session.execute<boolean>(
        `document.querySelector(".nav-list").scrollTop = 10000;
         const t = document.querySelector('[data-testid="sidebar-toggle"]');
         const r = t.getBoundingClientRect();
         return t.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`,
      )
      expect(toggleOnTop).toBe(true)
      for (const label of ['Settings', 'Credits']) {
        const shown = await app.session.execute<boolean>(
          `const b = [...document.querySelectorAll("nav .nav-item")].find((e) => e.textContent.trim() === arguments[0]);
           const r = b.getBoundingClientRect();
           return b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`,
          label,
        )
        expect(shown, `${label} always in view`).toBe(true)
      }
    }
    await app.clickTestId('sidebar-toggle')
  })

  it('refuses to shrink below the size at which its frame is whole', async () => {
    const id = xdotool('search', '--onlyvisible', '--class', 'zyphor').trim().split('\n')[0]
    xdotool('windowsize', id, '600', '400')
    await new Promise((r) => setTimeout(r, 800))
    const rect = await app.session.windowRect()
    expect(rect.width).toBeGreaterThanOrEqual(720)
    expect(rect.height).toBeGreaterThanOrEqual(520)
    xdotool('windowsize', id, '800', '600')
    await waitFor(async () => (await app.session.windowRect()).width === 800, 'the default size again')
  })

  it("lets a second copy through while the first copy's toast is shown", async () => {
    await app.goto('/fetcher')
    const field = await app.find('#face-code')
    await app.session.clear(field)
    await app.session.type(field, 'ARTIGMoUrmF2mnTontBamt')
    await app.clickTestId('fetch-button')
    await app.find('[data-testid="copy-face-code"]')
    for (let i = 0; i < 2; i++) {
      await app.clickTestId('copy-face-code')
      await waitFor(
        async () =>
          (await app.session.execute<number>(`return document.querySelectorAll('[data-type="success"]').length`)) ===
          i + 1,
        `copy ${i + 1} to be confirmed`,
      )
    }
    // Whatever a toast covers stays clickable; only its close button takes the pointer.
    await new Promise((r) => setTimeout(r, 400)) // the newest toast has slid in
    const hits = await app.session.execute<{ body: boolean; close: boolean }>(
      `const toast = [...document.querySelectorAll(".toast")].pop();
       const at = (el) => { const r = el.getBoundingClientRect(); return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2); };
       return { body: toast.contains(at(toast.querySelector("p"))), close: toast.contains(at(toast.querySelector("button"))) };`,
    )
    expect(hits).toEqual({ body: false, close: true })
  })

  it('keeps the copy toast off the Copy button at the foot of the view', async () => {
    await app.goto('/fetcher')
    const field = await app.find('#face-code')
    await app.session.clear(field)
    await app.session.type(field, 'ARTIGMoUrmF2mnTontBamt')
    await app.clickTestId('fetch-button')
    await app.find('[data-testid="copy-face-code"]')
    await waitFor(
      async () => (await app.session.execute<number>(`return document.querySelectorAll(".toast").length`)) === 0,
      'earlier toasts to go',
      10_000,
    )
    // The Face Data Content bar at the foot of the page area.
    await app.session.execute(
      `const area = document.querySelector('[data-testid="page-area"]');
       const button = document.querySelector('[data-testid="copy-face-code"]');
       area.scrollTop += button.getBoundingClientRect().bottom - area.getBoundingClientRect().bottom + 12;`,
    )
    await new Promise((r) => setTimeout(r, 300))
    await app.clickTestId('copy-face-code')
    await app.find('.toast')
    await new Promise((r) => setTimeout(r, 400)) // the toast has slid in
    const boxes = await app.session.execute<{ button: number[]; toast: number[] }>(
      `const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
       return { button: box(document.querySelector('[data-testid="copy-face-code"]')),
                toast: box(document.querySelector(".toast")) };`,
    )
    const [bl, bt, br, bb] = boxes.button
    const [tl, tt, tr, tb] = boxes.toast
    expect(bb).toBeLessThanOrEqual(600)
    expect(bl < tr && tl < br && bt < tb && tt < bb, JSON.stringify(boxes)).toBe(false)
  })

  it('keeps the Dashboard and Tools cards whole with the rail expanded', async () => {
    await app.goto('/')
    await app.clickTestId('sidebar-toggle')
    try {
      await waitFor(
        async () =>
          (await app.session.execute<string>(`return document.querySelector("nav").dataset.collapsed`)) === 'false',
        'the rail to expand',
      )
      await new Promise((r) => setTimeout(r, 500)) // the rail's width has settled
      // Every text of a card inside the card, and an action line on one line.
      const faults = (selector: string) =>
        app.session.execute<string[]>(
          `const faults = [];
           for (const card of document.querySelectorAll(arguments[0])) {
             const edge = card.getBoundingClientRect();
             for (const el of card.querySelectorAll("h2, p, span")) {
               const r = el.getBoundingClientRect();
               if (r.width > 0 && (r.right > edge.right - 1 || el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).display !== "inline"))
                 faults.push(el.textContent.trim() + " overflows");
             }
             for (const line of card.querySelectorAll(".slide")) {
               if (line.tagName === "SPAN" && line.getBoundingClientRect().height > 24) faults.push(line.textContent.trim() + " wraps");
             }
           }
           return faults;`,
          selector,
        )
      expect(await faults('.dashboard .card')).toEqual([])
      await app.goto('/tools/gear-enhancement')
      await app.find('.hub-card')
      expect(await faults('.hub-card')).toEqual([])
    } finally {
      await app.clickTestId('sidebar-toggle')
    }
  })

  it("keeps the web view's storage in the program's own folders", async () => {
    await app.session.execute(`localStorage.setItem("layout-probe", "kept")`)
    await waitFor(() => fs.existsSync(path.join(app.home, 'data', IDENTIFIER, 'webview')), 'the storage folder')
    expect(fs.existsSync(path.join(app.home, 'data', 'zyphor'))).toBe(false)
  })
})

describe('after a restart or a reload', () => {
  it('keeps local storage and shows notifications armed where the scheduler has them', async () => {
    let app = await RunningApp.launch()
    await app.session.execute(`localStorage.setItem("layout-probe", "kept")`)
    await app.goto('/timers')
    const box = await app.find('[data-testid="notify-me"]')
    await app.session.click(box)
    await waitFor(
      async () =>
        (await app.session.execute<boolean>(`return document.querySelector('[data-testid="notify-me"]').checked`)) ===
        true,
      'the switch to turn on',
    )
    await new Promise((r) => setTimeout(r, 500))
    await app.session.execute(`location.reload()`)
    await app.waitForShell()
    await app.goto('/timers')
    await waitFor(
      async () =>
        (await app.session.execute<boolean>(
          `const b = document.querySelector('[data-testid="notify-me"]'); return !!b && b.checked`,
        )) === true,
      'the switch to show the armed scheduler',
    )
    await app.close({ keepHome: true })

    app = await RunningApp.launch({ home: app.home })
    try {
      expect(await app.session.execute<string | null>(`return localStorage.getItem("layout-probe")`)).toBe('kept')
    } finally {
      await app.close()
    }
  })
})
