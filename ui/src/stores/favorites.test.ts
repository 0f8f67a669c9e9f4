import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { FaceMetadata } from '@/shell/commands'
import { setHost } from '@/shell/host'
import { deferred, HostError, installFakeHost } from '@/testing/fakeHost'
import {
  expectedFavorites,
  favoriteIds,
  favorites,
  loadFavorites,
  removeFavorite,
  resetFavorites,
  saveFavorite,
} from './favorites'

const record = (plan_id: string, face_code: string): FaceMetadata => ({
  plan_id,
  author_name: 'Lin',
  face_code,
  image_url: 'https://pictures.example/a.jpg',
  timestamp: 1700000000,
})

beforeEach(() => resetFavorites())
afterEach(() => setHost(null))

describe('favorites store', () => {
  it('keeps the listed records and derives the card IDs that have one', async () => {
    installFakeHost({ get_all_favorites: () => [record('ART1', 'A'), record('', 'B'), record('ART1', 'A')] })
    await loadFavorites()
    expect(favorites.value.map((r) => r.face_code)).toEqual(['A', 'B', 'A'])
    expect([...favoriteIds.value]).toEqual(['ART1'])
  })

  it('keeps the previous list when the store cannot be read', async () => {
    installFakeHost({ get_all_favorites: () => [record('ART1', 'A')] })
    await loadFavorites()
    installFakeHost({
      get_all_favorites: () => {
        throw new HostError('IO error: Permission denied (os error 13)')
      },
    })
    await expect(loadFavorites()).rejects.toBe('IO error: Permission denied (os error 13)')
    expect(favorites.value).toHaveLength(1)
  })

  it('keeps the answer of the read started last when two overlap', async () => {
    const first = deferred<FaceMetadata[]>()
    const answers = [first.promise, Promise.resolve([record('ART2', 'B')])]
    installFakeHost({ get_all_favorites: () => answers.shift() })
    const older = loadFavorites()
    await loadFavorites()
    first.resolve([record('ART1', 'A')])
    await older
    expect(favorites.value.map((r) => r.plan_id)).toEqual(['ART2'])
  })

  it('shows a saved favorite at once and drops one record per removal', async () => {
    const host = installFakeHost({
      get_all_favorites: () => [record('ART1', 'A'), record('ART1', 'A')],
      save_favorite: () => 'Favorite saved: ART2',
      remove_favorite: () => 'Removed successfully',
    })
    await loadFavorites()
    await saveFavorite({ plan_id: 'ART2', author_name: 'Mo', face_code: 'B', image_url: '' })
    expect(host.callsOf('save_favorite')).toEqual([
      { metadata: { plan_id: 'ART2', author_name: 'Mo', face_code: 'B', image_url: '' } },
    ])
    expect(favoriteIds.value.has('ART2')).toBe(true)
    await expect(removeFavorite('A')).resolves.toBe('Removed successfully')
    expect(favorites.value.map((r) => r.face_code)).toEqual(['A', 'B'])
  })

  it('changes nothing when the store refuses a save or a removal', async () => {
    installFakeHost({
      get_all_favorites: () => [record('ART1', 'A')],
      save_favorite: () => {
        throw new HostError('IO error: No space left on device (os error 28)')
      },
      remove_favorite: () => {
        throw new HostError('General application error: No saved faces exist')
      },
    })
    await loadFavorites()
    await expect(saveFavorite(record('ART2', 'B'))).rejects.toMatch(/No space left/)
    await expect(removeFavorite('A')).rejects.toMatch(/No saved faces exist/)
    expect(favorites.value.map((r) => r.face_code)).toEqual(['A'])
  })

  it('shows a large first listing a stretch at a time, and keeps the whole list while reading it again', async () => {
    const all = Array.from({ length: 6000 }, (_, i) => record(`ART${i}`, `C${i}`))
    const held: { start: number; release: () => void }[] = []
    installFakeHost({
      list_favorites: async ({ start, count }) => {
        const gate = deferred<void>()
        held.push({ start: Number(start), release: () => gate.resolve() })
        await gate.promise
        return { total: all.length, records: all.slice(Number(start), Number(start) + Number(count)) }
      },
    })
    const released: number[] = []
    const seen = (start: number) => released.filter((s) => s === start).length
    const release = async (start: number) => {
      await vi.waitFor(() => expect(held.filter((h) => h.start === start).length).toBeGreaterThan(seen(start)))
      held.findLast((h) => h.start === start)!.release()
      released.push(start)
    }
    const first = loadFavorites()
    await release(0)
    await vi.waitFor(() => expect(favorites.value).toHaveLength(200))
    expect(expectedFavorites.value).toBe(6000)
    await release(200)
    await release(5200)
    expect(await first).toHaveLength(6000)
    expect(expectedFavorites.value).toBeNull()

    const again = loadFavorites()
    await release(0)
    await vi.waitFor(() => expect(held.filter((h) => h.start === 200)).toHaveLength(2))
    expect(favorites.value).toHaveLength(6000)
    await release(200)
    await release(5200)
    expect((await again).map((r) => r.face_code)).toEqual(all.map((r) => r.face_code))
    expect(favorites.value).toHaveLength(6000)
  })
})
