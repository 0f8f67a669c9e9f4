import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { PictureReader } from '@/lib/qrPicture'
import { setHost } from '@/shell/host'
import { toasts } from '@/shell/toasts'
import { resetFavorites } from '@/stores/favorites'
import { deferred, HostError, installFakeHost, type Handler } from '@/testing/fakeHost'
import { FACE_URL_QR_TEXT, qrPixels } from '@/testing/qrFixture'
import FaceFetcherPage from './FaceFetcherPage.vue'
import { NOTHING_TO_PASTE_TEXT } from './useFaceFetcher'

const plan = {
  name: 'Lin Yue',
  msg: 'Made with care',
  picture_url: 'https://pictures.example/face.jpg',
  like_num: 12345,
  heat_val: 0,
  hostnum: 101,
  view_data: JSON.stringify({ face_data: 'FACE-CODE-1' }),
}

const blankPixels = { data: new Uint8ClampedArray(32 * 32 * 4).fill(255), width: 32, height: 32 }
let pixels = qrPixels()
const pictureReader: PictureReader = {
  load: async () => ({ width: 1, height: 1 }) as HTMLImageElement,
  pixels: () => pixels,
}

let wrapper: VueWrapper

async function mountWith(handlers: Record<string, Handler>) {
  const host = installFakeHost(handlers)
  wrapper = mount(FaceFetcherPage, { props: { pictureReader } })
  await flushPromises()
  return host
}

const input = () => wrapper.get<HTMLInputElement>('#face-code')
const fetchButton = () => wrapper.get<HTMLButtonElement>('[data-testid="fetch-button"]')
const errorBox = () => wrapper.find('[data-testid="fetch-error"]')
const dropMessage = () => wrapper.find('[data-testid="drop-message"]')

async function fetchCode(code: string) {
  await input().setValue(code)
  await fetchButton().trigger('click')
  await flushPromises()
}

async function drop(files: File[]) {
  await wrapper.get('[data-testid="drop-zone"]').trigger('drop', { dataTransfer: { files } })
  await flushPromises()
}

beforeEach(() => {
  pixels = qrPixels()
  resetFavorites()
  toasts.splice(0)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  wrapper.unmount()
  setHost(null)
})

