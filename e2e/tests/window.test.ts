// Closing the window from the title bar ends the program.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import { afterAll, beforeAll, expect, inject, it } from 'vitest'
import { RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

let app: RunningApp
beforeAll(async () => {
  app = await RunningApp.launch()
})
afterAll(async () => {
  await app?.close()
})

// The program's own process: the one whose HOME is this test's folder.
function programPids(home: string): number[] {
  return fs
    .readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        const env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8')
        return fs.readlinkSync(`/proc/${pid}/exe`).endsWith('/zyphor') && env.split('\0').includes(`HOME=${home}`)
      } catch {
        return false
      }
    })
    .map(Number)
}

const maximized = async (app: RunningApp) => {
  const button = await app.session.find('button[aria-label="Toggle Maximize"]')
  return (await app.session.attribute(button, 'data-maximized')) === 'true'
}

it('maximizes and restores from the title bar, and the button follows', async () => {
  const before = await app.session.windowRect()
  expect(await maximized(app)).toBe(false)
  await app.clickLabelled('Toggle Maximize')
  await waitFor(() => maximized(app), 'the window to be maximized')
  const rect = await app.session.windowRect()
  expect(rect.width).toBeGreaterThan(before.width)
  await app.clickLabelled('Toggle Maximize')
  await waitFor(async () => !(await maximized(app)), 'the window to be restored')
  expect((await app.session.windowRect()).width).toBe(before.width)
})

it("toggles maximized on a double click on the title bar's drag region", async () => {
  // What the window itself reports, once the window manager has answered.
  const windowSaysMaximized = async () =>
    (
      JSON.parse(
        await app.session.executeAsync<string>(
          `const done = arguments[arguments.length - 1]; window.__zyphorIpc.post("shell", "is_maximized", {}).then(done);`,
        ),
      ) as { value: boolean }
    ).value
  const bar = await app.session.find('[data-testid="title-bar"]')
  await app.session.doubleClick(bar, 300, 18)
  await waitFor(windowSaysMaximized, 'the window to be maximized')
  // Let the window manager finish placing the window before the next clicks.
  await new Promise((r) => setTimeout(r, 1000))
  await app.session.doubleClick(await app.session.find('[data-testid="title-bar"]'), 300, 18)
  await waitFor(async () => !(await windowSaysMaximized()), 'the window to be restored')
})

// The real pointer of the X display, as a person moves it.
function pointer(...steps: string[][]) {
  const env = { ...process.env, DISPLAY: inject('display') }
  for (const step of steps) execFileSync('xdotool', step, { env })
}

async function dragPointer(from: [number, number], to: [number, number]) {
  pointer(['mousemove', String(from[0]), String(from[1])], ['mousedown', '1'])
  for (let i = 1; i <= 10; i++) {
    const x = Math.round(from[0] + ((to[0] - from[0]) * i) / 10)
    const y = Math.round(from[1] + ((to[1] - from[1]) * i) / 10)
    pointer(['mousemove', String(x), String(y)])
    await new Promise((r) => setTimeout(r, 30))
  }
  pointer(['mouseup', '1'])
}

it('moves the window when its title bar is dragged', async () => {
  const before = await app.session.windowRect()
  await dragPointer([before.x + 300, before.y + 18], [before.x + 420, before.y + 98])
  await waitFor(async () => (await app.session.windowRect()).x !== before.x, 'the window to move')
  const after = await app.session.windowRect()
  expect(Math.abs(after.x - (before.x + 120))).toBeLessThanOrEqual(4)
  expect(Math.abs(after.y - (before.y + 80))).toBeLessThanOrEqual(4)
  expect(after.width).toBe(before.width)
})

it('resizes the frameless window from its border', async () => {
  const before = await app.session.windowRect()
  const edge: [number, number] = [before.x + before.width - 2, before.y + Math.round(before.height / 2)]
  await dragPointer(edge, [edge[0] + 100, edge[1]])
  await waitFor(async () => (await app.session.windowRect()).width !== before.width, 'the window to grow')
  const after = await app.session.windowRect()
  expect(Math.abs(after.width - (before.width + 100))).toBeLessThanOrEqual(4)
  expect(after.x).toBe(before.x)
})

it("ends the program when the title bar's Close is pressed", async () => {
  expect(programPids(app.home)).toHaveLength(1)
  // The window may be gone before WebDriver finishes reporting the click.
  await app.clickLabelled('Close').catch(() => undefined)
  await waitFor(() => programPids(app.home).length === 0, 'the program to end')
})
