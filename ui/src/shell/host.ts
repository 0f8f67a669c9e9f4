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

/** Replaces the host (a test's fake); null restores the default. */
export function setHost(host: Host | null): void {
  override = host
}

/**
 * What a call answers when no host is at hand: the page was opened outside
 * the program (the dev server in an ordinary browser) or a test sent a call
 * without giving a fake host. The pages run inside the program's window,
 * with the dev server too (`zyphor --dev`), so every answer is the native one.
 */
export const NO_HOST_MESSAGE =
  'The page is not running inside Vexra Toolkit: open it with the program (zyphor --dev for the dev server)'

export function currentHost(): Host | null {
  if (override) return override
  return (typeof window !== 'undefined' ? window.__zyphorIpc : undefined) ?? null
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
  const host = currentHost()
  if (!host) throw NO_HOST_MESSAGE
  try {
    reply = await host.post(kind, name, args)
  } catch (e) {
    throw messageOf(e)
  }
  const envelope = openEnvelope(name, reply)
  if (envelope.ok) return envelope.value
  throw envelope.error
}
