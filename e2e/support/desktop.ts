// The desktop around a program started the way a user starts it (no
// WebDriver): a session bus of its own, and its windows as the window manager
// sees them, through xdotool.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { inject } from 'vitest'
import { EXECUTABLE } from './paths'
import { stop, waitFor } from './processes'

export const WINDOW_TITLE = 'Vexra Toolkit'

// A private session bus, so the program's name on it meets only this test's programs.
export { startSessionBus } from './processes'

// The environment of a first run in a fresh home folder under this test's display.
export function desktopEnvironment(home: string, extra: Record<string, string> = {}): Record<string, string> {
  const env: Record<string, string> = {
    ...(process.env as Record<string, string>),
    DISPLAY: inject('display'),
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    NO_AT_BRIDGE: '1',
    ...extra,
  }
  delete env.WAYLAND_DISPLAY
  delete env.DESKTOP_STARTUP_ID
  return env
}

export function freshHome(): string {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'zyphor-desktop-'))
}

function xdotool(args: string[]): string {
  try {
    return execFileSync('xdotool', args, {
      env: { ...process.env, DISPLAY: inject('display') },
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    }).trim()
  } catch {
    return '' // xdotool search ends with 1 when nothing matches
  }
}

// The program's top-level windows, by the process that owns them.
export function windowsOf(pid: number, { visibleOnly = false } = {}): string[] {
  const args = [
    'search',
    '--all',
    ...(visibleOnly ? ['--onlyvisible'] : []),
    '--pid',
    String(pid),
    '--name',
    WINDOW_TITLE,
  ]
  return xdotool(args).split('\n').filter(Boolean)
}

// Answers the program's native file dialog ("Save" or "Open") with a path, as
// a player typing it would: Ctrl+L brings up an Open dialog's location field,
// the field (a Save dialog's name field) takes the whole path, and Enter
// accepts. Keys typed while the dialog is still taking the focus can be lost
// on a busy machine, so a dialog still open after Enter is answered again.
export async function answerFileDialog(title: 'Save' | 'Open', file: string) {
  const pause = (ms: number) => new Promise((r) => setTimeout(r, ms))
  const find = () =>
    xdotool(['search', '--onlyvisible', '--name', `^${title}$`])
      .split('\n')
      .filter(Boolean)[0]
  const dialog = await waitFor(find, `the ${title} dialog`, 15_000)
  for (let attempt = 1; ; attempt++) {
    xdotool(['windowactivate', '--sync', dialog])
    await pause(300)
    if (title === 'Open') {
      xdotool(['key', 'ctrl+l'])
      await pause(300)
    }
    xdotool(['key', 'ctrl+a'])
    xdotool(['type', '--delay', '20', file])
    await pause(300)
    xdotool(['key', 'Return'])
    try {
      await waitFor(() => find() === undefined, `the ${title} dialog to close`, 5_000)
      return
    } catch (error) {
      if (attempt === 3) throw error
    }
  }
}

export function activeWindow(): string {
  return xdotool(['getactivewindow'])
}

export function minimize(window: string) {
  xdotool(['windowminimize', '--sync', window])
}

// Starts the program and waits for its window to show; rejects if it ends first.
export async function startProgram(
  env: Record<string, string>,
  args: string[] = [],
): Promise<{ child: ChildProcess; window: string }> {
  // A process group of its own, so that stopProgram can end the web view's
  // helper processes with it.
  const child = spawn(EXECUTABLE, args, { env, stdio: 'ignore', detached: true })
  let ended = false
  child.on('exit', () => (ended = true))
  const window = await waitFor(
    () => {
      if (ended) throw new Error(`the program ended with ${child.exitCode}`)
      return windowsOf(child.pid!, { visibleOnly: true })[0]
    },
    "the program's window",
    30_000,
  )
  return { child, window }
}

// Ends a program started by startProgram and every process of its group: the
// web view's network process may otherwise go on writing in the program's
// folders for a while after the program itself has gone.
export async function stopProgram(child: ChildProcess | undefined) {
  if (!child?.pid) return
  await stop(child)
  const group = child.pid
  // Members of the group still running; one that has ended but is not yet
  // reaped by its new parent writes nothing and does not count.
  const running = () =>
    fs.readdirSync('/proc').filter((entry) => {
      if (!/^\d+$/.test(entry)) return false
      try {
        const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8')
        const [state, , pgid] = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
        return Number(pgid) === group && state !== 'Z'
      } catch {
        return false // gone meanwhile
      }
    })
  if (running().length > 0) {
    try {
      process.kill(-group, 'SIGKILL')
    } catch {
      // ended meanwhile
    }
  }
  await waitFor(() => running().length === 0, "the program's helper processes to end", 10_000)
}

// Runs the program to its end; resolves with its exit code and output.
export function runProgram(
  env: Record<string, string>,
  args: string[] = [],
  timeoutMs = 30_000,
): Promise<{ code: number | null; out: string; err: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(EXECUTABLE, args, { env, stdio: ['ignore', 'pipe', 'pipe'] })
    let out = ''
    let err = ''
    child.stdout.on('data', (chunk: Buffer) => (out += chunk.toString()))
    child.stderr.on('data', (chunk: Buffer) => (err += chunk.toString()))
    const timer = setTimeout(() => {
      child.kill('SIGKILL')
      reject(new Error(`zyphor ${args.join(' ')} did not end in time:\n${out}${err}`))
    }, timeoutMs)
    child.on('close', (code) => {
      clearTimeout(timer)
      resolve({ code, out, err })
    })
  })
}
