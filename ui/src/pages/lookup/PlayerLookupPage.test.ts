// @vitest-environment jsdom
//
// jsdom's parser is the one the signature sanitiser is checked against.
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toAssetUrl } from '@/shell/assets'
import { setHost } from '@/shell/host'
import { toasts } from '@/shell/toasts'
import { deferred, HostError, installFakeHost, type Handler } from '@/testing/fakeHost'
import PlayerLookupPage from './PlayerLookupPage.vue'

const SHOT = 'https://players.example/shot.png'
const CACHED = '/home/lin/.local/share/com.talwick.vexra-face-converter/image_cache/123.jpg'

const fullRecord = {
  nickname: 'Abc',
  is_online: true,
  number_id: '123456',
  body_type: 1,
  sign: '<b>Hello</b> there<br>friend',
  school_name: 'Midnight Blades',
  level: 72,
  max_xiuwei_kungfu: 1_234_567,
  online_time: 5400,
  create_time: 1_699_963_200, // midday in UTC: Nov 14, 2023 in every zone of a day's width
  oversea_tag: 'SEA',
  device_name: 'Steam Deck',
  steam_account_id: '76561198000001234',
  has_disease: true,
  shot_img: SHOT,
}

let wrapper: VueWrapper

async function mountWith(handlers: Record<string, Handler>) {
  const host = installFakeHost(handlers)
  wrapper = mount(PlayerLookupPage, { attachTo: document.body })
  await flushPromises()
  return host
}

const input = () => wrapper.get<HTMLInputElement>('[data-testid="lookup-query"]')
const submit = () => wrapper.get<HTMLButtonElement>('[data-testid="lookup-submit"]')
const errorBox = () => wrapper.find('[data-testid="lookup-error"]')
const profile = () => wrapper.find('[data-testid="profile"]')
const text = (testId: string) => wrapper.get(`[data-testid="${testId}"]`).text()

async function lookUp(query: string) {
  await input().setValue(query)
  await wrapper.get('form').trigger('submit')
  await flushPromises()
}

beforeEach(() => {
  toasts.splice(0)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  wrapper.unmount()
  setHost(null)
})

describe('Player Lookup search', () => {
  it.each(['', '   '])('sends nothing for %j and keeps the button disabled', async (query) => {
    const host = await mountWith({ player_lookup: () => fullRecord })
    await lookUp(query)
    expect(submit().element.disabled).toBe(true)
    expect(host.callsOf('player_lookup')).toEqual([])
  })

  it.each(['123456 ', ' Abc'])('sends %j exactly as typed', async (query) => {
    const host = await mountWith({ player_lookup: () => ({ nickname: 'Abc' }) })
    await lookUp(query)
    expect(host.callsOf('player_lookup')).toEqual([{ query }])
  })

  it('clears the field with Escape and marks it as the main field for Ctrl+F', async () => {
    await mountWith({})
    await input().setValue('Abc')
    await input().trigger('keydown', { key: 'Escape' })
    expect(input().element.value).toBe('')
    expect(input().attributes()).toHaveProperty('data-main-input')
  })

  it('clears the field with its x button', async () => {
    await mountWith({})
    expect(wrapper.find('button[aria-label="Clear search"]').exists()).toBe(false)
    await input().setValue('Abc')
    await wrapper.get('button[aria-label="Clear search"]').trigger('click')
    expect(input().element.value).toBe('')
    expect(submit().element.disabled).toBe(true)
  })

  it('is busy while looking up, with the previous profile and error gone', async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()]
    let call = 0
    await mountWith({ player_lookup: () => answers[call++]!.promise })
    await lookUp('Abc')
    answers[0]!.resolve({ nickname: 'Abc' })
    await flushPromises()
    expect(profile().exists()).toBe(true)

    await lookUp('Lumi')
    expect(submit().element.disabled).toBe(true)
    expect(submit().find('.animate-spin').exists()).toBe(true)
    expect(submit().text()).toBe('')
    expect(profile().exists()).toBe(false)
    answers[1]!.reject('General application error: Player not found')
    await flushPromises()
    expect(submit().element.disabled).toBe(false)
    expect(submit().text()).toBe('Search')
  })

  it.each([
    ['General application error: Player not found'],
    ['Network error: Could not resolve host: players.example'],
    [
      'Network error: no address is configured for the player service: set player_url in services.toml or the environment variable ZYPHOR_PLAYER_URL',
    ],
    ['General application error: unexpected data after the MessagePack value: 23 of 24 bytes left over'],
  ])('shows the failure %j in the error box and no profile', async (message) => {
    await mountWith({
      player_lookup: () => {
        throw new HostError(message)
      },
    })
    await lookUp('Nobody')
    expect(errorBox().text()).toBe(message)
    expect(profile().exists()).toBe(false)
    expect(console.error).toHaveBeenCalledWith(message)
  })
})

