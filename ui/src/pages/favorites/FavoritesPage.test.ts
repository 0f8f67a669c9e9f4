import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { h, KeepAlive, ref } from 'vue'
import type { FaceMetadata } from '@/shell/commands'
import { setHost } from '@/shell/host'
import { toasts } from '@/shell/toasts'
import { resetFavorites } from '@/stores/favorites'
import { deferred, HostError, installFakeHost, type Handler } from '@/testing/fakeHost'
import { toAssetUrl } from '@/shell/assets'
import FavoritesPage from './FavoritesPage.vue'
import { backupFileName } from './useFavoritesPage'

const face = (plan_id: string, face_code: string, author_name = 'Lin Yue'): FaceMetadata => ({
  plan_id,
  author_name,
  face_code,
  image_url: `https://pictures.example/${face_code}.jpg`,
  timestamp: 1700000000,
})

/** The native store's behaviour: one file per save, one file removed per call. */
function storeHandlers(stored: FaceMetadata[]): Record<string, Handler> {
  return {
    get_all_favorites: () => structuredClone(stored),
    remove_favorite: ({ faceCode }) => {
      const index = stored.findIndex((f) => f.face_code === faceCode)
      if (index === -1) throw new HostError('General application error: Face code not found in offline storage')
      stored.splice(index, 1)
      return 'Removed successfully'
    },
    copy_to_clipboard: () => null,
  }
}

let wrapper: VueWrapper

async function mountWith(handlers: Record<string, Handler>) {
  const host = installFakeHost(handlers)
  wrapper = mount(FavoritesPage)
  await flushPromises()
  return host
}

const cards = () => wrapper.findAll('[data-testid="favorite-card"]')
const authors = () => wrapper.findAll('[data-testid="favorite-author"]').map((a) => a.text())
const toastList = () => toasts.map((t) => [t.message, t.type])

beforeEach(() => {
  resetFavorites()
  toasts.splice(0)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  wrapper.unmount()
  setHost(null)
})

