// Started again while its window is open, the program brings that window to
// the front instead of opening a second one; screenshots and the command line
// always run on their own, and a program with other data folders is another
// program.
import type { ChildProcess } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest'
import {
  activeWindow,
  desktopEnvironment,
  freshHome,
  minimize,
  runProgram,
  startProgram,
  startSessionBus,
  stopProgram,
  windowsOf,
} from '../support/desktop'
import { waitFor } from '../support/processes'

let bus: Awaited<ReturnType<typeof startSessionBus>>
let home: string
let env: Record<string, string>
let first: { child: ChildProcess; window: string }
// The programs a test starts besides the first, and their homes, removed
// once those programs have ended (a running web view still writes there).
const others: ChildProcess[] = []
const otherHomes: string[] = []

beforeAll(async () => {
  bus = await startSessionBus()
  home = freshHome()
  env = desktopEnvironment(home, { DBUS_SESSION_BUS_ADDRESS: bus.address })
  first = await startProgram(env)
})
afterEach(async () => {
  await Promise.all(others.splice(0).map((child) => stopProgram(child)))
  for (const other of otherHomes.splice(0)) {
    fs.rmSync(other, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 })
  }
})
afterAll(async () => {
  await stopProgram(first?.child)
  await bus?.stop()
  fs.rmSync(home, { recursive: true, force: true })
})

it('brings the open window to the front when started again, and the second start ends with 0', async () => {
  minimize(first.window)
  await waitFor(() => windowsOf(first.child.pid!, { visibleOnly: true }).length === 0, 'the window to be minimized')

  const second = await runProgram(env)
  expect(second.code).toBe(0)
  expect(second.err).toBe('')

  await waitFor(() => activeWindow() === first.window, 'the first window to be shown and active')
  expect(windowsOf(first.child.pid!, { visibleOnly: true })).toEqual([first.window])
  expect(first.child.exitCode).toBeNull()
  const log = fs.readFileSync(
    path.join(home, 'state', 'com.talwick.vexra-face-converter', 'logs', 'Zyphor.log'),
    'utf8',
  )
  expect(log).toContain('The program was started again: bringing its window to the front')
})

it('takes a screenshot and runs a command on its own while the window is open', async () => {
  const picture = path.join(home, 'page.png')
  const shot = await runProgram(env, ['--screenshot', picture, '--route', '/timers'])
  expect(shot.code).toBe(0)
  expect(fs.readFileSync(picture).subarray(1, 4).toString()).toBe('PNG')

  const invoke = await runProgram(env, ['invoke', 'has_server_decorations'])
  expect(invoke).toMatchObject({ code: 0, out: 'false\n' })
  expect(first.child.exitCode).toBeNull()
})

it('opens a window of its own for other data folders on the same session bus', async () => {
  const otherHome = freshHome()
  otherHomes.push(otherHome)
  const other = await startProgram(desktopEnvironment(otherHome, { DBUS_SESSION_BUS_ADDRESS: bus.address }))
  others.push(other.child)
  expect(other.window).not.toBe(first.window)
  expect(first.child.exitCode).toBeNull()
})

it('opens its window when the session bus cannot be reached', async () => {
  const otherHome = freshHome()
  otherHomes.push(otherHome)
  const alone = await startProgram(
    desktopEnvironment(otherHome, {
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(otherHome, 'no-bus')}`,
    }),
  )
  others.push(alone.child)
  expect(windowsOf(alone.child.pid!, { visibleOnly: true })).toEqual([alone.window])
})
