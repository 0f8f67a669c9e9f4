import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, type Router } from 'vue-router'
import { HostError, installFakeHost, type FakeHost, type Handler } from '@/testing/fakeHost'
import MartialArtsCalculator from '@/pages/tools/MartialArtsCalculator.vue'
import ToolsPage from '@/pages/tools/ToolsPage.vue'
import AppLayout from './AppLayout.vue'
import { setHost } from './host'
import { createAppRouter } from './router'
import { recurringTimers } from '@/pages/timers/catalogue'

const timerStates: Handler = (args) =>
  (args.timers as { id: string }[]).map((t) => ({ id: t.id, nextBoundary: '2099-01-01T00:00:00+00:00', isOpen: false }))

let wrapper: VueWrapper | null = null

async function mountAt(path: string, handlers: Record<string, Handler> = {}) {
  const host = installFakeHost({
    has_server_decorations: () => false,
    is_maximized: () => false,
    calculate_timer_states: timerStates,
    follow_timers: () => null,
    ...handlers,
  })
  const router = createAppRouter(createMemoryHistory())
  await router.push(path)
  wrapper = mount(AppLayout, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return { host, router }
}

async function go(router: Router, path: string) {
  await router.push(path)
  await flushPromises()
}

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  setHost(null)
  vi.useRealTimers()
})

describe('page area', () => {
  it("hands the Timers page's timers to the tray at start, whichever page opens", async () => {
    const { host } = await mountAt('/favorites')
    expect(host.callsOf('follow_timers')).toEqual([{ timers: recurringTimers }])
  })

  let host: FakeHost
  let router: Router

  beforeEach(async () => {
    ;({ host, router } = await mountAt('/timers'))
  })

  it('keeps a visited page alive with its state and does not load it again', async () => {
    expect(host.callsOf('calculate_timer_states')).toHaveLength(1)
    const box = wrapper!.get<HTMLInputElement>('[data-testid="notify-me"]')
    await box.setValue(true)
    await go(router, '/')
    expect(wrapper!.text()).toContain('Free, just free.')
    expect(wrapper!.find('[data-testid="notify-me"]').exists()).toBe(false)
    await go(router, '/timers')
    expect(wrapper!.get<HTMLInputElement>('[data-testid="notify-me"]').element.checked).toBe(true)
    expect(host.callsOf('calculate_timer_states')).toHaveLength(1)
  })

  it('gives "/tools" and "/tools/martial-arts" their own page instances, the child inside the tools page', async () => {
    await go(router, '/tools')
    const tools = wrapper!.findComponent(ToolsPage)
    expect(tools.findComponent(MartialArtsCalculator).exists()).toBe(false)
    await go(router, '/tools/martial-arts')
    const martialArts = wrapper!.findComponent(ToolsPage)
    expect(martialArts.vm.$).not.toBe(tools.vm.$)
    expect(martialArts.findComponent(MartialArtsCalculator).exists()).toBe(true)
    await go(router, '/tools')
    expect(wrapper!.findComponent(ToolsPage).vm.$).toBe(tools.vm.$)
  })

  it('shows an empty page area inside the whole frame for an unknown location', async () => {
    await go(router, '/no/such/place')
    expect(wrapper!.get('[data-testid="page-area"]').text()).toBe('')
    expect(wrapper!.find('[data-testid="title-bar"]').exists()).toBe(true)
    expect(wrapper!.findAll('button[data-active="true"]')).toHaveLength(0)
    expect(wrapper!.get('[data-testid="status-section"]').text()).toBe('place')
  })

  it('lights the rail item of the exact path only and names the section', async () => {
    expect(wrapper!.get('button[data-active="true"]').text()).toBe('Timers')
    await go(router, '/tools/gear-enhancement')
    expect(wrapper!.findAll('button[data-active="true"]')).toHaveLength(0)
    const section = wrapper!.get('[data-testid="status-section"]')
    expect(section.text()).toBe('gear enhancement')
    expect(section.classes()).toContain('capitalize')
    await go(router, '/')
    expect(wrapper!.get('[data-testid="status-section"]').text()).toBe('Dashboard')
  })

  it('navigates from the rail', async () => {
    const credits = wrapper!.findAll('nav button').find((b) => b.text() === 'Credits')!
    await credits.trigger('click')
    await vi.waitFor(() => expect(wrapper!.text()).toContain('Third-Party Credits'))
    expect(router.currentRoute.value.path).toBe('/credits')
  })
})