describe('Face Fetcher fetching', () => {
  it.each(['', '   '])('asks for a code when the field holds %j and sends nothing', async (text) => {
    const host = await mountWith({ fetch_plan: () => plan })
    await fetchCode(text)
    expect(errorBox().text()).toBe('Please enter a face plan code.')
    expect(host.callsOf('fetch_plan')).toEqual([])
  })

  it('sends the code as typed and shows the author card and face data', async () => {
    const host = await mountWith({ fetch_plan: () => plan })
    await fetchCode(' ARTabc ')
    expect(host.callsOf('fetch_plan')).toEqual([{ planId: ' ARTabc ' }])
    const card = wrapper.get('[data-testid="author-card"]')
    expect(card.get('h2').text()).toBe('Lin Yue')
    expect(card.text()).toContain('"Made with care"')
    expect(card.get('img').attributes()).toMatchObject({ src: plan.picture_url, alt: 'Lin Yue' })
    expect(card.text()).toContain(`Likes${new Intl.NumberFormat().format(12345)}`)
    expect(card.text()).toContain('Heat Value0')
    expect(card.text()).toContain('Server Host101')
    expect(wrapper.get<HTMLTextAreaElement>('textarea').element.value).toBe('FACE-CODE-1')
    expect(errorBox().exists()).toBe(false)
  })

  it('brings the answer into view when it arrives', async () => {
    const scrolled: Element[] = []
    vi.spyOn(Element.prototype, 'scrollIntoView').mockImplementation(function (this: Element) {
      scrolled.push(this)
    })
    await mountWith({ fetch_plan: () => plan })
    await fetchCode('ARTabc')
    expect(scrolled).toEqual([wrapper.get('[data-testid="author-card"]').element])
  })

  it('falls back to the placeholder picture, "Face Image" and "Unknown Author", and hides absent tiles', async () => {
    await mountWith({ fetch_plan: () => ({ face_data: 'TOP-LEVEL', like_num: 0 }) })
    await fetchCode('x')
    const card = wrapper.get('[data-testid="author-card"]')
    expect(card.get('img').attributes()).toMatchObject({ src: '/placeholder.jpg', alt: 'Face Image' })
    expect(card.get('h2').text()).toBe('Unknown Author')
    expect(card.text()).toContain('Likes0')
    expect(card.text()).not.toContain('Heat Value')
    expect(card.text()).not.toContain('Server Host')
    expect(wrapper.get<HTMLTextAreaElement>('textarea').element.value).toBe('TOP-LEVEL')
  })

  it.each<[string, Handler, string]>([
    ['an empty face code', () => ({ view_data: '{"face_data":""}' }), 'Error: Invalid response format'],
    ['a service error', () => ({ code: 500, msg: 'busy' }), 'Error: Invalid response format'],
    [
      'a rejected command',
      () => {
        throw new HostError('Network error: Could not resolve host: faces.example')
      },
      'Network error: Could not resolve host: faces.example',
    ],
    [
      'a service without an address',
      () => {
        throw new HostError(
          'Network error: no address is configured for the face-plan service: set face_plan_url in services.toml or the environment variable ZYPHOR_FACE_PLAN_URL',
        )
      },
      'Network error: no address is configured for the face-plan service: set face_plan_url in services.toml or the environment variable ZYPHOR_FACE_PLAN_URL',
    ],
  ])('shows %s in the error box and no result', async (_, answer, text) => {
    await mountWith({ fetch_plan: () => plan })
    await fetchCode('first')
    expect(wrapper.find('[data-testid="author-card"]').exists()).toBe(true)
    wrapper.unmount()
    await mountWith({ fetch_plan: answer })
    await fetchCode('second')
    expect(errorBox().text()).toBe(text)
    expect(wrapper.find('[data-testid="author-card"]').exists()).toBe(false)
  })

  it("says the answer is not a face plan when view_data is not JSON, and logs the parser's words", async () => {
    const host = await mountWith({ fetch_plan: () => ({ view_data: '<html>' }), log_page_failure: () => null })
    await fetchCode('x')
    expect(errorBox().text()).toBe(
      'Error: The face-plan service answered with something that is not a face plan (the details are in the log)',
    )
    const notes = host.callsOf('log_page_failure').map((a) => a.note as string)
    expect(notes).toHaveLength(1)
    expect(notes[0]).toMatch(/^Face Fetcher: the face plan is not JSON: SyntaxError: /)
  })

  it('is busy while fetching, with the old result already gone', async () => {
    const answer = deferred<unknown>()
    let first = true
    await mountWith({
      fetch_plan: () => {
        if (first) {
          first = false
          return plan
        }
        return answer.promise
      },
    })
    await fetchCode('one')
    await fetchCode('two')
    expect(fetchButton().element.disabled).toBe(true)
    expect(fetchButton().text()).toBe('Fetching...')
    expect(wrapper.find('[data-testid="author-card"]').exists()).toBe(false)
    answer.resolve({ ...plan, name: 'Second' })
    await flushPromises()
    expect(fetchButton().element.disabled).toBe(false)
    expect(fetchButton().text()).toBe('Fetch Face Data')
    expect(wrapper.get('[data-testid="author-card"] h2').text()).toBe('Second')
  })

  it('shows the answer to the latest request when Enter is pressed twice', async () => {
    const answers = new Map([
      ['old', deferred<unknown>()],
      ['new', deferred<unknown>()],
    ])
    await mountWith({ fetch_plan: (args) => answers.get(args.planId as string)!.promise })
    await input().setValue('old')
    await input().trigger('keydown', { key: 'Enter' })
    await input().setValue('new')
    await input().trigger('keydown', { key: 'Enter' })
    answers.get('new')!.resolve({ ...plan, name: 'New Author' })
    await flushPromises()
    answers.get('old')!.resolve({ ...plan, name: 'Old Author' })
    await flushPromises()
    expect(wrapper.get('[data-testid="author-card"] h2').text()).toBe('New Author')
    expect(fetchButton().element.disabled).toBe(false)
  })

  it('clears the field with Escape and marks it as the main field for Ctrl+F', async () => {
    await mountWith({})
    await input().setValue('ART1')
    await input().trigger('keydown', { key: 'Escape' })
    expect(input().element.value).toBe('')
    expect(input().attributes()).toHaveProperty('data-main-input')
  })

  it('clears the field with its x button and keeps the result', async () => {
    await mountWith({ fetch_plan: () => plan })
    await fetchCode('ARTabc')
    await wrapper.get('button[aria-label="Clear face code"]').trigger('click')
    expect(input().element.value).toBe('')
    expect(wrapper.find('button[aria-label="Clear face code"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="author-card"]').exists()).toBe(true)
  })
})