describe('Favorites listing', () => {
  it('shows the loader, then one card per stored record in the store order', async () => {
    const answer = deferred<FaceMetadata[]>()
    installFakeHost({ get_all_favorites: () => answer.promise })
    wrapper = mount(FavoritesPage)
    await flushPromises()
    expect(wrapper.find('[data-testid="favorites-loading"]').exists()).toBe(true)
    expect(wrapper.text()).toContain('Saved Favorites')
    expect(wrapper.text()).toContain('Your offline collection of face templates.')

    answer.resolve([face('ART2', 'B', 'Mo'), face('ART1', 'A', 'Lin'), face('ART1', 'A', 'Lin')])
    await flushPromises()
    expect(wrapper.find('[data-testid="favorites-loading"]').exists()).toBe(false)
    expect(authors()).toEqual(['Mo', 'Lin', 'Lin'])
    const picture = cards()[0]!.get('img')
    expect(picture.attributes()).toMatchObject({ src: 'https://pictures.example/B.jpg', alt: 'Mo', loading: 'lazy' })
  })

  it.each([
    ['ART1234567890', 'ART12345'],
    ['ART1', 'ART1'],
    ['星河ART1234', '星河ART1234'.slice(0, 8)],
    ['', null],
  ])('shows plan ID %j on the card as %j', async (planId, shown) => {
    await mountWith(storeHandlers([face(planId, 'A')]))
    const line = cards()[0]!.find('[data-testid="favorite-plan-id"]')
    if (shown === null) {
      expect(line.exists()).toBe(false)
    } else {
      expect(line.text()).toBe(shown)
      expect(line.find('svg').exists()).toBe(true)
    }
  })

  it('draws only the cards in view of a large collection, counts them all, and fetches only their pictures', async () => {
    const stored = Array.from({ length: 10_000 }, (_, i) => face(`ART${i}`, `C${i}`, `Author ${i}`))
    const host = await mountWith({ ...storeHandlers(stored), download_and_cache_image: () => '/cache/1.jpg' })
    expect(wrapper.get('[data-testid="favorites-count"]').text()).toBe('10,000 favorites')
    expect(wrapper.get('[data-testid="favorites-grid"]').attributes('data-count')).toBe('10000')
    const drawn = cards()
    expect(drawn.length).toBeGreaterThan(0)
    expect(drawn.length).toBeLessThan(100)
    expect(authors()[0]).toBe('Author 0')
    expect(drawn[0]!.attributes()).toMatchObject({ 'aria-posinset': '1', 'aria-setsize': '10000' })
    expect(host.callsOf('download_and_cache_image')).toHaveLength(drawn.length)
  })

  it('finds favorites by author or plan ID whatever the case, and says how many of all', async () => {
    await mountWith(
      storeHandlers([face('ART111', 'A', 'Lin Yue'), face('ART222', 'B', 'Mo'), face('ARTx', 'C', 'Alina')]),
    )
    const search = wrapper.get('[data-testid="favorites-search"]')
    const count = () => wrapper.get('[data-testid="favorites-count"]').text()
    expect(count()).toBe('3 favorites')

    for (const [typed, shown, line] of [
      ['LIN', ['Lin Yue', 'Alina'], '2 of 3 favorites'],
      ['art222', ['Mo'], '1 of 3 favorites'],
      ['  mo ', ['Mo'], '1 of 3 favorites'],
    ] as const) {
      await search.setValue(typed)
      expect(authors()).toEqual(shown)
      expect(count()).toBe(line)
    }

    await search.setValue('nobody')
    expect(cards()).toHaveLength(0)
    expect(wrapper.get('[data-testid="favorites-no-match"]').text()).toBe('No favorites match your search.')
    expect(count()).toBe('0 of 3 favorites')

    await search.trigger('keydown', { key: 'Escape' })
    expect(authors()).toEqual(['Lin Yue', 'Mo', 'Alina'])
    expect(count()).toBe('3 favorites')
  })

  it('shows the empty state when nothing is stored', async () => {
    await mountWith(storeHandlers([]))
    const empty = wrapper.get('[data-testid="favorites-empty"]')
    expect(empty.get('h3').text()).toBe('No saved faces yet')
    expect(empty.get('p').text()).toBe(
      'Go to the Community Faces board and click the heart icon on any template to save it offline here.',
    )
    expect(toasts).toEqual([])
  })

  it('says so in a toast when the store cannot be read, and shows the empty state', async () => {
    await mountWith({
      get_all_favorites: () => {
        throw new HostError('IO error: Permission denied (os error 13)')
      },
    })
    expect(toastList()).toEqual([['Failed to load saved faces', 'error']])
    expect(console.error).toHaveBeenCalledWith('Failed to load favorites', 'IO error: Permission denied (os error 13)')
    expect(wrapper.find('[data-testid="favorites-empty"]').exists()).toBe(true)
  })

  it('reads the store again each time the kept-alive page is shown', async () => {
    const stored = [face('ART1', 'A', 'Lin')]
    const host = installFakeHost(storeHandlers(stored))
    const showing = ref(true)
    // The shell's page area: pages kept alive, one shown at a time.
    const elsewhere = () => h('p', 'elsewhere')
    const shell = () => h(KeepAlive, null, [showing.value ? h(FavoritesPage) : h(elsewhere)])
    wrapper = mount(shell)
    await flushPromises()
    expect(host.callsOf('list_favorites')).toHaveLength(1)

    showing.value = false
    await flushPromises()
    stored.push(face('ART2', 'B', 'Mo')) // saved on the Community Faces page meanwhile
    showing.value = true
    await flushPromises()
    expect(host.callsOf('list_favorites')).toHaveLength(2)
    expect(authors()).toEqual(['Lin', 'Mo'])
    // No loader on a return visit: the cards stay while the store is read.
    expect(wrapper.find('[data-testid="favorites-loading"]').exists()).toBe(false)
  })
})

