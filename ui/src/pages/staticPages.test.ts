import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { setHost } from '@/shell/host'
import { product } from '@/shell/product'
import { createAppRouter } from '@/shell/router'
import { installFakeHost } from '@/testing/fakeHost'
import CreditsPage from './credits/CreditsPage.vue'
import DashboardPage from './dashboard/DashboardPage.vue'
import MapPage from './map/MapPage.vue'
import { mapSources, mapUrl } from './map/mapSources'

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

  it('falls back to the first source for an unknown id, and every source is https', () => {
    expect(mapUrl('nope')).toBe(mapSources[0]!.url)
    expect(mapSources.map((s) => [s.id, s.label, new URL(s.url).protocol])).toEqual([
      ['mapgenie', 'MapGenie (EN)', 'https:'],
      ['chinese', '万灵地图 (CN)', 'https:'],
    ])
  })
})
