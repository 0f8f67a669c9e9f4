// The tray icon, against a stand-in for the desktop's tray on a session bus
// of the test's own: the icon registers, its menu names the next timer and
// opens, pauses and quits the program; with "keep running" on, closing the
// window leaves the program in the tray. Without a tray the program runs as
// before and says so once in its log.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { inject } from 'vitest'
import { afterEach, beforeEach, expect, it } from 'vitest'
import {
  desktopEnvironment,
  freshHome,
  runProgram,
  startProgram,
  startSessionBus,
  stopProgram,
  windowsOf,
} from '../support/desktop'
import { EXECUTABLE } from '../support/paths'
import { stop, waitFor } from '../support/processes'

const TRAY_HOST = path.join(__dirname, '..', 'support', 'tray_host.py')
const DATA = 'com.talwick.vexra-face-converter'
// The Timers page's timers, any of which may come first.
const NEXT_TIMER_LINE = /^.+ (ends )?in (less than a minute|\d+ min|\d+ h( \d+ min)?|\d+ d( \d+ h)?)$/

let bus: Awaited<ReturnType<typeof startSessionBus>>
let home: string
let env: Record<string, string>
let host: ChildProcess | undefined
let program: ChildProcess | undefined
const registered = () => path.join(home, 'tray-items')

beforeEach(async () => {
  bus = await startSessionBus()
  home = freshHome()
  env = desktopEnvironment(home, { DBUS_SESSION_BUS_ADDRESS: bus.address })
})
afterEach(async () => {
  await stopProgram(program)
  program = undefined
  await stop(host)
  host = undefined
  await bus?.stop()
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 })
})

function tray(args: string[]): string {
  return execFileSync('/usr/bin/python3', [TRAY_HOST, ...args], { env, encoding: 'utf8', timeout: 10_000 })
}

async function startTrayHost() {
  host = spawn('/usr/bin/python3', [TRAY_HOST, 'watch', registered()], { env, stdio: ['ignore', 'pipe', 'inherit'] })
  await new Promise<void>((resolve, reject) => {
    host!.stdout!.on('data', (chunk: Buffer) => {
      if (chunk.toString().includes('watching')) resolve()
    })
    host!.on('exit', (code) => reject(new Error(`the tray stand-in ended with ${code}`)))
  })
}

async function theItem(): Promise<string> {
  return waitFor(
    () => (fs.existsSync(registered()) ? fs.readFileSync(registered(), 'utf8').split('\n')[0] : undefined),
    'the tray icon to register',
    20_000,
  )
}

interface Menu {
  title: string
  entries: { label: string; enabled: boolean; separator: boolean }[]
}
const menuOf = (item: string) => JSON.parse(tray(['menu', item])) as Menu
const labels = (menu: Menu) => menu.entries.filter((e) => !e.separator).map((e) => e.label)

function keepRunning(on: boolean) {
  const folder = path.join(home, 'data', DATA)
  fs.mkdirSync(folder, { recursive: true })
  fs.writeFileSync(
    path.join(folder, 'config.toml'),
    `[cache]\nclear_cache = false\ncache_size_limit_mb = 500\noffline_save_face_codes = false\n\n` +
      `[general]\ndense_mode = false\nkeep_running = ${on}\n`,
  )
}

function log(): string {
  return fs.readFileSync(path.join(home, 'state', DATA, 'logs', 'Zyphor.log'), 'utf8')
}

// The window manager's close (Alt+F4 under openbox): what the title bar's
// close button does too.
function closeWindow(window: string) {
  execFileSync('xdotool', ['windowactivate', '--sync', window, 'key', '--clearmodifiers', 'alt+F4'], {
    env: { ...process.env, DISPLAY: inject('display') },
  })
}

const exitOf = (child: ChildProcess) =>
  child.exitCode !== null
    ? Promise.resolve(child.exitCode)
    : new Promise<number | null>((resolve) => child.once('exit', (code) => resolve(code)))

