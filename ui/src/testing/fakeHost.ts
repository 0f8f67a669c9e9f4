// A host for page tests: answers each command from a handler the test gives,
// in the native envelope format, and records every call.
import { BRIDGE_MESSAGES } from '@/shell/commands'
import { setHost, type Host } from '@/shell/host'

export type Handler = (args: Record<string, unknown>) => unknown

export interface FakeHost extends Host {
  calls: { kind: 'command' | 'shell'; name: string; args: Record<string, unknown> }[]
  callsOf(name: string): Record<string, unknown>[]
}

/** A rejected answer: the handler throws this to make the host reply with an error message. */
export class HostError {
  constructor(readonly message: string) {}
}

export function installFakeHost(handlers: Record<string, Handler>): FakeHost {
  const calls: FakeHost['calls'] = []
  const host: FakeHost = {
    calls,
    callsOf: (name) => calls.filter((c) => c.name === name).map((c) => c.args),
    async post(kind, name, args) {
      const record = structuredClone(args) as Record<string, unknown>
      calls.push({ kind, name, args: record })
      const handler = handlers[name] ?? (name === 'list_favorites' ? listingFrom(handlers) : undefined)
      if (!handler) {
        const error =
          kind === 'command' ? BRIDGE_MESSAGES.commandNotFound(name) : BRIDGE_MESSAGES.unknownWindowOperation(name)
        return JSON.stringify({ ok: false, error })
      }
      try {
        const value = await handler(record)
        return JSON.stringify({ ok: true, value: value ?? null })
      } catch (e) {
        if (e instanceof HostError) return JSON.stringify({ ok: false, error: e.message })
        throw e
      }
    },
  }
  setHost(host)
  return host
}

// Tests give the favorites whole, as `get_all_favorites` answers them; the
// page reads them a stretch at a time through `list_favorites`.
function listingFrom(handlers: Record<string, Handler>): Handler | undefined {
  const whole = handlers.get_all_favorites
  if (!whole) return undefined
  return async (args) => {
    const list = (await whole({})) as unknown[]
    const start = Number(args.start)
    return { total: list.length, records: list.slice(start, start + Number(args.count)) }
  }
}

/** A promise with its settle functions, for answers the test releases by hand. */
export function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}
