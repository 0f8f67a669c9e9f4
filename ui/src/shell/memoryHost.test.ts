import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { parseInstant } from '@/lib/instants'
import { recurringTimers } from '@/pages/timers/catalogue'
import { toAssetUrl } from './assets'
import { setHost } from './host'
import { invoke } from './invoke'
import { createMemoryHost } from './memoryHost'

let host: ReturnType<typeof createMemoryHost>

beforeEach(() => {
  host = createMemoryHost()
  setHost(host)
})
afterEach(() => setHost(null))

describe('in-memory host', () => {
  it('computes a future boundary for every recurring timer', async () => {
    const before = Date.now()
    const states = await invoke('calculate_timer_states', { timers: [...recurringTimers] })
    expect(states.map((s) => s.id)).toEqual(recurringTimers.map((t) => t.id))
    for (const state of states) {
      expect(state.nextBoundary).toMatch(/\+00:00$/)
      expect(parseInstant(state.nextBoundary)!).toBeGreaterThan(before)
    }
  })

  it('refuses a timer whose time does not exist, as the desktop host does', async () => {
    const broken = { ...recurringTimers[0]!, schedule: { type: 'daily' as const, hour: 24, minute: 0 } }
    await expect(invoke('calculate_timer_states', { timers: [broken] })).rejects.toBe(
      'General application error: Failed to compute daily boundary',
    )
  })

  it('keeps the notification payload and the favorites it is given', async () => {
    const payload = { global_enabled: true, timers: [...recurringTimers], enabled_ids: ['daily-reset'] }
    await invoke('update_notification_settings', { payload })
    expect(host.state.notifications).toEqual(payload)

    const face = { plan_id: 'ART1', author_name: 'Lin', face_code: 'CODE', image_url: 'https://p.example/1.jpg' }
    await invoke('save_favorite', { metadata: face })
    await invoke('save_favorite', { metadata: face })
    expect(await invoke('get_all_favorites')).toEqual([expect.objectContaining(face), expect.objectContaining(face)])
    await expect(invoke('remove_favorite', { faceCode: 'CODE' })).resolves.toBe('Removed successfully')
    expect(await invoke('get_all_favorites')).toEqual([expect.objectContaining(face)])
    await invoke('remove_favorite', { faceCode: 'CODE' })
    await expect(invoke('remove_favorite', { faceCode: 'CODE' })).rejects.toBe(
      'General application error: Face code not found in offline storage',
    )
  })

  it('saves to the face cache only when offline saving is on', async () => {
    const face = { plan_id: 'ART1', author_name: 'Lin', face_code: 'CODE', image_url: '' }
    await expect(invoke('save_face_to_cache', { metadata: face })).resolves.toBe(
      'Offline cache is disabled in settings',
    )
    expect(await invoke('get_face_from_cache', { planId: 'ART1' })).toBeNull()
  })

  it('says which commands need the desktop program', async () => {
    await expect(invoke('player_lookup', { query: 'Lin' })).rejects.toBe(
      'General application error: player_lookup needs the desktop program',
    )
  })
})

describe('toAssetUrl', () => {
  it('puts the whole path, encoded, under the asset host', () => {
    expect(toAssetUrl('/home/lin/.local/share/app/image_cache/a b#1.png')).toBe(
      'asset://localhost/%2Fhome%2Flin%2F.local%2Fshare%2Fapp%2Fimage_cache%2Fa%20b%231.png',
    )
  })
})