/**
 * The store's listing of `stored`, answering each stretch only when the test
 * says so; the stretch is read from `stored` as it is at that moment.
 */
function heldListing(stored: FaceMetadata[]) {
  const waiting: { start: number; answer: () => void }[] = []
  const list_favorites: Handler = async ({ start, count }) => {
    const gate = deferred<void>()
    waiting.push({ start: Number(start), answer: () => gate.resolve() })
    await gate.promise
    const from = Number(start)
    return { total: stored.length, records: structuredClone(stored.slice(from, from + Number(count))) }
  }
  /** Answers the oldest waiting request for the stretch at `start`. */
  async function answer(start: number) {
    await vi.waitFor(() => expect(waiting.map((w) => w.start)).toContain(start))
    waiting
      .splice(
        waiting.findIndex((w) => w.start === start),
        1,
      )[0]!
      .answer()
    await flushPromises()
  }
  return { list_favorites, answer, waiting }
}

describe('Favorites read while they fill', () => {
  // 5,400 favorites come in three stretches: 200, then 5,000, then 200.
  const collection = () =>
    Array.from({ length: 5400 }, (_, i) =>
      face(`ART${i}`, `C${i}`, [100, 3000, 5300].includes(i) ? `Zed ${i}` : `Author ${i}`),
    )
  const count = () => wrapper.get('[data-testid="favorites-count"]').text()
  const listed = () => wrapper.get('[data-testid="favorites-grid"]').attributes('data-count')

  it('adds each stretch in order, and a search kept meanwhile finds the new ones', async () => {
    const listing = heldListing(collection())
    await mountWith({ list_favorites: listing.list_favorites })
    await listing.answer(0)
    expect(count()).toBe('5,400 favorites (200 read so far)')
    expect(authors()[0]).toBe('Author 0')
    expect(cards()[0]!.attributes('aria-setsize')).toBe('5400')

    const search = wrapper.get('[data-testid="favorites-search"]')
    await search.setValue('zed')
    expect(authors()).toEqual(['Zed 100'])
    expect(count()).toBe('1 of 5,400 favorites (200 read so far)')
    await listing.answer(200)
    expect(authors()).toEqual(['Zed 100', 'Zed 3000'])
    expect(count()).toBe('2 of 5,400 favorites (5,200 read so far)')
    await listing.answer(5200)
    expect(authors()).toEqual(['Zed 100', 'Zed 3000', 'Zed 5300'])
    expect(count()).toBe('3 of 5,400 favorites')

    await search.setValue('')
    expect(listed()).toBe('5400')
    expect(authors()[0]).toBe('Author 0')
    expect(cards()[0]!.attributes('aria-setsize')).toBe('5400')
  })

  it('keeps the cards while the page shown again reads the collection anew', async () => {
    const listing = heldListing(collection())
    installFakeHost({ list_favorites: listing.list_favorites })
    const showing = ref(true)
    const elsewhere = () => h('p', 'elsewhere')
    wrapper = mount(() => h(KeepAlive, null, [showing.value ? h(FavoritesPage) : h(elsewhere)]))
    await listing.answer(0)
    showing.value = false
    await flushPromises()
    showing.value = true
    await flushPromises()

    await listing.answer(200) // the first read's, overtaken by the second
    await listing.answer(0)
    expect(authors()[0]).toBe('Author 0')
    expect(listed()).toBe('200')
    await listing.answer(200)
    await listing.answer(5200)
    expect(listing.waiting).toEqual([])
    expect(listed()).toBe('5400')
    expect(count()).toBe('5,400 favorites')
    await wrapper.get('[data-testid="favorites-search"]').setValue('zed')
    expect(authors()).toEqual(['Zed 100', 'Zed 3000', 'Zed 5300'])
  })

  it('lets a favorite be removed while the rest is read, and lists the collection without it', async () => {
    const stored = collection()
    const listing = heldListing(stored)
    await mountWith({ ...storeHandlers(stored), list_favorites: listing.list_favorites })
    await listing.answer(0)
    await cards()[0]!.get('[data-testid="remove-favorite"]').trigger('click')
    await flushPromises()
    expect(toastList()).toEqual([['Removed from favorites', 'info']])
    expect(authors()[0]).toBe('Author 1')
    // Another can go at once: the page does not wait for the listing that follows.
    expect(cards()[0]!.get<HTMLButtonElement>('[data-testid="remove-favorite"]').element.disabled).toBe(false)

    await listing.answer(200) // the listing from before the removal, now out of date
    await listing.answer(0)
    await listing.answer(200)
    await listing.answer(5200)
    expect(listing.waiting).toEqual([])
    expect(listed()).toBe('5399')
    expect(count()).toBe('5,399 favorites')
    expect(authors()[0]).toBe('Author 1')
    await wrapper.get('[data-testid="favorites-search"]').setValue('zed')
    expect(authors()).toEqual(['Zed 100', 'Zed 3000', 'Zed 5300'])
  })
})

