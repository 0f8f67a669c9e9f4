import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { setHost } from '@/shell/host'
import { product } from '@/shell/product'
import { createAppRouter } from '@/shell/router'
import { HostError, installFakeHost } from '@/testing/fakeHost'
import CreditsPage from './credits/CreditsPage.vue'
import DashboardPage from './dashboard/DashboardPage.vue'
import MapPage from './map/MapPage.vue'
import { mapSources, mapUrl } from './map/mapSources'
import { MAP_LOAD_TIMEOUT_MS } from './map/useMapFrame'

afterEach(() => setHost(null))

describe('Dashboard', () => {
  it('renders completely without asking the host anything', async () => {
    const host = installFakeHost({})
    const router = createAppRouter(createMemoryHistory())
    const wrapper = mount(DashboardPage, { global: { plugins: [router] } })
    const links = wrapper.findAll('a').map((a) => [a.attributes('href'), a.get('h2').text()])
    expect(links).toEqual([
      ['/fetcher', 'Face Fetcher'],
      ['/lookup', 'Player Lookup'],
      ['/faces', 'Community Faces'],
    ])
    expect(wrapper.text()).toContain('Free, just free.')
    expect(wrapper.text()).toContain('Free and unbounded.')
    expect(host.calls).toEqual([])
  })
})

describe('Credits', () => {
  it('links the credited project for the default browser and sends nothing', () => {
    const host = installFakeHost({})
    const wrapper = mount(CreditsPage)
    const link = wrapper.get('a')
    expect(link.attributes()).toMatchObject({ href: product.creditedProject.url, target: '_blank' })
    expect(link.text()).toBe(product.creditedProject.url.replace('https://', ''))
    expect(wrapper.text()).toContain(`(published by ${product.publisher})`)
    expect(host.calls).toEqual([])
  })
})

describe('Map', () => {
  it('starts on MapGenie and loads a new frame on each switch', async () => {
    const wrapper = mount(MapPage)
    const frame = () => wrapper.get('iframe')
    expect(frame().attributes()).toMatchObject({
      src: mapSources[0]!.url,
      sandbox: 'allow-scripts allow-same-origin allow-popups allow-forms',
      referrerpolicy: 'no-referrer',
      loading: 'lazy',
    })
    expect(frame().attributes()).toHaveProperty('allowfullscreen')
    const first = frame().element
    await wrapper.findAll('button')[1]!.trigger('click')
    expect(frame().attributes('src')).toBe(mapSources[1]!.url)
    await wrapper.findAll('button')[0]!.trigger('click')
    expect(frame().attributes('src')).toBe(mapSources[0]!.url)
    expect(frame().element).not.toBe(first)
  })

  describe('loading', () => {
    beforeEach(() => vi.useFakeTimers())
    afterEach(() => vi.useRealTimers())

    const overlay = (wrapper: ReturnType<typeof mount>) =>
      wrapper.find('[data-testid="map-loading"]').exists()
        ? 'loading'
        : wrapper.find('[data-testid="map-unreachable"]').exists()
          ? 'unreachable'
          : 'shown'

    it('shows a loader until the frame has loaded', async () => {
      const wrapper = mount(MapPage)
      expect(overlay(wrapper)).toBe('loading')
      expect(wrapper.text()).toContain('Loading the map…')
      await wrapper.get('iframe').trigger('load')
      expect(overlay(wrapper)).toBe('shown')
      // A loaded map stays shown, however long it is looked at.
      await vi.advanceTimersByTimeAsync(MAP_LOAD_TIMEOUT_MS * 2)
      expect(overlay(wrapper)).toBe('shown')
    })

    it('says the site cannot be reached when it has not loaded in time, and tries again', async () => {
      const wrapper = mount(MapPage)
      await vi.advanceTimersByTimeAsync(MAP_LOAD_TIMEOUT_MS - 1)
      expect(overlay(wrapper)).toBe('loading')
      await vi.advanceTimersByTimeAsync(1)
      expect(overlay(wrapper)).toBe('unreachable')
      expect(wrapper.get('[data-testid="map-unreachable"]').text()).toContain('The map site could not be reached.')

      const before = wrapper.get('iframe').element
      await wrapper.get('[data-testid="map-retry"]').trigger('click')
      expect(overlay(wrapper)).toBe('loading')
      expect(wrapper.get('iframe').element).not.toBe(before)
      await wrapper.get('iframe').trigger('load')
      expect(overlay(wrapper)).toBe('shown')
    })

    it('starts the wait again on a switch of source', async () => {
      const wrapper = mount(MapPage)
      await vi.advanceTimersByTimeAsync(MAP_LOAD_TIMEOUT_MS)
      expect(overlay(wrapper)).toBe('unreachable')
      await wrapper.findAll('button')[1]!.trigger('click')
      expect(overlay(wrapper)).toBe('loading')
      await vi.advanceTimersByTimeAsync(MAP_LOAD_TIMEOUT_MS - 1)
      expect(overlay(wrapper)).toBe('loading')
    })
  })

  it('opens the selected source in the browser, and says so when it cannot', async () => {
    let fails = false
    const host = installFakeHost({
      open_url: () => {
        if (fails) throw new HostError('Window shell error: no browser')
        return null
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const wrapper = mount(MapPage)
    await wrapper.findAll('button')[1]!.trigger('click')
    await wrapper.get('[data-testid="map-open-browser"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('open_url')).toEqual([{ url: mapSources[1]!.url }])
    expect(wrapper.find('[data-testid="map-open-failed"]').exists()).toBe(false)

    fails = true
    await wrapper.get('[data-testid="map-open-browser"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="map-open-failed"]').text()).toBe(
      `The browser could not be opened. The map's address is ${mapSources[1]!.url}`,
    )
  })

  it('falls back to the first source for an unknown id, and every source is https', () => {
    expect(mapUrl('nope')).toBe(mapSources[0]!.url)
    expect(mapSources.map((s) => [s.id, s.label, new URL(s.url).protocol])).toEqual([
      ['mapgenie', 'MapGenie (EN)', 'https:'],
      ['chinese', '万灵地图 (CN)', 'https:'],
    ])
  })
})
