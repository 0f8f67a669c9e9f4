// Once per run: a private X display for the windows under test, a session
// bus of the run's own, and the substitute game services. Without any of
// them the run fails: no test may pass by being skipped.
import { spawn, type ChildProcess } from 'node:child_process'
import fs from 'node:fs'
import type { TestProject } from 'vitest/node'
import { DEMO_SERVICES, EXECUTABLE } from './paths'
import { startAndWait, startSessionBus, stop } from './processes'

declare module 'vitest' {
  export interface ProvidedContext {
    display: string
    servicesUrl: string
  }
}

let xvfb: ChildProcess | undefined
let windowManager: ChildProcess | undefined
let services: ChildProcess | undefined
let bus: Awaited<ReturnType<typeof startSessionBus>> | undefined

async function startXvfb(): Promise<string> {
  return new Promise((resolve, reject) => {
    // -displayfd picks a free display number and writes it to fd 3.
    xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    })
    let text = ''
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 10_000)
    xvfb.stdio[3]!.on('data', (chunk: Buffer) => {
      text += chunk.toString()
      if (text.includes('\n')) {
        clearTimeout(timer)
        resolve(`:${text.trim()}`)
      }
    })
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)))
  })
}

export default async function setup(project: TestProject) {
  if (!fs.existsSync(EXECUTABLE)) throw new Error(`${EXECUTABLE} is missing: build the program first`)
  if (!fs.existsSync(DEMO_SERVICES)) {
    throw new Error(`${DEMO_SERVICES} is missing: build the substitute game services first`)
  }
  // Every program the tests start (and WebKit's accessibility bus, which
  // GTK starts on demand) uses this bus: none autolaunches a bus of its own
  // that would outlive the run, and what it started ends when it stops.
  bus = await startSessionBus()
  process.env.DBUS_SESSION_BUS_ADDRESS = bus.address
  const teardown = async () => {
    await stop(services)
    await stop(windowManager)
    await stop(xvfb)
    await bus?.stop()
  }
  try {
    await startEverythingElse(project)
  } catch (error) {
    await teardown()
    throw error
  }
  return teardown
}

async function startEverythingElse(project: TestProject) {
  const display = await startXvfb()
  project.provide('display', display)
  // A window manager, so maximizing and minimizing mean something.
  windowManager = spawn('openbox', ['--sm-disable'], {
    env: { ...process.env, DISPLAY: display },
    stdio: 'ignore',
  })
  windowManager.on('error', () => undefined)

  const started = await startAndWait(
    DEMO_SERVICES,
    ['--port', '0'],
    {},
    (out) => out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/)?.[1],
  )
  services = started.child
  project.provide('servicesUrl', started.value)
}