describe('Player Lookup profile', () => {
  it('shows every member of a full record in its format', async () => {
    await mountWith({ player_lookup: () => fullRecord, download_and_cache_image: () => CACHED })
    await lookUp('Abc')
    expect(text('nickname')).toBe('Abc')
    expect(wrapper.get('[data-testid="status-dot"]').attributes('title')).toBe('Online')
    expect(text('uid-chip')).toBe('UID: 123456')
    expect(text('body-type-chip')).toBe('Male')
    expect(text('school-tile')).toBe('Midnight Blades')
    expect(text('level-tile')).toBe('Level 72')
    expect(text('power-tile')).toBe(`${new Intl.NumberFormat().format(1_234_567)} Power`)
    expect(text('stat-play-time')).toBe('Play Time2h')
    expect(text('stat-joined')).toBe('JoinedNov 14, 2023')
    expect(text('stat-region')).toBe('RegionSEA')
    expect(text('stat-device')).toBe('DeviceSteam Deck')
    expect(text('stat-steam')).toBe('Steam..1234')
    expect(text('stat-status')).toBe('StatusAfflicted')
    expect(wrapper.get('[data-testid="stat-status"]').classes()).toContain('text-destructive')
    const signature = wrapper.get('[data-testid="signature-panel"] p')
    expect(signature.html()).toContain('<b>Hello</b> there<br>friend')
  })

  it('falls back member by member for a bare record', async () => {
    const host = await mountWith({ player_lookup: () => ({}) })
    await lookUp('Abc')
    expect(text('nickname')).toBe('')
    expect(wrapper.get('[data-testid="status-dot"]').attributes('title')).toBe('Offline')
    expect(text('uid-chip')).toBe('UID:')
    expect(text('body-type-chip')).toBe('Female')
    expect(wrapper.find('[data-testid="signature-panel"]').exists()).toBe(false)
    expect(text('school-tile')).toBe('Unknown')
    expect(text('level-tile')).toBe('Level 0')
    expect(text('power-tile')).toBe('0 Power')
    expect(text('stat-play-time')).toBe('Play Time0h')
    expect(text('stat-joined')).toBe('JoinedUnknown')
    expect(text('stat-region')).toBe('RegionGlobal')
    expect(text('stat-device')).toBe('DeviceN/A')
    expect(wrapper.find('[data-testid="stat-steam"]').exists()).toBe(false)
    expect(text('stat-status')).toBe('StatusHealthy')
    expect(wrapper.get('[data-testid="stat-status"]').classes()).toContain('text-success')
    expect(wrapper.find('[data-testid="banner-gradient"]').exists()).toBe(true)
    expect(host.callsOf('download_and_cache_image')).toEqual([])
  })

  it('switches the banner to the cached copy of the picture', async () => {
    const cached = deferred<string>()
    const host = await mountWith({ player_lookup: () => fullRecord, download_and_cache_image: () => cached.promise })
    await lookUp('Abc')
    // The profile shows at once, with the remote picture, while it is cached.
    expect(wrapper.get('[data-testid="banner-picture"]').attributes()).toMatchObject({ src: SHOT, alt: 'Abc' })
    expect(submit().element.disabled).toBe(true)
    cached.resolve(CACHED)
    await flushPromises()
    expect(host.callsOf('download_and_cache_image')).toEqual([{ url: SHOT }])
    expect(wrapper.get('[data-testid="banner-picture"]').attributes('src')).toBe(toAssetUrl(CACHED))
    expect(submit().element.disabled).toBe(false)
  })

  it('fetches the cached copy again when it went away while shown, then falls back to the remote picture', async () => {
    const host = await mountWith({ player_lookup: () => fullRecord, download_and_cache_image: () => CACHED })
    await lookUp('Abc')
    const banner = () => wrapper.get('[data-testid="banner-picture"]')
    expect(banner().attributes('src')).toBe(toAssetUrl(CACHED))

    await banner().trigger('error')
    await flushPromises()
    expect(host.callsOf('download_and_cache_image')).toEqual([{ url: SHOT }, { url: SHOT }])
    expect(banner().attributes('src')).toBe(`${toAssetUrl(CACHED)}?attempt=1`)

    await banner().trigger('error')
    await flushPromises()
    expect(banner().attributes('src')).toBe(SHOT)
    // The remote picture failing too asks nothing more.
    await banner().trigger('error')
    await flushPromises()
    expect(host.callsOf('download_and_cache_image')).toHaveLength(2)
  })

  it('keeps the remote picture when caching fails', async () => {
    await mountWith({
      player_lookup: () => fullRecord,
      download_and_cache_image: () => {
        throw new HostError('General application error: Image download failed with status: 404 Not Found')
      },
    })
    await lookUp('Abc')
    expect(wrapper.get('[data-testid="banner-picture"]').attributes('src')).toBe(SHOT)
    expect(console.error).toHaveBeenCalledWith(
      'Failed to cache shot image',
      'General application error: Image download failed with status: 404 Not Found',
    )
    expect(errorBox().exists()).toBe(false)
  })

  it('opens the Steam profile through the window and not inside it', async () => {
    const host = await mountWith({ player_lookup: () => ({ ...fullRecord, shot_img: null }) })
    await lookUp('Abc')
    const link = wrapper.get<HTMLAnchorElement>('[data-testid="steam-link"]')
    expect(link.attributes('target')).toBe('_blank')
    link.element.click()
    await flushPromises()
    expect(host.calls.filter((c) => c.kind === 'shell')).toEqual([
      { kind: 'shell', name: 'open_url', args: { url: 'https://steamcommunity.com/profiles/76561198000001234' } },
    ])
  })

  it('says so when the browser cannot be opened', async () => {
    await mountWith({ player_lookup: () => ({ steam_account_id: '7656' }) })
    await lookUp('Abc')
    wrapper.get<HTMLAnchorElement>('[data-testid="steam-link"]').element.click()
    await flushPromises()
    expect(toasts.map((t) => [t.message, t.type])).toEqual([['Failed to open the Steam profile', 'error']])
  })

  it('shows a hostile signature as text and runs none of it', async () => {
    const page = (globalThis as unknown as { jsdom: { window: typeof globalThis & { __ran?: unknown } } }).jsdom.window
    await mountWith({
      player_lookup: () => ({
        sign:
          'Hi <img src=x onerror="window.__ran=1"><script>window.__ran=2</script>' +
          '<a href="javascript:window.__ran=3">friend</a><i onclick="window.__ran=4">!</i>',
      }),
    })
    await lookUp('Mallory')
    const signature = wrapper.get('[data-testid="signature-panel"] p')
    for (const element of signature.findAll('*')) element.element.dispatchEvent(new page.Event('click'))
    expect(signature.text()).toBe('Hi friend!')
    expect(signature.html()).not.toMatch(/<img|<script|<a |onerror|onclick/)
    expect(page.__ran).toBeUndefined()
  })
})
