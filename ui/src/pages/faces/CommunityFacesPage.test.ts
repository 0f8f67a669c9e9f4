import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { h, KeepAlive, ref, type ComponentOptions } from 'vue'
import { nameOf, type FaceEntry } from '@/lib/faceEntry'
import { toAssetUrl } from '@/shell/assets'
import type { FaceMetadata } from '@/shell/commands'
import { setHost } from '@/shell/host'
import { toasts } from '@/shell/toasts'
import { resetFavorites } from '@/stores/favorites'
import { deferred, HostError, installFakeHost, type Handler } from '@/testing/fakeHost'
import { FakeIntersectionObserver } from '@/testing/fakeObserver'
import CommunityFacesPage from './CommunityFacesPage.vue'

const MISSING_ADDRESS =
  'Network error: no address is configured for the community service: set community_url in services.toml or the environment variable ZYPHOR_COMMUNITY_URL'

const remote = (id: string) => `https://pictures.example/${id}.jpg`
const cachedPath = (url: string) => `/home/lin/.local/share/zyphor/image_cache/${url.split('/').pop()}`

function face(planId: string, extra: Partial<FaceEntry> = {}): FaceEntry {
  return { planId, name: `Author ${planId}`, pictureUrl: remote(planId), bodyType: 1, heatVal: 4321, ...extra }
}

/** A catalogue of faces P1…Pn; even numbers are female. */
function catalogue(count: number): FaceEntry[] {
  return Array.from({ length: count }, (_, i) => face(`P${i + 1}`, { bodyType: (i + 1) % 2 }))
}

/** The community service over a catalogue: pages of pageSize, the body-type filter honoured. */
function service(all: FaceEntry[]): Handler {
  return ({ pageNum, pageSize, bodyType }) => {
    const list = bodyType === -1 ? all : all.filter((f) => f.bodyType === bodyType)
    const first = ((pageNum as number) - 1) * (pageSize as number)
    return { code: 0, data: structuredClone(list.slice(first, first + (pageSize as number))) }
  }
}

const planCode = (id: unknown) => `CODE-${String(id)}`
const plan = ({ planId }: Record<string, unknown>) => ({ view_data: JSON.stringify({ face_data: planCode(planId) }) })

/** The favorites and face-cache stores as the native side keeps them. */
function stores(favorites: FaceMetadata[] = [], cache = new Map<string, FaceMetadata>()): Record<string, Handler> {
  return {
    get_all_favorites: () => structuredClone(favorites),
    save_favorite: ({ metadata }) => {
      favorites.push(metadata as FaceMetadata)
      return 'Saved favorite to /tmp/x.json'
    },
    remove_favorite: ({ faceCode }) => {
      const index = favorites.findIndex((f) => f.face_code === faceCode)
      if (index === -1) throw new HostError('General application error: Face code not found in offline storage')
      favorites.splice(index, 1)
      return 'Removed successfully'
    },
    get_face_from_cache: ({ planId }) => cache.get(planId as string) ?? null,
    save_face_to_cache: ({ metadata }) => {
      cache.set((metadata as FaceMetadata).plan_id, metadata as FaceMetadata)
      return 'Cached to /tmp/y.json'
    },
  }
}

let wrapper: VueWrapper

async function mountPage(handlers: Record<string, Handler>, mixins: ComponentOptions[] = []) {
  const host = installFakeHost({
    ...stores(),
    community_faces: service(catalogue(12)),
    download_and_cache_image: ({ url }) => cachedPath(url as string),
    fetch_plan: plan,
    copy_to_clipboard: () => null,
    ...handlers,
  })
  wrapper = mount(CommunityFacesPage, { attachTo: document.body, global: { stubs: { teleport: true }, mixins } })
  await flushPromises()
  await pointAtEveryCard()
  return host
}

