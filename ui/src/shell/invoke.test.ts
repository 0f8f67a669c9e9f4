import { afterEach, describe, expect, it } from 'vitest'
import { NO_HOST_MESSAGE, setHost, type Host } from './host'
import { invoke } from './invoke'
import { isWindowMaximized, showSaveDialog } from './window'

function hostReplying(
  reply: (kind: string, name: string, args: object) => Promise<string>,
): Host & { seen: unknown[] } {
  const seen: unknown[] = []
  return {
    seen,
    post(kind, name, args) {
      seen.push([kind, name, args])
      return reply(kind, name, args)
    },
  }
}

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise
  } catch (e) {
    return e
  }
  throw new Error('expected a rejection')
}

afterEach(() => {
  setHost(null)
  delete window.__zyphorIpc
})

describe('invoke', () => {
  it('posts a command with its arguments and resolves with the value', async () => {
    const host = hostReplying(async () => '{"ok":true,"value":{"id":"x","n":[1,2]}}')
    setHost(host)
    await expect(invoke('fetch_plan', { planId: 'ARTabc' })).resolves.toEqual({ id: 'x', n: [1, 2] })
    expect(host.seen).toEqual([['command', 'fetch_plan', { planId: 'ARTabc' }]])
  })

  it('sends an empty object for a command without arguments and reads a null value', async () => {
    const host = hostReplying(async () => '{"ok":true,"value":null}')
    setHost(host)
    await expect(invoke('get_settings')).resolves.toBeNull()
    expect(host.seen).toEqual([['command', 'get_settings', {}]])
  })

  it('rejects with the error string itself, never an object', async () => {
    setHost(hostReplying(async () => '{"ok":false,"error":"General application error: Clipboard write failed: busy"}'))
    const error = await rejection(invoke('copy_to_clipboard', { text: 'x' }))
    expect(error).toBe('General application error: Clipboard write failed: busy')
  })

  it.each([
    ['text that is not JSON', async () => 'not json', /^Malformed reply to get_settings: /],
    ['an envelope without "ok"', async () => '{"value":1}', /^Malformed reply to get_settings: no "ok" member/],
    ['a reply that is not text', async () => 42 as unknown as string, /^Malformed reply to get_settings: /],
    ['an error that is not text', async () => '{"ok":false,"error":{"code":7}}', /^\{"code":7\}$/],
    ['a transport fault', () => Promise.reject(new Error('channel closed')), /^channel closed$/],
    ['a transport fault with a bare string', () => Promise.reject('gone'), /^gone$/],
  ])('turns %s into a string rejection', async (_, reply, pattern) => {
    setHost(hostReplying(reply))
    const error = await rejection(invoke('get_settings'))
    expect(typeof error).toBe('string')
    expect(error).toMatch(pattern)
  })

  it('uses the injected native channel when there is one', async () => {
    const host = hostReplying(async () => '{"ok":true,"value":true}')
    window.__zyphorIpc = host
    await expect(invoke('has_server_decorations')).resolves.toBe(true)
    expect(host.seen).toHaveLength(1)
  })

  it('says the page is outside the program when there is no native channel', async () => {
    expect(await rejection(invoke('has_server_decorations'))).toBe(NO_HOST_MESSAGE)
  })
})

describe('window operations', () => {
  it('travel as shell messages and a cancelled dialog is a value', async () => {
    const host = hostReplying(async (_, name) =>
      name === 'is_maximized' ? '{"ok":true,"value":true}' : '{"ok":true,"value":null}',
    )
    setHost(host)
    await expect(isWindowMaximized()).resolves.toBe(true)
    const options = { defaultPath: 'card.png', filters: [{ name: 'PNG Image', extensions: ['png'] }] }
    await expect(showSaveDialog(options)).resolves.toBeNull()
    expect(host.seen).toEqual([
      ['shell', 'is_maximized', {}],
      ['shell', 'save_dialog', options],
    ])
  })
})