describe('Favorites pictures', () => {
  const REMOTE = 'https://pictures.example/A.jpg'
  const picture = () => cards()[0]!.get('[data-testid="favorite-picture"]')
  const noPicture = () => cards()[0]!.find('[data-testid="favorite-no-picture"]').exists()

  it('shows the cached copy of the remote picture, fetched again when the copy went away', async () => {
    const host = await mountWith({
      ...storeHandlers([
        { ...face('ART1', 'A'), image_url: 'asset://localhost/%2Fold%2F1.jpg', remote_image_url: REMOTE },
      ]),
      download_and_cache_image: () => '/home/lin/image_cache/7.jpg',
    })
    const copy = toAssetUrl('/home/lin/image_cache/7.jpg')
    expect(host.callsOf('download_and_cache_image')).toEqual([{ url: REMOTE }])
    expect(picture().attributes('src')).toBe(copy)

    // The cache was cleared while the card was shown: fetched once more, under a fresh URL.
    await picture().trigger('error')
    await flushPromises()
    expect(host.callsOf('download_and_cache_image')).toEqual([{ url: REMOTE }, { url: REMOTE }])
    expect(picture().attributes('src')).toBe(`${copy}?attempt=1`)

    // Still no picture: the remote address itself.
    await picture().trigger('error')
    await flushPromises()
    expect(picture().attributes('src')).toBe(REMOTE)
    expect(host.callsOf('download_and_cache_image')).toHaveLength(2)

    // Nowhere to be had: a placeholder, not a broken picture.
    expect(noPicture()).toBe(false)
    await picture().trigger('error')
    await flushPromises()
    expect(noPicture()).toBe(true)
    expect(cards()[0]!.find('[data-testid="favorite-picture"]').exists()).toBe(false)
    expect(host.callsOf('download_and_cache_image')).toHaveLength(2)
  })

  it.each([
    ['no picture stored', '', false],
    ['a stored picture that is gone', 'asset://localhost/%2Fgone.jpg', true],
  ])('shows a placeholder for a record with %s and no remote address', async (_, stored, shownFirst) => {
    await mountWith(storeHandlers([{ ...face('ART1', 'A'), image_url: stored }]))
    expect(noPicture()).toBe(!shownFirst)
    if (shownFirst) {
      await picture().trigger('error')
      await flushPromises()
      expect(noPicture()).toBe(true)
    }
  })

  it('shows the remote picture when the cache cannot fetch it', async () => {
    await mountWith({
      ...storeHandlers([
        { ...face('ART1', 'A'), image_url: 'asset://localhost/%2Fgone.jpg', remote_image_url: REMOTE },
      ]),
      download_and_cache_image: () => {
        throw new HostError('Network error: Could not resolve host')
      },
    })
    expect(picture().attributes('src')).toBe(REMOTE)
  })

  it('shows a record without a remote address as stored, asking nothing of the cache', async () => {
    const host = await mountWith(storeHandlers([{ ...face('ART1', 'A'), image_url: 'asset://localhost/%2Fx.jpg' }]))
    expect(picture().attributes('src')).toBe('asset://localhost/%2Fx.jpg')
    expect(host.callsOf('download_and_cache_image')).toEqual([])
  })
})