describe('Face Fetcher copying', () => {
  it('copies the face code and confirms with a success toast', async () => {
    const host = await mountWith({ fetch_plan: () => plan, copy_to_clipboard: () => null })
    await fetchCode('ARTabc')
    await wrapper.get('[data-testid="copy-face-code"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('copy_to_clipboard')).toEqual([{ text: 'FACE-CODE-1' }])
    expect(toasts.map((t) => [t.message, t.type])).toEqual([['Copied face code to clipboard!', 'success']])
  })

  it('shows no success toast when the clipboard refuses', async () => {
    await mountWith({
      fetch_plan: () => plan,
      copy_to_clipboard: () => {
        throw new HostError('General application error: Clipboard write failed: no display')
      },
    })
    await fetchCode('ARTabc')
    await wrapper.get('[data-testid="copy-face-code"]').trigger('click')
    await flushPromises()
    expect(toasts).toEqual([])
  })
})

describe('Face Fetcher result actions', () => {
  const favoriteButton = () => wrapper.get<HTMLButtonElement>('[data-testid="favorite-result"]')
  const shareButton = () => wrapper.get<HTMLButtonElement>('[data-testid="share-result"]')
  const toastList = () => toasts.map((t) => [t.message, t.type])

  it('keeps the result as a favorite with the code it holds, and lets it go again', async () => {
    const stored: Record<string, unknown>[] = []
    const host = await mountWith({
      fetch_plan: () => ({ ...plan, plan_id: '123' }),
      get_all_favorites: () => stored,
      save_favorite: (args) => {
        stored.push(args.metadata as Record<string, unknown>)
        return 'saved'
      },
      remove_favorite: () => {
        stored.splice(0)
        return 'removed'
      },
    })
    await fetchCode('face_url: x1')
    expect(favoriteButton().attributes('aria-pressed')).toBe('false')
    await favoriteButton().trigger('click')
    await flushPromises()
    expect(host.callsOf('save_favorite')).toEqual([
      {
        metadata: {
          plan_id: 'ART123',
          author_name: 'Lin Yue',
          face_code: 'FACE-CODE-1',
          image_url: plan.picture_url,
          remote_image_url: plan.picture_url,
        },
      },
    ])
    // The code came with the result: nothing is fetched again.
    expect(host.callsOf('fetch_plan')).toHaveLength(1)
    expect(favoriteButton().attributes('aria-pressed')).toBe('true')

    await favoriteButton().trigger('click')
    await flushPromises()
    expect(host.callsOf('remove_favorite')).toEqual([{ faceCode: 'FACE-CODE-1' }])
    expect(favoriteButton().attributes('aria-pressed')).toBe('false')
    expect(toastList()).toEqual([
      ['Saved to favorites', 'success'],
      ['Removed from favorites', 'info'],
    ])
  })

  it('shares the result as a card from its remote picture', async () => {
    const host = await mountWith({ fetch_plan: () => plan, generate_share_image: () => 'data:image/png;base64,AA==' })
    await fetchCode('ARTabc')
    await shareButton().trigger('click')
    await flushPromises()
    expect(host.callsOf('generate_share_image')).toEqual([
      { planId: 'ARTabc', name: 'Lin Yue', pictureUrl: plan.picture_url },
    ])
    expect(wrapper.findComponent({ name: 'ShareModal' }).props('open')).toBe(true)
  })

  it.each([
    ['a face-file answer without a plan ID', 'face_url: x1', plan, true],
    ['an ART code without a plan ID in the answer', 'ARTabc', plan, false],
    ['a face-file answer that names its plan', 'face_url: x1', { ...plan, plan_id: 77 }, false],
  ])('with %s, Favorite and Share are off: %s', async (_, code, answer, off) => {
    await mountWith({ fetch_plan: () => answer })
    await fetchCode(code)
    expect(favoriteButton().element.disabled).toBe(off)
    expect(shareButton().element.disabled).toBe(off)
  })

  it('says when keeping the favorite fails', async () => {
    await mountWith({
      fetch_plan: () => ({ ...plan, plan_id: '123' }),
      save_favorite: () => {
        throw new HostError('IO error: Permission denied (os error 13)')
      },
    })
    await fetchCode('ART123')
    await favoriteButton().trigger('click')
    await flushPromises()
    expect(toastList()).toEqual([['Favorite action failed', 'error']])
    expect(favoriteButton().attributes('aria-pressed')).toBe('false')
  })
})

describe('Face Fetcher pictures', () => {
  const png = () => new File([new Uint8Array([137, 80, 78, 71])], 'qr.png', { type: 'image/png' })

  it('puts the text of a dropped QR code into the field and clears the error box', async () => {
    const host = await mountWith({ fetch_plan: () => plan })
    await fetchCode('  ')
    expect(errorBox().exists()).toBe(true)
    await drop([png(), new File(['x'], 'notes.txt', { type: 'text/plain' })])
    expect(input().element.value).toBe(FACE_URL_QR_TEXT)
    expect(errorBox().exists()).toBe(false)
    expect(dropMessage().exists()).toBe(false)
    // The user fetches next; reading the picture sends nothing.
    expect(host.callsOf('fetch_plan')).toEqual([])
  })

  it('says it is reading while a large picture is scanned', async () => {
    await mountWith({})
    const loaded = deferred<HTMLImageElement>()
    const slowReader: PictureReader = { load: () => loaded.promise, pixels: () => pixels }
    wrapper.unmount()
    wrapper = mount(FaceFetcherPage, { props: { pictureReader: slowReader } })
    await wrapper.get('[data-testid="drop-zone"]').trigger('drop', { dataTransfer: { files: [png()] } })
    await flushPromises()
    expect(wrapper.get('[data-testid="reading-picture"]').text()).toBe('Reading the QR code…')
    loaded.resolve({ width: 1, height: 1 } as HTMLImageElement)
    await flushPromises()
    expect(wrapper.find('[data-testid="reading-picture"]').exists()).toBe(false)
    expect(input().element.value).toBe(FACE_URL_QR_TEXT)
  })

  it('reads a picked file too', async () => {
    await mountWith({})
    const fileInput = wrapper.get<HTMLInputElement>('[data-testid="file-input"]')
    Object.defineProperty(fileInput.element, 'files', { value: [png()], configurable: true })
    await fileInput.trigger('change')
    await flushPromises()
    expect(input().element.value).toBe(FACE_URL_QR_TEXT)
  })

  it('reports a file that is not a picture, or a picture without a code, and leaves the field alone', async () => {
    await mountWith({})
    await input().setValue('typed')
    await drop([new File(['hello'], 'notes.txt', { type: 'text/plain' })])
    expect(dropMessage().text()).toBe('Please upload an image file')
    pixels = blankPixels
    await drop([png()])
    expect(dropMessage().text()).toBe('No QR code found in image')
    expect(input().element.value).toBe('typed')
  })

  it('only clears the highlight when the drop holds no file', async () => {
    await mountWith({})
    const zone = wrapper.get('[data-testid="drop-zone"]')
    await zone.trigger('dragover')
    expect(zone.classes()).toContain('border-primary')
    await drop([])
    expect(zone.classes()).not.toContain('border-primary')
    expect(dropMessage().exists()).toBe(false)
  })
})

describe('Face Fetcher paste', () => {
  const PICTURE = 'data:image/png;base64,iVBORw0KGgo='
  const ctrlV = (target: EventTarget = document.body) =>
    target.dispatchEvent(new KeyboardEvent('keydown', { key: 'v', ctrlKey: true, bubbles: true, cancelable: true }))

  it.each([
    ['a QR screenshot', { picture: PICTURE }, FACE_URL_QR_TEXT],
    ['a copied code', { text: 'ART12345' }, 'ART12345'],
  ])('fetches at once from %s, by button and by Ctrl+V', async (_, content, code) => {
    const host = await mountWith({ read_clipboard: () => content, fetch_plan: () => plan })
    await wrapper.get('[data-testid="paste-button"]').trigger('click')
    await flushPromises()
    expect(input().element.value).toBe(code)
    expect(host.callsOf('fetch_plan')).toEqual([{ planId: code }])
    expect(wrapper.find('[data-testid="author-card"]').exists()).toBe(true)

    const event = new KeyboardEvent('keydown', { key: 'v', ctrlKey: true, bubbles: true, cancelable: true })
    window.dispatchEvent(event)
    await flushPromises()
    expect(event.defaultPrevented).toBe(true)
    expect(host.callsOf('read_clipboard')).toHaveLength(2)
    expect(host.callsOf('fetch_plan')).toHaveLength(2)
  })

  it('leaves Ctrl+V in the code field to the field, and stops listening when unmounted', async () => {
    const host = await mountWith({ read_clipboard: () => ({ text: 'ART1' }), fetch_plan: () => plan })
    wrapper.unmount()
    wrapper = mount(FaceFetcherPage, { props: { pictureReader }, attachTo: document.body })
    expect(ctrlV(input().element)).toBe(true)
    await flushPromises()
    expect(host.callsOf('read_clipboard')).toEqual([])
    wrapper.unmount()
    ctrlV()
    await flushPromises()
    expect(host.callsOf('read_clipboard')).toEqual([])
    wrapper = mount(FaceFetcherPage, { props: { pictureReader } })
  })

  it.each([
    ['an empty clipboard', () => null, NOTHING_TO_PASTE_TEXT],
    ['a picture without a code', () => ({ picture: PICTURE }), 'No QR code found in image'],
    [
      'a clipboard that does not answer',
      () => {
        throw new HostError('General application error: Clipboard read failed: the clipboard did not answer in time')
      },
      'General application error: Clipboard read failed: the clipboard did not answer in time',
    ],
  ])('says so for %s and fetches nothing', async (_, answer, message) => {
    pixels = blankPixels
    const host = await mountWith({ read_clipboard: answer, fetch_plan: () => plan })
    await input().setValue('typed')
    await wrapper.get('[data-testid="paste-button"]').trigger('click')
    await flushPromises()
    expect(dropMessage().text()).toBe(message)
    expect(input().element.value).toBe('typed')
    expect(host.callsOf('fetch_plan')).toEqual([])
  })
})
