// The Checklist page in the real window: ticks and pins land in
// checklist_prefs.json and come back after the program is started again.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

const IDENTIFIER = 'com.talwick.vexra-face-converter'

describe('the Checklist page', () => {
  // One data folder for both runs of the program, so the second finds what
  // the first saved.
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'zyphor-e2e-checklist-'))
  const prefsFile = path.join(dataHome, IDENTIFIER, 'checklist_prefs.json')
  let app: RunningApp | undefined

  async function start() {
    app = await RunningApp.launch({ env: { XDG_DATA_HOME: dataHome } })
    await app.goto('/checklist')
    await app.find('[data-task="daily-chess"] [role="checkbox"]')
    return app
  }

  const stored = () =>
    fs.existsSync(prefsFile) ? (JSON.parse(fs.readFileSync(prefsFile, 'utf8')) as Record<string, unknown>) : null
  const checked = (id: string) =>
    app!.session.execute<string | null>(
      `const box = document.querySelector('[data-task="' + arguments[0] + '"] [role="checkbox"]');
       return box ? box.getAttribute("aria-checked") : null;`,
      id,
    )
  const sectionOf = (id: string) =>
    app!.session.execute<string | null>(
      `const item = document.querySelector('[data-task="' + arguments[0] + '"]');
       return item ? item.closest("[data-section]").dataset.section : null;`,
      id,
    )

  beforeAll(async () => {
    await start()
  })
  afterAll(async () => {
    await app?.close()
    fs.rmSync(dataHome, { recursive: true, force: true })
  })

  it('starts from nothing, with no file written by loading', async () => {
    expect(await checked('daily-chess')).toBe('false')
    expect(await app!.textOf('main')).not.toContain('Pinned Tracker')
    expect(fs.existsSync(prefsFile)).toBe(false)
  })

  it('saves ticks and pins to checklist_prefs.json as they are made', async () => {
    const session = app!.session
    await session.click(await app!.find('[data-task="daily-chess"] [role="checkbox"]'))
    await session.click(await app!.find('[data-task="weekly-cap-coin"] button[aria-label="Pin to top"]'))
    // From the keyboard: Space on a focused card ticks it.
    await session.type(await app!.find('[data-task="bp-period-level-35"] [role="checkbox"]'), ' ')

    const expected = {
      autoReset: false,
      completionCounts: { 'bp-period-level-35': 1, 'daily-chess': 1 },
      defaultPinsApplied: false,
      hidden: {},
      pinned: { 'weekly-cap-coin': true },
    }
    await waitFor(() => JSON.stringify(stored()) === JSON.stringify(expected), 'the marks in checklist_prefs.json')
    // Keys in order at every level, two-space indentation.
    expect(fs.readFileSync(prefsFile, 'utf8')).toBe(JSON.stringify(expected, null, 2))
    expect(await sectionOf('weekly-cap-coin')).toBe('pinned')
    expect(await app!.textOf('[data-task="weekly-cap-coin"] [data-testid="frequency"]')).toBe('WEEKLY')
    expect(await app!.textOf('body')).not.toContain('Failed to save checklist')
  })

  it('clears weekly ticks with Reset Weeklies and leaves the season objectives ticked', async () => {
    await app!.session.click(await app!.find('[data-task="bp-weekly-arena-2"] [role="checkbox"]'))
    await waitFor(
      () => (stored()?.completionCounts as Record<string, number>)['bp-weekly-arena-2'] === 1,
      'the weekly tick to be saved',
    )
    await app!.clickLabelled('Reset Weeklies')
    await waitFor(async () => (await app!.textOf('body')).includes('Reset weekly checklist!'), 'the toast')
    await waitFor(
      () => (stored()?.completionCounts as Record<string, number>)['bp-weekly-arena-2'] === 0,
      'the reset to be saved',
    )
    expect(stored()?.completionCounts).toEqual({
      'bp-period-level-35': 1,
      'bp-weekly-arena-2': 0,
      'daily-chess': 1,
    })
  })

  it('shows the same marks after the program is started again', async () => {
    await app!.close()
    app = undefined
    await start()
    expect(await checked('daily-chess')).toBe('true')
    expect(await checked('bp-period-level-35')).toBe('true')
    expect(await checked('bp-weekly-arena-2')).toBe('false')
    expect(await sectionOf('weekly-cap-coin')).toBe('pinned')
    expect(await sectionOf('daily-chess')).toBe('daily')
    expect(await app!.textOf('body')).not.toContain('Error loading checklist')
  })

  it('resets itself when switched on, catching up after the program was closed across a reset', async () => {
    await app!.session.click(await app!.find('[data-testid="auto-reset"] [role="switch"]'))
    await waitFor(() => stored()?.autoReset === true, 'the switch in checklist_prefs.json')
    const switchedOn = Date.parse(stored()!.lastAutoReset as string)
    expect(Math.abs(Date.now() - switchedOn)).toBeLessThan(60_000)
    // Switching on keeps today's ticks.
    expect(await checked('daily-chess')).toBe('true')

    // Closed for two days: a daily reset and possibly the weekly one passed.
    await app!.close({ keepHome: true })
    app = undefined
    const twoDaysAgo = new Date(Date.now() - 2 * 86_400_000).toISOString()
    fs.writeFileSync(prefsFile, JSON.stringify({ ...stored(), lastAutoReset: twoDaysAgo, laterKey: [1] }))
    await start()
    await waitFor(async () => (await checked('daily-chess')) === 'false', 'the daily tick to be cleared')
    expect(await checked('bp-period-level-35')).toBe('true')
    await waitFor(
      async () => (await app!.textOf('body')).includes('Daily checklist reset for the new day'),
      'the toast',
    )
    await waitFor(() => Date.parse(stored()!.lastAutoReset as string) > switchedOn, 'the reset to be saved')
    expect(stored()).toMatchObject({ autoReset: true, laterKey: [1] })
    expect(
      await app!.session.attribute(await app!.find('[data-testid="auto-reset"] [role="switch"]'), 'aria-checked'),
    ).toBe('true')
  })
})