describe('status bar', () => {
  it.each<[string, Handler | undefined, boolean]>([
    ['the services are on this computer', () => true, true],
    ["the services are the game's", () => false, false],
    ['the question fails', undefined, false],
  ])('says "Demo data" only when %s', async (_, answer, shown) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await mountAt('/', answer ? { uses_demo_data: answer } : {})
    expect(wrapper!.find('[data-testid="demo-data"]').exists()).toBe(shown)
    if (shown) expect(wrapper!.get('[data-testid="demo-data"]').text()).toBe('Demo data')
  })
})

describe('rail', () => {
  it('starts collapsed and flips with its toggle', async () => {
    await mountAt('/')
    const toggle = wrapper!.get('[data-testid="sidebar-toggle"]')
    expect(wrapper!.get('nav').attributes('data-collapsed')).toBe('true')
    expect(toggle.attributes('title')).toBe('Expand Sidebar')
    expect(wrapper!.findAll('nav button[title="Timers (Ctrl+3)"]')).toHaveLength(1)
    await toggle.trigger('click')
    expect(wrapper!.get('nav').attributes('data-collapsed')).toBe('false')
    expect(toggle.attributes('title')).toBe('Collapse Sidebar')
    // The tooltip names the shortcut in both states.
    expect(wrapper!.findAll('nav button[title="Timers (Ctrl+3)"]')).toHaveLength(1)
    expect(wrapper!.findAll('nav button[title="Settings (Ctrl+,)"]')).toHaveLength(1)
    expect(wrapper!.findAll('nav button[title="Credits"]')).toHaveLength(1)
  })
})

describe('keyboard shortcuts', () => {
  const key = (key: string, init: KeyboardEventInit = { ctrlKey: true }) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })
    document.activeElement!.dispatchEvent(event)
    return event
  }

  it('opens the pages in the rail order with Ctrl+1 … Ctrl+9 and Settings with Ctrl+,', async () => {
    const { router } = await mountAt('/')
    for (const [pressed, path] of [
      ['3', '/timers'],
      ['9', '/favorites'],
      [',', '/settings'],
      ['1', '/'],
    ]) {
      expect(key(pressed!).defaultPrevented).toBe(true)
      await vi.waitFor(() => expect(router.currentRoute.value.path).toBe(path))
    }
    expect(key('3', {}).defaultPrevented).toBe(false)
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/')
  })

  it("puts the focus in the page's main field with Ctrl+F", async () => {
    await mountAt('/')
    const field = document.createElement('input')
    field.dataset.mainInput = ''
    field.value = 'typed'
    document.body.append(field)
    try {
      key('f')
      expect(document.activeElement).toBe(field)
      expect(field.selectionStart).toBe(0)
      expect(field.selectionEnd).toBe(5)
    } finally {
      field.remove()
    }
  })
})

describe('title bar', () => {
  const fails: Handler = () => {
    throw new HostError('General application error: no answer')
  }
  it.each<[string, Handler, boolean]>([
    ['the desktop draws no decorations', () => false, true],
    ['the desktop draws decorations', () => true, false],
    ['the question fails', fails, true],
  ])('title bar visibility when %s', async (_, answer, shown) => {
    await mountAt('/', { has_server_decorations: answer })
    expect(wrapper!.find('[data-testid="title-bar"]').exists()).toBe(shown)
  })

  it('asks again 100 ms after toggling maximized and shows the matching icon', async () => {
    vi.useFakeTimers()
    let maximized = false
    const { host } = await mountAt('/', {
      is_maximized: () => maximized,
      toggle_maximize: () => {
        maximized = !maximized
        return null
      },
    })
    const button = wrapper!.get('button[aria-label="Toggle Maximize"]')
    expect(button.attributes('data-maximized')).toBe('false')
    await button.trigger('click')
    await flushPromises()
    expect(host.callsOf('is_maximized')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(100)
    await flushPromises()
    expect(host.callsOf('is_maximized')).toHaveLength(2)
    expect(button.attributes('data-maximized')).toBe('true')
  })

  it('sends minimize and close to the window', async () => {
    const { host } = await mountAt('/', { minimize: () => null, close: () => null })
    await wrapper!.get('button[aria-label="Minimize"]').trigger('click')
    await wrapper!.get('button[aria-label="Close"]').trigger('click')
    await flushPromises()
    expect(host.calls.filter((c) => c.kind === 'shell').map((c) => c.name)).toEqual([
      'is_maximized',
      'minimize',
      'close',
    ])
  })
})
