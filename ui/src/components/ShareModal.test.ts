import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { FaceEntry } from '@/lib/faceEntry'
import { setHost } from '@/shell/host'
import { deferred, HostError, installFakeHost, type Handler } from '@/testing/fakeHost'
import ShareModal from './ShareModal.vue'

const PREVIEW = 'data:image/png;base64,iVBORw0KGgo='
// A listed face whose picture the image cache has replaced by its local copy.
const face: FaceEntry = {
  planId: '12345',
  name: 'Lin Yue',
  pictureUrl: 'asset://localhost/%2Fhome%2Flin%2Fimage_cache%2F1.jpg',
  originalPictureUrl: 'https://pictures.example/1.jpg',
}
const CARD = { planId: 'ART12345', name: 'Lin Yue', pictureUrl: 'https://pictures.example/1.jpg' }

let wrapper: VueWrapper

async function open(handlers: Record<string, Handler>) {
  const host = installFakeHost({ generate_share_image: () => PREVIEW, ...handlers })
  wrapper = mount(ShareModal, {
    props: { face, open: true, 'onUpdate:open': (value: boolean) => wrapper.setProps({ open: value }) },
    global: { stubs: { teleport: true } },
  })
  await flushPromises()
  return host
}

const status = () => wrapper.find('[data-testid="share-status"]')
const button = (id: string) => wrapper.get<HTMLButtonElement>(`[data-testid="${id}"]`)

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  wrapper.unmount()
  setHost(null)
  vi.useRealTimers()
})

describe('Share dialog', () => {
  it('shows a spinner while the card is drawn, then the card; every opening draws it again', async () => {
    const answer = deferred<string>()
    const host = await open({ generate_share_image: () => answer.promise })
    expect(wrapper.find('[data-testid="share-preview"] .animate-spin').exists()).toBe(true)
    expect(button('share-copy').element.disabled).toBe(true)
    expect(button('share-save').element.disabled).toBe(true)
    answer.resolve(PREVIEW)
    await flushPromises()
    expect(wrapper.get('img').attributes()).toMatchObject({ src: PREVIEW, alt: 'Share Preview' })
    expect(button('share-copy').element.disabled).toBe(false)

    await button('share-close').trigger('click')
    expect(wrapper.find('[data-testid="share-dialog"]').exists()).toBe(false)
    await wrapper.setProps({ open: true })
    await flushPromises()
    expect(host.callsOf('generate_share_image')).toEqual([CARD, CARD])
  })

  it('closes with Escape, and listens for it only while open', async () => {
    await open({})
    expect(wrapper.find('[data-testid="share-dialog"]').exists()).toBe(true)
    const escape = () => {
      const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
      window.dispatchEvent(event)
      return event
    }
    expect(escape().defaultPrevented).toBe(true)
    await flushPromises()
    expect(wrapper.find('[data-testid="share-dialog"]').exists()).toBe(false)
    expect(escape().defaultPrevented).toBe(false)
  })

  it('says when the preview cannot be drawn, and offers no copy of it', async () => {
    await open({
      generate_share_image: () => {
        throw new HostError('General application error: Image download failed with HTTP 404 Not Found')
      },
    })
    expect(wrapper.get('[data-testid="share-preview"]').text()).toBe('Failed to generate preview')
    expect(status().text()).toBe('Failed to generate preview')
    expect(status().classes()).toContain('text-destructive')
    expect(status().classes()).toContain('uppercase')
    expect(button('share-copy').element.disabled).toBe(true)
    expect(button('share-save').element.disabled).toBe(false)
    expect(console.error).toHaveBeenCalledWith(
      'Failed to generate share image:',
      'General application error: Image download failed with HTTP 404 Not Found',
    )
  })

  it('drops a preview that arrives after the dialog was closed and opened again', async () => {
    const first = deferred<string>()
    const second = deferred<string>()
    const answers = [first.promise, second.promise]
    await open({ generate_share_image: () => answers.shift() })
    await button('share-close').trigger('click')
    await wrapper.setProps({ open: true })
    first.resolve(PREVIEW)
    await flushPromises()
    second.reject('General application error: Downloaded image is empty')
    await flushPromises()
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.get('[data-testid="share-preview"]').text()).toBe('Failed to generate preview')
  })

  it('saves through the native dialog with the proposed name, and clears "Saved!" after 2 seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const host = await open({ save_dialog: () => '/home/lin/Pictures/card.png', save_share_image: () => null })
    await button('share-save').trigger('click')
    await flushPromises()
    expect(host.callsOf('save_dialog')).toEqual([
      { defaultPath: 'Vexra-ART12345.png', filters: [{ name: 'PNG Image', extensions: ['png'] }] },
    ])
    expect(host.callsOf('save_share_image')).toEqual([{ ...CARD, savePath: '/home/lin/Pictures/card.png' }])
    expect(status().text()).toBe('Saved!')
    expect(status().classes()).toContain('text-success')
    vi.advanceTimersByTime(2000)
    await flushPromises()
    expect(status().exists()).toBe(false)
  })

  it('sends nothing and says nothing when the save dialog is cancelled', async () => {
    const host = await open({ save_dialog: () => null })
    await button('share-save').trigger('click')
    await flushPromises()
    expect(host.callsOf('save_share_image')).toEqual([])
    expect(status().exists()).toBe(false)
  })

  it.each<[string, string, Record<string, Handler>, string]>([
    ['share-copy', 'Copied!', { copy_share_image: () => null }, 'text-success'],
    [
      'share-copy',
      'Copy failed',
      { copy_share_image: () => Promise.reject(new HostError('General application error: no display')) },
      'text-destructive',
    ],
    [
      'share-save',
      'Save failed',
      {
        save_dialog: () => '/nowhere/card.png',
        save_share_image: () => Promise.reject(new HostError('IO error: No such file or directory')),
      },
      'text-destructive',
    ],
  ])('%s shows "%s"', async (action, text, handlers, colour) => {
    const host = await open(handlers)
    await button(action).trigger('click')
    await flushPromises()
    expect(status().text()).toBe(text)
    expect(status().classes()).toContain(colour)
    if (action === 'share-copy') expect(host.callsOf('copy_share_image')).toEqual([CARD])
    // The preview stays on show whatever the action did.
    expect(wrapper.get('img').attributes('src')).toBe(PREVIEW)
  })
})
