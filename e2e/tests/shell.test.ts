// The frame every page lives in: title bar, navigation rail, status bar and
// the page area that keeps pages alive.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

describe('the shell', () => {
  let app: RunningApp
  beforeAll(async () => {
    app = await RunningApp.launch()
  })
  afterAll(async () => {
    await app?.close()
  })

  const railWidth = () =>
    app.session.execute<number>(
      `return document.querySelector('nav[aria-label="Main navigation"]').getBoundingClientRect().width`,
    )
  const activeItems = () =>
    app.session.execute<string[]>(
      `return [...document.querySelectorAll('nav [data-active="true"]')].map((el) => el.textContent.trim())`,
    )

  it('draws its own title bar, since the desktop draws none', async () => {
    expect(await app.textOf('[data-testid="title-bar"]')).toContain('Vexra Toolkit')
    for (const label of ['Minimize', 'Toggle Maximize', 'Close']) {
      expect(await app.session.findAll(`[data-testid="title-bar"] button[aria-label="${label}"]`)).toHaveLength(1)
    }
    expect(await app.session.execute(`return document.title`)).toBe('Vexra Toolkit')
  })

  it('starts on the Dashboard with the rail collapsed, and expands it on request', async () => {
    expect(await app.statusSection()).toBe('Dashboard')
    expect(await app.textOf('h1')).toBe('Dashboard')
    expect(await railWidth()).toBe(64)
    const toggle = await app.session.find('[data-testid="sidebar-toggle"]')
    expect(await app.session.attribute(toggle, 'title')).toBe('Expand Sidebar')
    await app.session.click(toggle)
    await waitFor(async () => (await railWidth()) === 224, 'the rail to expand')
    expect(await app.session.attribute(toggle, 'title')).toBe('Collapse Sidebar')
    await app.session.click(toggle)
    await waitFor(async () => (await railWidth()) === 64, 'the rail to collapse')
  })

  it('marks only the rail item whose path matches exactly', async () => {
    await app.clickLabelled('Timers')
    await app.waitForSection('timers')
    expect(await activeItems()).toEqual(['Timers'])
    await app.goto('/tools/gear-enhancement')
    await app.waitForSection('gear enhancement')
    expect(await app.textOf('[data-testid="status-section"]')).toBe('Gear Enhancement')
    expect(await activeItems()).toEqual([])
  })

  it('keeps the frame around a location outside the route table', async () => {
    await app.goto('/no-such-page')
    await app.waitForSection('no such-page')
    // The page shown before fades out first.
    await waitFor(async () => (await app.textOf('[data-testid="page-area"]')) === '', 'an empty page area')
    expect(await activeItems()).toEqual([])
    expect(await app.textOf('[data-testid="title-bar"]')).toContain('Vexra Toolkit')
  })

  it('keeps a page and its unsaved edits alive while the user is elsewhere', async () => {
    await app.goto('/settings')
    const field = await app.find('#cache-size-limit')
    await waitFor(async () => (await app.session.property(field, 'value')) === '500', 'the loaded settings')
    await app.session.clear(field)
    await app.session.type(field, '750')
    await app.goto('/timers')
    await app.waitForSection('timers')
    await app.goto('/settings')
    const again = await app.find('#cache-size-limit')
    expect(await app.session.property(again, 'value')).toBe('750')
  })

  it('opens the Face Fetcher from the Dashboard card', async () => {
    await app.goto('/')
    await app.clickLabelled('Launch Tool')
    await waitFor(async () => (await app.session.url()).endsWith('#/fetcher'), 'the Face Fetcher')
    expect(await activeItems()).toEqual(['Face Fetcher'])
  })
})
