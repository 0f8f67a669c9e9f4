import { spawn, type ChildProcess, type SpawnOptions } from 'node:child_process'
import net from 'node:net'

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.unref()
    server.on('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const address = server.address()
      server.close(() => resolve(typeof address === 'object' && address ? address.port : 0))
    })
  })
}

// Starts a program and waits until `ready` finds what it needs in its
// standard output; rejects with its output when it ends or takes too long.
export function startAndWait<T>(
  command: string,
  args: string[],
  options: SpawnOptions,
  ready: (output: string) => T | undefined,
  timeoutMs = 15_000,
): Promise<{ child: ChildProcess; value: T }> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] })
    let output = ''
    const timer = setTimeout(() => {
      child.kill('SIGKILL')
      reject(new Error(`${command} did not start in time:\n${output}`))
    }, timeoutMs)
    const look = (chunk: Buffer) => {
      output += chunk.toString()
      const value = ready(output)
      if (value !== undefined) {
        clearTimeout(timer)
        resolve({ child, value })
      }
    }
    child.stdout.on('data', look)
    child.stderr.on('data', (chunk: Buffer) => (output += chunk.toString()))
    child.on('exit', (code) => {
      clearTimeout(timer)
      reject(new Error(`${command} ended with ${code}:\n${output}`))
    })
  })
}

export function stop(child: ChildProcess | undefined): Promise<void> {
  return new Promise((resolve) => {
    if (!child || child.exitCode !== null || child.signalCode !== null) return resolve()
    child.once('exit', () => resolve())
    child.kill('SIGTERM')
    setTimeout(() => child.kill('SIGKILL'), 3000).unref()
  })
}

// What a failed probe threw, as a line of the time-out's message.
function describe(error: unknown): string {
  if (error instanceof Error) return error.message
  return typeof error === 'string' ? error : JSON.stringify(error)
}

export async function waitFor<T>(
  probe: () => Promise<T | undefined | null | false> | T | undefined | null | false,
  what: string,
  timeoutMs = 10_000,
): Promise<T> {
  const until = Date.now() + timeoutMs
  let last: unknown
  for (;;) {
    try {
      const value = await probe()
      if (value) return value
    } catch (error) {
      last = error
    }
    if (Date.now() > until) {
      throw new Error(`Timed out waiting for ${what}${last ? `: ${describe(last)}` : ''}`)
    }
    await new Promise((r) => setTimeout(r, 100))
  }
}

// A session bus of its own (dbus-daemon), stopped by the returned function.
export async function startSessionBus(): Promise<{ address: string; stop: () => Promise<void> }> {
  const { child, value } = await startAndWait(
    'dbus-daemon',
    ['--session', '--nofork', '--print-address=1'],
    {},
    (out) => out.match(/^(unix:\S+)$/m)?.[1],
  )
  return { address: value, stop: () => stop(child) }
}