const cards = () => wrapper.findAll('[data-testid="face-card"]')
/** The pointer passes over every card, which builds their buttons. */
async function pointAtEveryCard() {
  for (const card of cards()) await card.trigger('pointerenter')
}
const names = () => wrapper.findAll('[data-testid="face-name"]').map((n) => n.text())
const cardOf = (name: string) => cards().find((c) => c.get('[data-testid="face-name"]').text() === name)!
const toastList = () => toasts.map((t) => [t.message, t.type])
const pageArgs = (host: { callsOf(name: string): Record<string, unknown>[] }) =>
  host.callsOf('community_faces').map((c) => [c.bodyType, c.pageNum])

/** The player scrolls to the end of the list: the strip comes into view, and the new cards push it away. */
async function scrollToEnd() {
  FakeIntersectionObserver.setInView(true)
  FakeIntersectionObserver.setInView(false)
  await flushPromises()
}

beforeEach(() => {
  resetFavorites()
  toasts.splice(0)
  localStorage.clear()
  FakeIntersectionObserver.reset()
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
  // A window tall enough that the grid draws every card of these short lists.
  vi.stubGlobal('innerHeight', 40_000)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  wrapper?.unmount()
  setHost(null)
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

describe('Community Faces loading', () => {
  it('loads the first page with the initial filters and shows local pictures as the cache answers', async () => {
    const pictures = new Map<string, ReturnType<typeof deferred<string>>>()
    const host = await mountPage({
      download_and_cache_image: ({ url }) => {
        const answer = deferred<string>()
        pictures.set(url as string, answer)
        return answer.promise
      },
    })
    expect(host.callsOf('community_faces')).toEqual([{ tag: 1, bodyType: -1, recType: 3, pageNum: 1, pageSize: 12 }])
    expect(names()).toHaveLength(12)
    expect(host.callsOf('download_and_cache_image')).toHaveLength(12)
    const picture = () => cardOf('Author P3').get('img').attributes('src')
    expect(picture()).toBe(remote('P3'))

    // The card shows the local copy as soon as the cache answers, with no other change.
    pictures.get(remote('P3'))!.resolve(cachedPath(remote('P3')))
    await flushPromises()
    expect(picture()).toBe(toAssetUrl(cachedPath(remote('P3'))))
    expect(FakeIntersectionObserver.all[0]!.options.rootMargin).toBe('200px')
  })

  // Each row: the answers to pages 1 and 2, what the list shows after a
  // scroll to the end, and whether a further scroll asks for page 3.
  it.each([
    {
      name: 'a full page appends the next one, leaving out faces already listed',
      answers: [{ data: catalogue(12) }, { data: [face('P11'), face('P12'), face('Q1'), face('Q2')] }],
      shown: 14,
      asksAgain: false,
    },
    {
      name: 'a page of 11 means there is no more',
      answers: [{ data: catalogue(11) }],
      shown: 11,
      asksAgain: false,
    },
    {
      name: 'two full pages keep asking',
      answers: [{ data: catalogue(12) }, { data: catalogue(24).slice(12) }],
      shown: 24,
      asksAgain: true,
    },
    {
      name: 'an answer without "data" is an empty page that ends the list',
      answers: [{ data: catalogue(12) }, { code: 0 }],
      shown: 12,
      asksAgain: false,
    },
  ])('$name', async ({ answers, shown, asksAgain }) => {
    const replies = [...answers]
    const host = await mountPage({ community_faces: () => replies.shift() ?? { data: [] } })
    await scrollToEnd()
    expect(names()).toHaveLength(shown)
    const asked = host.callsOf('community_faces').length
    await scrollToEnd()
    expect(host.callsOf('community_faces').length > asked).toBe(asksAgain)
    // Pictures are cached for every entry received, also those left out.
    expect(host.callsOf('download_and_cache_image')).toHaveLength(
      answers.reduce((n, a) => n + ((a as { data?: unknown[] }).data?.length ?? 0), 0),
    )
  })

  it('takes only faces from a page, and no more than a bounded number of them', async () => {
    const host = await mountPage({
      community_faces: () => ({ data: [null, 7, 'x', [face('Q')], ...catalogue(500)] }),
    })
    expect(names()).toHaveLength(116)
    expect(host.callsOf('download_and_cache_image')).toHaveLength(116)
  })

  it('keeps repeated entries of one page, and shows the empty text for a first page without "data"', async () => {
    await mountPage({ community_faces: () => ({ data: [face('P1'), face('P1')] }) })
    expect(names()).toEqual(['Author P1', 'Author P1'])
    wrapper.unmount()
    await mountPage({ community_faces: () => ({ code: 0 }) })
    expect(wrapper.get('[data-testid="faces-empty"]').text()).toBe('No faces found matching your filters.')
  })

  it('fills the visible area: while the strip stays in view, pages follow until a short one', async () => {
    FakeIntersectionObserver.inView = true
    const host = await mountPage({ community_faces: service(catalogue(30)) })
    expect(pageArgs(host)).toEqual([
      [-1, 1],
      [-1, 2],
      [-1, 3],
    ])
    expect(names()).toHaveLength(30)
  })

  it('renders no card already shown again when the next page comes, until the last page gives the set its size', async () => {
    // The author of every card rendered again.
    const updated: string[] = []
    const countUpdates: ComponentOptions = {
      updated(this: { $options: { __name?: string }; $props: { face?: FaceEntry } }) {
        if (this.$options.__name === 'FaceCard') updated.push(nameOf(this.$props.face!))
      },
    }
    await mountPage({ community_faces: service(catalogue(30)) }, [countUpdates])
    updated.splice(0)
    await scrollToEnd()
    expect(names()).toHaveLength(24)
    // The new cards take their local pictures; the first twelve are not touched.
    const firstTwelve = new Set(catalogue(12).map(nameOf))
    expect(updated.filter((name) => firstTwelve.has(name))).toEqual([])
    expect(cards()[0]!.attributes()).toMatchObject({ 'aria-posinset': '1', 'aria-setsize': '-1' })

    // A short page ends the list: now its length is known.
    await scrollToEnd()
    expect(names()).toHaveLength(30)
    expect(cards().map((c) => c.attributes('aria-setsize'))).toEqual(Array(30).fill('30'))
    expect(cards()[29]!.attributes('aria-posinset')).toBe('30')
  })

  it('keeps the remote picture when caching fails', async () => {
    await mountPage({
      download_and_cache_image: () => {
        throw new HostError('General application error: Image download failed with status: 404 Not Found')
      },
    })
    expect(cardOf('Author P1').get('img').attributes('src')).toBe(remote('P1'))
    expect(console.error).toHaveBeenCalledWith(
      'Cache failed for',
      'P1',
      'General application error: Image download failed with status: 404 Not Found',
    )
  })

  it('asks for the same page again after a failed load, and keeps the list meanwhile', async () => {
    let failing = true
    const pages = service(catalogue(36))
    const host = await mountPage({
      community_faces: (args) => {
        if (args.pageNum === 2 && failing) throw new HostError('Network error: Connection refused')
        return pages(args)
      },
    })
    await scrollToEnd()
    expect(console.error).toHaveBeenCalledWith('Failed to load faces:', 'Network error: Connection refused')
    expect(names()).toHaveLength(12)
    expect(wrapper.find('[data-testid="faces-error"]').exists()).toBe(false) // console only
    failing = false
    await scrollToEnd()
    expect(pageArgs(host)).toEqual([
      [-1, 1],
      [-1, 2],
      [-1, 2],
    ])
    expect(names()).toHaveLength(24)
    expect(names()[12]).toBe('Author P13')
  })

  it('reloads page 1 with the new filter, replacing the list', async () => {
    const host = await mountPage({ community_faces: service(catalogue(36)) })
    await scrollToEnd()
    await wrapper.get('[data-testid="gender-filter"]').setValue('1')
    await flushPromises()
    expect(host.callsOf('community_faces').at(-1)).toEqual({
      tag: 1,
      bodyType: 1,
      recType: 3,
      pageNum: 1,
      pageSize: 12,
    })
    expect(names()).toEqual(
      catalogue(36)
        .filter((f) => f.bodyType === 1)
        .slice(0, 12)
        .map((f) => f.name),
    )
    // The next scroll continues the new list from page 2.
    await scrollToEnd()
    expect(pageArgs(host).at(-1)).toEqual([1, 2])
  })

  it('does not lose a filter change that comes while a page is loading', async () => {
    const first = deferred<void>()
    const pages = service(catalogue(36))
    const host = await mountPage({
      community_faces: async (args) => {
        if (args.pageNum === 2) await first.promise
        return pages(args)
      },
    })
    await scrollToEnd() // page 2 is on its way
    await wrapper.get('[data-testid="gender-filter"]').setValue('0')
    await wrapper.get('[data-testid="sort-filter"]').setValue('1')
    await flushPromises()
    expect(pageArgs(host)).toEqual([
      [-1, 1],
      [-1, 2],
    ])
    first.resolve()
    await flushPromises()
    expect(host.callsOf('community_faces').at(-1)).toMatchObject({ bodyType: 0, recType: 1, pageNum: 1 })
    expect(names()).toEqual(
      catalogue(36)
        .filter((f) => f.bodyType === 0)
        .slice(0, 12)
        .map((f) => f.name),
    )
  })

  it.each([
    ['says once that the service has no address, in place of the grid', MISSING_ADDRESS, true],
    ['keeps any other failure to the console', 'Network error: Connection refused', false],
  ])('%s', async (_, message, shown) => {
    const host = await mountPage({
      community_faces: () => {
        throw new HostError(message)
      },
    })
    const box = wrapper.findAll('[data-testid="faces-error"]')
    expect(box.map((b) => b.text())).toEqual(shown ? [message] : [])
    expect(wrapper.find('[data-testid="faces-grid"]').exists()).toBe(!shown)
    expect(wrapper.find('[data-testid="faces-empty"]').exists()).toBe(!shown)
    if (shown) {
      // The strip under it asks nothing while the message stands.
      await scrollToEnd()
      await scrollToEnd()
      expect(host.callsOf('community_faces')).toHaveLength(1)
    }
  })
})

describe('Community Faces cards', () => {
  it.each([
    ['a plain plan ID gets the prefix', 'P12345', 'ARTP12345', 'ARTP1234'],
    ['a number as plan ID', 12345, 'ART12345', 'ART12345'],
    ['an ID that already begins with ART is kept', 'ART99887766', 'ART99887766', 'ART99887'],
  ])('%s', async (_, planId, sent, shown) => {
    const host = await mountPage({ community_faces: () => ({ data: [face('x', { planId })] }) })
    expect(wrapper.get('[data-testid="face-id"]').text()).toBe(shown)
    await wrapper.get('[data-testid="copy-button"]').trigger('click')
    await wrapper.get('[data-testid="favorite-button"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('get_face_from_cache')).toEqual([{ planId: sent }])
    expect(host.callsOf('fetch_plan')).toEqual([{ planId: sent }, { planId: sent }])
    expect(host.callsOf('save_favorite')[0]!.metadata).toMatchObject({ plan_id: sent })
  })

  it.each([
    { mode: 'large', badge: 'Male', heat: '4321', idLine: true, share: true },
    { mode: 'medium', badge: 'Male', heat: '4321', idLine: true, share: true },
    { mode: 'mini', badge: null, heat: null, idLine: false, share: false },
  ])('in $mode mode shows badge $badge, heat $heat, ID line $idLine, Share $share', async (row) => {
    localStorage.setItem('community_view_mode', row.mode)
    await mountPage({ community_faces: () => ({ data: [face('P1')] }) })
    const card = cards()[0]!
    expect(
      card.find('[data-testid="face-badge"]').exists() ? card.get('[data-testid="face-badge"]').text() : null,
    ).toBe(row.badge)
    expect(card.find('[data-testid="face-heat"]').exists() ? card.get('[data-testid="face-heat"]').text() : null).toBe(
      row.heat,
    )
    expect(card.find('[data-testid="face-id-line"]').exists()).toBe(row.idLine)
    expect(card.find('[data-testid="share-button"]').exists()).toBe(row.share)
    expect(card.get('[data-testid="favorite-button"]').attributes('title')).toBe('Favorite')
    expect(card.text().includes('Copy Face')).toBe(row.mode !== 'mini')
  })

  it.each([
    [{ bodyType: 1 }, 'Male'],
    [{ bodyType: 0 }, 'Female'],
    [{ bodyType: 7 }, 'Female'],
    [{ bodyType: undefined }, null],
  ])('body type %j gives the badge %j', async (extra, badge) => {
    await mountPage({ community_faces: () => ({ data: [face('P1', extra)] }) })
    const found = wrapper.find('[data-testid="face-badge"]')
    expect(found.exists() ? found.text() : null).toBe(badge)
  })

  it("builds a card's buttons when the pointer or the keyboard first reaches it", async () => {
    installFakeHost({
      ...stores(),
      community_faces: service(catalogue(12)),
      download_and_cache_image: ({ url }) => cachedPath(url as string),
    })
    wrapper = mount(CommunityFacesPage, { attachTo: document.body, global: { stubs: { teleport: true } } })
    await flushPromises()
    const buttons = (card: number) =>
      cards()
        [card]!.findAll('button')
        .map((b) => b.attributes('data-testid'))
    expect(buttons(0)).toEqual([])
    await cards()[0]!.trigger('pointerenter')
    await cards()[1]!.trigger('focusin')
    expect(buttons(0)).toEqual(['favorite-button', 'share-button', 'copy-button'])
    expect(buttons(1)).toEqual(['favorite-button', 'share-button', 'copy-button'])
    expect(buttons(2)).toEqual([])
    expect(cards()[2]!.attributes('tabindex')).toBe('0')
  })

  it('hides the heat figure of a face that has none', async () => {
    await mountPage({ community_faces: () => ({ data: [face('P1', { heatVal: undefined })] }) })
    expect(wrapper.find('[data-testid="face-heat"]').exists()).toBe(false)
    expect(wrapper.get('[data-testid="face-id"]').text()).toBe('ARTP1')
  })

  it('reads the view mode once, stores every choice, and keeps an unknown stored mode as it is', async () => {
    localStorage.setItem('community_view_mode', 'huge')
    await mountPage({})
    // Columns at this window's width (1,024 px).
    const columns = () =>
      (wrapper.get('[data-testid="faces-grid"] > div').element as HTMLElement).style.gridTemplateColumns
    expect(columns()).toBe('repeat(1, minmax(0, 1fr))')
    expect(wrapper.findAll('[aria-pressed="true"]').filter((b) => b.attributes('title')?.endsWith('View'))).toEqual([])

    await wrapper.get('[title="Mini View"]').trigger('click')
    expect(localStorage.getItem('community_view_mode')).toBe('mini')
    expect(columns()).toBe('repeat(6, minmax(0, 1fr))')
    expect(wrapper.get('[title="Mini View"]').attributes('aria-pressed')).toBe('true')
    await wrapper.get('[title="Large View"]').trigger('click')
    expect(localStorage.getItem('community_view_mode')).toBe('large')
    expect(columns()).toBe('repeat(3, minmax(0, 1fr))')
    expect(cards()[0]!.get('img').classes()).toContain('object-contain')
  })

  it('starts in medium mode when nothing is stored', async () => {
    await mountPage({})
    expect(wrapper.get('[title="Medium View"]').attributes('aria-pressed')).toBe('true')
    expect(localStorage.getItem('community_view_mode')).toBeNull()
  })
})

describe('Community Faces copying', () => {
  it('copies from the offline cache when it can, else fetches, copies and caches the record', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const host = await mountPage({})
    const copy = () => cardOf('Author P2').get('[data-testid="copy-button"]')
    await copy().trigger('click')
    await flushPromises()
    expect(host.callsOf('copy_to_clipboard')).toEqual([{ text: 'CODE-ARTP2' }])
    expect(host.callsOf('save_face_to_cache')).toEqual([
      {
        metadata: {
          plan_id: 'ARTP2',
          author_name: 'Author P2',
          face_code: 'CODE-ARTP2',
          image_url: toAssetUrl(cachedPath(remote('P2'))),
          remote_image_url: remote('P2'),
        },
      },
    ])
    expect(copy().text()).toBe('Copied')

    await copy().trigger('click')
    await flushPromises()
    expect(host.callsOf('fetch_plan')).toHaveLength(1)
    expect(host.callsOf('copy_to_clipboard').at(-1)).toEqual({ text: 'CODE-ARTP2' })
    expect(toastList()).toEqual([
      ['Copied face code to clipboard!', 'success'],
      ['Copied from local cache!', 'success'],
    ])
    vi.advanceTimersByTime(2000)
    await flushPromises()
    expect(copy().text()).toBe('Copy Face')
  })

  it('shows the spinner while a copy runs and ignores a second click on that card', async () => {
    const answer = deferred<unknown>()
    const host = await mountPage({ fetch_plan: () => answer.promise })
    const copy = () => cardOf('Author P1').get('[data-testid="copy-button"]')
    await copy().trigger('click')
    await flushPromises()
    expect(copy().find('.animate-spin').exists()).toBe(true)
    expect(copy().findAll('svg')).toHaveLength(1) // the spinner in place of the copy icon
    await copy().trigger('click')
    await flushPromises()
    expect(host.callsOf('get_face_from_cache')).toHaveLength(1)
    answer.resolve({ view_data: '{"face_data":"X"}' })
    await flushPromises()
    expect(copy().find('.animate-spin').exists()).toBe(false)
  })

  it.each<[string, Record<string, Handler>]>([
    ['the cache refuses', { get_face_from_cache: () => Promise.reject(new HostError('IO error: denied')) }],
    ['the plan cannot be fetched', { fetch_plan: () => Promise.reject(new HostError('Network error: refused')) }],
    ['the plan has no view data', { fetch_plan: () => ({ name: 'x' }) }],
    ['the view data is not JSON text', { fetch_plan: () => ({ view_data: '{face' }) }],
    ['the view data holds no face code', { fetch_plan: () => ({ view_data: '{"other":1}' }) }],
    [
      'the clipboard refuses',
      { copy_to_clipboard: () => Promise.reject(new HostError('General application error: no display')) },
    ],
  ])('says "Failed to fetch face code" when %s', async (_, handlers) => {
    const host = await mountPage(handlers)
    await cards()[0]!.get('[data-testid="copy-button"]').trigger('click')
    await flushPromises()
    expect(toastList()).toEqual([['Failed to fetch face code', 'error']])
    expect(console.error).toHaveBeenCalledWith('Failed:', expect.anything())
    expect(host.callsOf('save_face_to_cache')).toEqual([])
    expect(cards()[0]!.get('[data-testid="copy-button"]').text()).toBe('Copy Face')
  })

  it('reports the copy, not the cache, when only keeping the record fails', async () => {
    await mountPage({ save_face_to_cache: () => Promise.reject(new HostError('IO error: No space left on device')) })
    await cards()[0]!.get('[data-testid="copy-button"]').trigger('click')
    await flushPromises()
    expect(toastList()).toEqual([['Copied face code to clipboard!', 'success']])
  })
})

describe('Community Faces favorites', () => {
  const stored = (planId: string, face_code: string): FaceMetadata => ({
    plan_id: planId,
    author_name: 'x',
    face_code,
    image_url: '',
    timestamp: 1,
  })
  const heart = (name: string) => cardOf(name).get('[data-testid="favorite-button"]')
  const filled = (name: string) => heart(name).attributes('aria-pressed') === 'true'

  it('adds a favorite with a fetched face code, then removes it again', async () => {
    const favorites: FaceMetadata[] = []
    const host = await mountPage(stores(favorites))
    await heart('Author P4').trigger('click')
    await flushPromises()
    expect(host.callsOf('get_face_from_cache')).toEqual([]) // the offline cache is not asked
    expect(favorites).toEqual([
      {
        plan_id: 'ARTP4',
        author_name: 'Author P4',
        face_code: 'CODE-ARTP4',
        image_url: toAssetUrl(cachedPath(remote('P4'))),
        remote_image_url: remote('P4'),
      },
    ])
    expect(filled('Author P4')).toBe(true)
    expect(heart('Author P4').get('svg').attributes('fill')).toBe('currentColor')

    await heart('Author P4').trigger('click')
    await flushPromises()
    expect(host.callsOf('remove_favorite')).toEqual([{ faceCode: 'CODE-ARTP4' }])
    expect(favorites).toEqual([])
    expect(filled('Author P4')).toBe(false)
    expect(toastList()).toEqual([
      ['Saved to favorites', 'success'],
      ['Removed from favorites', 'info'],
    ])
  })

  it('clears the heart of a favorite whose record is no longer stored', async () => {
    const favorites = [stored('ARTP1', 'CODE-1')]
    const host = await mountPage(stores(favorites))
    expect(filled('Author P1')).toBe(true)
    favorites.splice(0) // removed by hand meanwhile
    await heart('Author P1').trigger('click')
    await flushPromises()
    expect(host.callsOf('remove_favorite')).toEqual([])
    expect(filled('Author P1')).toBe(false)
    expect(toastList()).toEqual([['Removed from favorites', 'info']])
  })

  it.each<[string, FaceMetadata[], Record<string, Handler>, boolean]>([
    [
      'adding fails to fetch the plan',
      [],
      { fetch_plan: () => Promise.reject(new HostError('Network error: x')) },
      false,
    ],
    [
      'adding fails to store',
      [],
      { save_favorite: () => Promise.reject(new HostError('IO error: No space left on device')) },
      false,
    ],
    [
      'removing fails to delete',
      [stored('ARTP1', 'CODE-1')],
      { remove_favorite: () => Promise.reject(new HostError('IO error: Permission denied')) },
      true,
    ],
  ])('keeps the heart as it was when %s', async (_, favorites, handlers, wasFilled) => {
    await mountPage({ ...stores(favorites), ...handlers })
    await heart('Author P1').trigger('click')
    await flushPromises()
    expect(filled('Author P1')).toBe(wasFilled)
    expect(toastList()).toEqual([['Favorite action failed', 'error']])
    expect(console.error).toHaveBeenCalledWith('Failed to favorite:', expect.anything())
  })

  it('fills no heart when the favorites cannot be read at creation, and says nothing', async () => {
    await mountPage({ get_all_favorites: () => Promise.reject(new HostError('IO error: denied')) })
    expect(cards().some((c) => c.get('[data-testid="favorite-button"]').attributes('aria-pressed') === 'true')).toBe(
      false,
    )
    expect(toasts).toEqual([])
  })

  it('follows a favorite removed elsewhere when the page is shown again', async () => {
    const favorites = [stored('ARTP2', 'CODE-2')]
    const host = installFakeHost({
      ...stores(favorites),
      community_faces: service(catalogue(12)),
      download_and_cache_image: ({ url }) => cachedPath(url as string),
    })
    const showing = ref(true)
    const elsewhere = () => h('p', 'elsewhere')
    wrapper = mount(() => h(KeepAlive, null, [showing.value ? h(CommunityFacesPage) : h(elsewhere)]), {
      global: { stubs: { teleport: true } },
    })
    await flushPromises()
    await pointAtEveryCard()
    expect(filled('Author P2')).toBe(true)

    showing.value = false
    await flushPromises()
    favorites.splice(0) // the Favorites page removed it
    showing.value = true
    await flushPromises()
    expect(host.callsOf('list_favorites')).toHaveLength(2)
    expect(filled('Author P2')).toBe(false)
    // The list itself is kept: nothing is loaded again.
    expect(host.callsOf('community_faces')).toHaveLength(1)
  })
})

describe('Community Faces share dialog', () => {
  it('opens with a preview drawn from the remote picture, and closes from the backdrop', async () => {
    const host = await mountPage({ generate_share_image: () => 'data:image/png;base64,AAAA' })
    await cardOf('Author P5').get('[data-testid="share-button"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('generate_share_image')).toEqual([
      { planId: 'ARTP5', name: 'Author P5', pictureUrl: remote('P5') },
    ])
    expect(wrapper.get('[data-testid="share-image"]').attributes()).toMatchObject({
      src: 'data:image/png;base64,AAAA',
      alt: 'Share Preview',
    })
    await wrapper.get('[data-testid="share-backdrop"]').trigger('click')
    expect(wrapper.find('[data-testid="share-dialog"]').exists()).toBe(false)
  })
})
