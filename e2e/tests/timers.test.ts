// The Timers page in the real window, on the native schedule arithmetic.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { RunningApp } from '../support/app'
import { answerFileDialog } from '../support/desktop'
import { waitFor } from '../support/processes'

const LABELS = [
  'Daily Reset',
  'Weekly Reset',
  'Arena 1v1',
  'Trade Week Reset',
  'Trade Price Check',
  'Breaking Army (Guild)',
  'Test Your Skills (Guild)',
  'Fireworks – Festival (Red Envelopes)',
  'Fireworks – Seats (Bidding)',
  'Fireworks – Show (Big Night)',
  'Mirage Boat',
]

function seconds(remaining: string): number {
  const days = remaining.match(/^(\d+)d (\d+)h (\d+)m$/)
  if (days) return ((Number(days[1]) * 24 + Number(days[2])) * 60 + Number(days[3])) * 60
  const hours = remaining.match(/^(\d+)h (\d+)m (\d+)s$/)
  if (!hours) throw new Error(`not a remaining time: ${remaining}`)
  return (Number(hours[1]) * 60 + Number(hours[2])) * 60 + Number(hours[3])
}

describe('the Timers page', () => {
  let app: RunningApp
  beforeAll(async () => {
    app = await RunningApp.launch()
    await app.goto('/timers')
  })
  afterAll(async () => {
    await app?.close()
  })

  const rows = () =>
    app.session.execute<{ label: string; remaining: string; active: boolean }[]>(`
      return [...document.querySelectorAll('[data-testid="remaining"]')].map((el) => {
        const card = el.closest("[data-timer]");
        return { label: card.querySelector("h3, p, span").textContent.trim(), remaining: el.textContent.trim(),
                 active: card.textContent.includes("ACTIVE") };
      });`)

  it('lists the eleven recurring timers counting down to their next boundary', async () => {
    const shown = await waitFor(async () => ((await rows()).length === 11 ? rows() : undefined), 'the timers')
    expect(shown.map((r) => r.label)).toEqual(LABELS)

    // The daily reset is at 21:00 UTC.
    const now = new Date()
    let next = Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate(), 21)
    if (next <= now.getTime()) next += 86_400_000
    const expected = Math.floor((next - now.getTime()) / 1000)
    expect(Math.abs(seconds(shown[0].remaining) - expected)).toBeLessThanOrEqual(3)
    expect(await app.textOf('main')).not.toContain('Calculating timer states…')
  })

  it("adds every timer to a calendar file whose next occurrences are the host's boundaries", async () => {
    const file = path.join(app.home, 'calendar', 'vexra-timers.ics')
    fs.mkdirSync(path.dirname(file), { recursive: true })
    await app.clickTestId('add-to-calendar')
    await answerFileDialog('Save', file)
    await waitFor(() => fs.existsSync(file), 'the calendar file')
    // Read as a calendar program would (the icalendar package), at the
    // moment the host computes the boundaries.
    const now = Date.now()
    const shown = await rows()
    const parsed = JSON.parse(
      execFileSync(
        '/usr/bin/python3',
        [path.join(__dirname, '..', '..', 'ui', 'src', 'testing', 'ics_occurrences.py'), file, String(now / 1000), '2'],
        { encoding: 'utf8' },
      ),
    ) as { events: { summary: string; occurrences: [number, number][] }[] }
    for (const row of shown) {
      const next = Math.min(
        ...parsed.events
          .filter((e) => e.summary === row.label)
          .flatMap((e) => e.occurrences.flat())
          .map((at) => at * 1000)
          .filter((at) => at > now),
      )
      // The page shows minutes only beyond a day.
      const slack = row.remaining.includes('d') ? 60 : 3
      expect(Math.abs(seconds(row.remaining) - (next - now) / 1000), row.label).toBeLessThanOrEqual(slack)
    }
  })

  it('ticks every second', async () => {
    const first = (await rows())[0].remaining
    await waitFor(async () => (await rows())[0].remaining !== first, 'the next tick', 3000)
    expect(seconds((await rows())[0].remaining)).toBeLessThan(seconds(first))
  })

  it('shows no event countdown section once every event has ended', async () => {
    const text = await app.session.execute<string>(`return document.querySelector("main").textContent`)
    expect(text).toContain('Recurring Timers')
    expect(text).not.toContain('Event Countdowns')
  })

  it('arms notifications with the switch without a failure toast', async () => {
    const box = await app.find('[data-testid="notify-me"]')
    await app.session.click(box)
    expect(await app.session.property(box, 'checked')).toBe(true)
    await new Promise((r) => setTimeout(r, 500))
    await app.session.click(box)
    await new Promise((r) => setTimeout(r, 500))
    expect(await app.textOf('body')).not.toContain('Failed to sync notifications')
  })

  it('arms only the timers whose bell is on, with the chosen lead, and keeps both across a restart', async () => {
    const bell = (id: string) => app.find(`[data-timer="${id}"] [data-testid="bell"]`)
    await app.session.click(await bell('arena-1v1'))
    await app.session.click(await app.find('[data-testid="remind-me"] option[value="15"]'))
    const box = await app.find('[data-testid="notify-me"]')
    if (!(await app.session.property(box, 'checked'))) await app.session.click(box)
    await waitFor(async () => {
      const armed = (await app.invoke('get_notification_settings')).value as { enabled_ids: string[] }
      return armed.enabled_ids.length === LABELS.length - 1 && !armed.enabled_ids.includes('arena-1v1')
    }, 'every timer but the muted one to be armed')
    const config = path.join(app.home, 'data', 'com.talwick.vexra-face-converter', 'config.toml')
    await waitFor(
      () => fs.existsSync(config) && fs.readFileSync(config, 'utf8').includes('minutes_before = 15'),
      'the reminders in config.toml',
    )
    expect(fs.readFileSync(config, 'utf8')).toContain('muted_timers = [ "arena-1v1" ]')

    await app.close({ keepHome: true })
    app = await RunningApp.launch({ home: app.home })
    await app.goto('/timers')
    await app.find('[data-timer="arena-1v1"] [data-testid="bell"]')
    expect(await app.session.property(await app.find('[data-testid="remind-me"]'), 'value')).toBe('15')
    expect(await app.session.attribute(await bell('arena-1v1'), 'aria-pressed')).toBe('false')
    expect(await app.session.attribute(await bell('daily-reset'), 'aria-pressed')).toBe('true')
    expect(await app.textOf('body')).not.toContain('Failed to')
  })

  it('is the same page, still counting, after another page was shown', async () => {
    await app.session.execute(`document.querySelector('[data-testid="notify-me"]').dataset.visit = "first"`)
    const before = seconds((await rows())[0].remaining)
    await app.goto('/')
    await app.waitForSection('Dashboard')
    await new Promise((r) => setTimeout(r, 2500))
    await app.goto('/timers')
    await app.waitForSection('timers')
    const box = await app.find('[data-testid="notify-me"]')
    expect(await app.session.attribute(box, 'data-visit')).toBe('first')
    expect(seconds((await rows())[0].remaining)).toBeLessThanOrEqual(before - 2)
  })
})
