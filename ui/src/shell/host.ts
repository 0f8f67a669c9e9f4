/**
 * The one way to the native side. The desktop host injects an object of this
 * shape as `window.__zyphorIpc` into the top frame before any script runs;
 * `post` resolves with the JSON text of a reply envelope and rejects only when
 * the transport itself breaks.
 */
export interface Host {
  post(kind: 'command' | 'shell', name: string, args: object): Promise<string>
}

/** The reply envelope, exactly as the native bridge writes it. */
export type Envelope = { ok: true; value: unknown } | { ok: false; error: string }

declare global {
  interface Window {
    __zyphorIpc?: Host
  }
}

let override: Host | null = null
let memoryHost: Promise<Host> | null = null

/** Replaces the host (tests, or a caller that wants its own); null restores the default. */
export function setHost(host: Host | null): void {
  override = host
}

export function currentHost(): Host | Promise<Host> {
  if (override) return override
  const injected = typeof window !== 'undefined' ? window.__zyphorIpc : undefined
  if (injected) return injected
  // No desktop host: the Vite dev server in an ordinary browser, or a test
  // run. Loaded on demand, so the program's own start never parses it.
  memoryHost ??= import('./memoryHost').then((module) => module.createMemoryHost())
  return memoryHost
}

/**
 * Reads a reply envelope. Whatever goes wrong, the caller gets one message
 * string, never an object, so pages can show it as it is.
 */
export function openEnvelope(name: string, text: unknown): Envelope {
  if (typeof text !== 'string') {
    return { ok: false, error: `Malformed reply to ${name}: expected the JSON text of a reply envelope` }
  }
  let parsed: unknown
  try {
    parsed = JSON.parse(text)
  } catch (e) {
    return { ok: false, error: `Malformed reply to ${name}: ${messageOf(e)}` }
  }
  if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) {
    const envelope = parsed as Record<string, unknown>
    if (envelope.ok === true) return { ok: true, value: envelope.value ?? null }
    if (envelope.ok === false) {
      const error = envelope.error
      return { ok: false, error: typeof error === 'string' ? error : JSON.stringify(error ?? null) }
    }
  }
  return { ok: false, error: `Malformed reply to ${name}: no "ok" member in ${text.slice(0, 200)}` }
}

/** The text of anything thrown, for a rejection that must be a string. */
export function messageOf(e: unknown): string {
  if (typeof e === 'string') return e
  if (e instanceof Error) return e.message
  try {
    return String(e)
  } catch {
    return 'Unknown error'
  }
}

/** Posts one message and settles with the envelope's value or its error string. */
export async function post(kind: 'command' | 'shell', name: string, args: object): Promise<unknown> {
  let reply: string
  try {
    // The call leaves at once when a host is at hand; only the in-memory
    // host may have to be loaded first.
    const found = currentHost()
    const host = 'post' in found ? found : await found
    reply = await host.post(kind, name, args)
  } catch (e) {
    throw messageOf(e)
  }
  const envelope = openEnvelope(name, reply)
  if (envelope.ok) return envelope.value
  throw envelope.error
}