describe('Favorites copying', () => {
  it('copies the stored face code and nothing else goes out', async () => {
    const host = await mountWith(storeHandlers([face('ART1', 'A'), face('ART2', 'FACE-B')]))
    await cards()[1]!.get('[data-testid="copy-favorite"]').trigger('click')
    await flushPromises()
    // The pictures come from the image cache; the code from the stored record.
    const sent = host.calls.map((c) => c.name).filter((name) => name !== 'download_and_cache_image')
    expect(sent).toEqual(['list_favorites', 'copy_to_clipboard'])
    expect(host.callsOf('copy_to_clipboard')).toEqual([{ text: 'FACE-B' }])
    expect(toastList()).toEqual([['Copied face code from local cache!', 'success']])
  })

  it('says when the clipboard refuses', async () => {
    await mountWith({
      ...storeHandlers([face('ART1', 'A')]),
      copy_to_clipboard: () => {
        throw new HostError('General application error: Clipboard write failed: no display')
      },
    })
    await wrapper.get('[data-testid="copy-favorite"]').trigger('click')
    await flushPromises()
    expect(toastList()).toEqual([['Failed to copy', 'error']])
  })
})

describe('Favorites removal', () => {
  it('removes one of two duplicates and shows the copy that is still stored', async () => {
    const stored = [face('ART1', 'A', 'First'), face('ART1', 'A', 'Second'), face('ART2', 'B', 'Other')]
    const handlers = storeHandlers(stored)
    const removal = deferred<void>()
    const host = await mountWith({
      ...handlers,
      remove_favorite: async (args) => {
        await removal.promise
        return handlers.remove_favorite!(args)
      },
    })
    await cards()[1]!.get('[data-testid="remove-favorite"]').trigger('click')
    await flushPromises()
    // Every card with that face code shows the spinner; no other removal starts meanwhile.
    const spinning = cards().map((c) => c.find('[data-testid="remove-favorite"] .animate-spin').exists())
    expect(spinning).toEqual([true, true, false])
    expect(cards()[2]!.get<HTMLButtonElement>('[data-testid="remove-favorite"]').element.disabled).toBe(true)

    removal.resolve()
    await flushPromises()
    expect(host.callsOf('remove_favorite')).toEqual([{ faceCode: 'A' }])
    expect(host.callsOf('list_favorites')).toHaveLength(2)
    expect(authors()).toEqual(['Second', 'Other'])
    expect(toastList()).toEqual([['Removed from favorites', 'info']])
    expect(wrapper.findAll('[data-testid="remove-favorite"] .animate-spin')).toHaveLength(0)
  })

  it('switches to the empty state as soon as the last card is removed', async () => {
    const stored = [face('ART1', 'A')]
    const handlers = storeHandlers(stored)
    const reread = deferred<FaceMetadata[]>()
    let reads = 0
    await mountWith({
      ...handlers,
      get_all_favorites: () => (++reads === 1 ? handlers.get_all_favorites!({}) : reread.promise),
    })
    await wrapper.get('[data-testid="remove-favorite"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="favorites-empty"]').exists()).toBe(true)
    reread.resolve([])
    await flushPromises()
    expect(wrapper.find('[data-testid="favorites-empty"]').exists()).toBe(true)
  })

  it('keeps every card when the store refuses', async () => {
    await mountWith({
      ...storeHandlers([face('ART1', 'A'), face('ART2', 'B')]),
      remove_favorite: () => {
        throw new HostError('IO error: Permission denied (os error 13)')
      },
    })
    await cards()[0]!.get('[data-testid="remove-favorite"]').trigger('click')
    await flushPromises()
    expect(cards()).toHaveLength(2)
    expect(toastList()).toEqual([['Failed to remove favorite', 'error']])
    expect(console.error).toHaveBeenCalledWith('IO error: Permission denied (os error 13)')
    expect(wrapper.get<HTMLButtonElement>('[data-testid="remove-favorite"]').element.disabled).toBe(false)
  })
})