it('registers its icon, names the next timer, opens, pauses and quits from the menu', async () => {
  await startTrayHost()
  const started = await startProgram(env)
  program = started.child
  const item = await theItem()

  const menu = await waitFor(
    () => {
      const now = menuOf(item)
      return NEXT_TIMER_LINE.test(now.entries[1]?.label ?? '') ? now : undefined
    },
    'the menu to name the next timer',
    20_000,
  )
  expect(labels(menu)).toEqual([
    'Open Vexra Toolkit',
    expect.stringMatching(NEXT_TIMER_LINE),
    'Pause reminders for 1 hour',
    'Quit',
  ])
  expect(menu.entries[1]?.enabled).toBe(false)
  // The tooltip is the same line.
  expect(menu.title).toBe(menu.entries[1]?.label)

  tray(['click', item, 'Pause reminders for 1 hour'])
  await waitFor(() => labels(menuOf(item)).includes('Resume reminders'), 'the pause to show', 10_000)
  tray(['click', item, 'Resume reminders'])
  await waitFor(() => labels(menuOf(item)).includes('Pause reminders for 1 hour'), 'the resume to show', 10_000)

  // Without "keep running", closing ends the program as it always has.
  closeWindow(started.window)
  expect(await exitOf(started.child)).toBe(0)
  expect(log()).toContain('The tray icon is shown by the desktop')
})

it('keeps running in the tray when the window closes, and comes back on Open or a second start', async () => {
  keepRunning(true)
  await startTrayHost()
  const started = await startProgram(env, ['--route', '/timers'])
  program = started.child
  const item = await theItem()
  const visible = () => windowsOf(started.child.pid!, { visibleOnly: true })

  closeWindow(started.window)
  await waitFor(() => visible().length === 0, 'the window to hide', 10_000)
  expect(started.child.exitCode).toBeNull()
  expect(log()).toContain('The window was closed: the program keeps running in the tray')

  tray(['click', item, 'Open Vexra Toolkit'])
  await waitFor(() => visible().length === 1, 'the window to come back', 10_000)
  expect(visible()).toEqual([started.window])

  closeWindow(started.window)
  await waitFor(() => visible().length === 0, 'the window to hide again', 10_000)
  const second = await runProgram(env)
  expect(second.code).toBe(0)
  await waitFor(() => visible().length === 1, 'a second start to show the window', 10_000)

  tray(['click', item, 'Quit'])
  expect(await exitOf(started.child)).toBe(0)
})

it('ends on Ctrl+Q with "keep running" on', async () => {
  keepRunning(true)
  await startTrayHost()
  const started = await startProgram(env)
  program = started.child
  await theItem()
  execFileSync('xdotool', ['windowactivate', '--sync', started.window, 'key', '--clearmodifiers', 'ctrl+q'], {
    env: { ...process.env, DISPLAY: inject('display') },
  })
  expect(await exitOf(started.child)).toBe(0)
})

it('starts hidden in the tray with --hidden, as at login, and opens from the menu', async () => {
  await startTrayHost()
  const child = spawn(EXECUTABLE, ['--hidden'], { env, stdio: 'ignore', detached: true })
  program = child
  const item = await theItem()
  // Longer than the program waits for a tray before it shows the window.
  await new Promise((resolve) => setTimeout(resolve, 4_000))
  expect(windowsOf(child.pid!, { visibleOnly: true })).toEqual([])
  expect(child.exitCode).toBeNull()
  tray(['click', item, 'Open Vexra Toolkit'])
  await waitFor(() => windowsOf(child.pid!, { visibleOnly: true }).length === 1, 'the window to open', 10_000)
})

it('runs without a tray, says so once, and closing then ends it even with "keep running" on', async () => {
  keepRunning(true)
  // Started hidden, it shows the window when no tray answers.
  const started = await startProgram(env, ['--hidden'])
  program = started.child
  await waitFor(() => log().includes('No tray on this desktop'), 'the log line about the tray', 20_000)
  expect(log().match(/No tray/g)).toHaveLength(1)
  closeWindow(started.window)
  expect(await exitOf(started.child)).toBe(0)
})