describe('Favorites backup', () => {
  const exportButton = () => wrapper.get<HTMLButtonElement>('[data-testid="export-favorites"]')
  const importButton = () => wrapper.get<HTMLButtonElement>('[data-testid="import-favorites"]')

  it('names the file after the day', () => {
    expect(backupFileName(new Date(2026, 11, 5, 23, 59))).toBe('Vexra-favorites-2026-12-05.json')
  })

  it('exports every favorite to the file chosen in the save dialog, and sends nothing when cancelled', async () => {
    let chosen: string | null = null
    const host = await mountWith({
      ...storeHandlers([face('ART1', 'A'), face('ART2', 'B')]),
      save_dialog: () => chosen,
      export_favorites: () => 2,
    })
    await exportButton().trigger('click')
    await flushPromises()
    expect(host.callsOf('save_dialog')).toEqual([
      { defaultPath: backupFileName(new Date()), filters: [{ name: 'Favorites', extensions: ['json'] }] },
    ])
    expect(host.callsOf('export_favorites')).toEqual([])

    chosen = '/home/lin/Vexra-favorites.json'
    await exportButton().trigger('click')
    await flushPromises()
    expect(host.callsOf('export_favorites')).toEqual([{ path: '/home/lin/Vexra-favorites.json' }])
    expect(toastList()).toEqual([['Exported 2 favorites', 'success']])
  })

  it('says one favorite, not one favorites', async () => {
    await mountWith({
      ...storeHandlers([face('ART1', 'A')]),
      save_dialog: () => '/home/lin/Vexra-favorites.json',
      export_favorites: () => 1,
    })
    await exportButton().trigger('click')
    await flushPromises()
    expect(toastList()).toEqual([['Exported 1 favorite', 'success']])
  })

  it('has nothing to export while there are no favorites', async () => {
    await mountWith(storeHandlers([]))
    expect(exportButton().element.disabled).toBe(true)
    expect(importButton().element.disabled).toBe(false)
  })

  it('imports from the file chosen in the open dialog and shows the new cards', async () => {
    const stored = [face('ART1', 'A')]
    const host = await mountWith({
      ...storeHandlers(stored),
      open_dialog: () => '/home/lin/backup.json',
      import_favorites: () => {
        stored.push(face('ART2', 'B', 'Mei'))
        return { imported: 1, already_saved: 1 }
      },
    })
    await importButton().trigger('click')
    await flushPromises()
    expect(host.callsOf('open_dialog')).toEqual([{ filters: [{ name: 'Favorites', extensions: ['json'] }] }])
    expect(host.callsOf('import_favorites')).toEqual([{ path: '/home/lin/backup.json' }])
    expect(toastList()).toEqual([['Imported 1 favorite (1 already saved)', 'success']])
    expect(authors()).toEqual(['Lin Yue', 'Mei'])
  })

  it.each([
    ['the import', 'import_favorites', 'Import failed: General application error: This file is not a favorites backup'],
    ['the dialog', 'open_dialog', 'Import failed: General application error: This file is not a favorites backup'],
  ])('says why when %s fails, and keeps the cards', async (_, failing, message) => {
    await mountWith({
      ...storeHandlers([face('ART1', 'A')]),
      open_dialog: () => '/home/lin/notes.json',
      [failing]: () => {
        throw new HostError('General application error: This file is not a favorites backup')
      },
    })
    await importButton().trigger('click')
    await flushPromises()
    expect(toastList()).toEqual([[message, 'error']])
    expect(cards()).toHaveLength(1)
    expect(importButton().element.disabled).toBe(false)
  })
})
