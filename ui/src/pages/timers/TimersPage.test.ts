import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { TimerDefinition } from '@/shell/commands'
import { setHost } from '@/shell/host'
import { toasts } from '@/shell/toasts'
import { deferred, HostError, installFakeHost, type Handler } from '@/testing/fakeHost'
import { timerFixture } from '@/testing/timerFixture'
import { recurringTimers } from './catalogue'
import TimersPage from './TimersPage.vue'

const START = Date.parse('2025-12-01T12:00:00Z')

/** Every timer's boundary is `offset` ms after the moment of the call. */
function statesAt(offsetMs: (id: string) => number, open: string[] = []): Handler {
  return (args) =>
    (args.timers as TimerDefinition[]).map((t) => ({
      id: t.id,
      nextBoundary: new Date(Date.now() + offsetMs(t.id)).toISOString().replace('Z', '+00:00'),
      isOpen: open.includes(t.id),
    }))
}

let wrapper: VueWrapper

async function mountWith(handlers: Record<string, Handler>) {
  const host = installFakeHost(handlers)
  wrapper = mount(TimersPage)
  await flushPromises()
  return host
}

const recurringText = () =>
  wrapper.findAll('[data-timer]').map((r) => [r.get('h3').text(), r.get('[data-testid="remaining"]').text()])
const toastMessages = () => toasts.map((t) => `${t.type}: ${t.message}`)

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(START)
  toasts.splice(0)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  wrapper.unmount()
  setHost(null)
  vi.useRealTimers()
})

describe('Timers page', () => {
  it('loads the recurring timers once, then counts down every second', async () => {
    const answer = deferred<unknown>()
    const host = installFakeHost({ calculate_timer_states: () => answer.promise })
    wrapper = mount(TimersPage)
    await flushPromises()
    expect(wrapper.text()).toContain('Calculating timer states…')
    expect(host.callsOf('calculate_timer_states')).toEqual([{ timers: recurringTimers }])

    answer.resolve(
      recurringTimers.map((t, i) => ({
        id: t.id,
        nextBoundary: new Date(START + (i + 1) * 60_000 + 5_000).toISOString().replace('Z', '+00:00'),
        isOpen: t.id === 'arena-1v1',
      })),
    )
    await flushPromises()
    expect(wrapper.text()).not.toContain('Calculating timer states…')
    expect(recurringText().slice(0, 3)).toEqual([
      ['Daily Reset', '0h 1m 5s'],
      ['Weekly Reset', '0h 2m 5s'],
      ['Arena 1v1', '0h 3m 5s'],
    ])
    expect(
      wrapper
        .findAll('[data-timer]')
        .filter((r) => r.text().includes('ACTIVE'))
        .map((r) => r.attributes('data-timer')),
    ).toEqual(['arena-1v1'])
    expect(wrapper.findAll('[data-timer]')).toHaveLength(11)
    // An open window counts to its end, the others to their start.
    const caption = (id: string) => wrapper.get(`[data-timer="${id}"] [data-testid="remaining-caption"]`).text()
    expect([caption('arena-1v1'), caption('daily-reset')]).toEqual(['ends in', 'starts in'])

    await vi.advanceTimersByTimeAsync(1000)
    expect(recurringText()[0]).toEqual(['Daily Reset', '0h 1m 4s'])
    await vi.advanceTimersByTimeAsync(65_000)
    // Passed, and stays so until the next refresh.
    expect(recurringText()[0]).toEqual(['Daily Reset', '0h 0m 0s'])
    expect(host.callsOf('calculate_timer_states')).toHaveLength(1)
  })

  it('refreshes every five minutes and keeps the old rows when a refresh fails', async () => {
    let fail = false
    const host = await mountWith({
      calculate_timer_states: (args) => {
        if (fail) throw new HostError('General application error: Failed to compute daily boundary')
        return statesAt(() => 3_600_000)(args)
      },
    })
    expect(recurringText()[0]).toEqual(['Daily Reset', '1h 0m 0s'])
    await vi.advanceTimersByTimeAsync(300_000)
    expect(host.callsOf('calculate_timer_states')).toHaveLength(2)
    expect(recurringText()[0]).toEqual(['Daily Reset', '1h 0m 0s'])

    fail = true
    await vi.advanceTimersByTimeAsync(300_000)
    expect(host.callsOf('calculate_timer_states')).toHaveLength(3)
    expect(toastMessages()).toEqual([
      'error: Failed to fetch timer states: General application error: Failed to compute daily boundary',
    ])
    expect(recurringText()[0]).toEqual(['Daily Reset', '0h 55m 0s'])
  })

  it('still shows the countdowns when the first load fails', async () => {
    await mountWith({
      calculate_timer_states: () => {
        throw new HostError('invalid args `timers` for command `calculate_timer_states`: missing field `label`')
      },
    })
    expect(toastMessages()).toEqual([
      'error: Failed to fetch timer states: invalid args `timers` for command `calculate_timer_states`: missing field `label`',
    ])
    expect(wrapper.findAll('[data-timer]')).toHaveLength(0)
    expect(wrapper.text()).toContain('Event Countdowns')
    expect(wrapper.findAll('[data-countdown]')).toHaveLength(23)
  })

  it('shows release badges and drops an event once it has ended', async () => {
    // One minute before the first events end.
    vi.setSystemTime(Date.parse('2025-12-14T20:59:00Z'))
    await mountWith({ calculate_timer_states: statesAt(() => 60_000) })
    const velvet = wrapper.get('[data-countdown="sect-velvet-shade-release"]')
    expect(velvet.text()).toContain('RELEASE')
    expect(velvet.get('[data-testid="remaining"]').text()).toBe('0h 1m 0s')
    await vi.advanceTimersByTimeAsync(60_000)
    expect(wrapper.get('[data-countdown="sect-velvet-shade-release"] [data-testid="remaining"]').text()).toBe(
      '0h 0m 0s',
    )
    await vi.advanceTimersByTimeAsync(240_000)
    expect(wrapper.find('[data-countdown="sect-velvet-shade-release"]').exists()).toBe(false)
    expect(wrapper.find('[data-countdown="sword-trial-scarlet-shock"]').exists()).toBe(true)
  })

  it('has no "Event Countdowns" section once every event has ended', async () => {
    vi.setSystemTime(Date.parse('2026-03-01T00:00:00Z'))
    await mountWith({ calculate_timer_states: statesAt(() => 60_000) })
    expect(wrapper.text()).toContain('Recurring Timers')
    expect(wrapper.text()).not.toContain('Event Countdowns')
  })
})

describe('Notify me', () => {
  it.each([
    ['armed', { global_enabled: true, enabled_ids: ['daily-reset', 'mirage-boat'] }, true],
    ['switched off', { global_enabled: false, enabled_ids: [] }, false],
    ['on with nothing armed', { global_enabled: true, enabled_ids: [] }, false],
  ])('starts where the native scheduler is (%s) without sending anything', async (_, current, checked) => {
    const host = await mountWith({
      get_notification_settings: () => current,
      calculate_timer_states: statesAt(() => 60_000),
      update_notification_settings: () => null,
    })
    expect(wrapper.get<HTMLInputElement>('[data-testid="notify-me"]').element.checked).toBe(checked)
    expect(host.callsOf('update_notification_settings')).toEqual([])
  })

  it('sends every id when switched on and none when switched off', async () => {
    const host = await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      update_notification_settings: () => null,
    })
    const box = wrapper.get<HTMLInputElement>('[data-testid="notify-me"]')
    expect(box.element.checked).toBe(false)
    await box.setValue(true)
    await flushPromises()
    await box.setValue(false)
    await flushPromises()
    const payloads = host.callsOf('update_notification_settings').map((a) => a.payload)
    expect(payloads).toEqual([
      {
        global_enabled: true,
        timers: recurringTimers,
        enabled_ids: recurringTimers.map((t) => t.id),
        minutes_before: 0,
      },
      { global_enabled: false, timers: recurringTimers, enabled_ids: [], minutes_before: 0 },
    ])
  })

  it('starts from the stored reminders, and a bell or the lead time re-arms the scheduler while on', async () => {
    const host = await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      get_reminder_settings: () => ({ minutes_before: 10, muted_timers: ['arena-1v1'] }),
      get_notification_settings: () => ({ global_enabled: true, enabled_ids: ['daily-reset'] }),
      update_reminder_settings: () => null,
      update_notification_settings: () => null,
    })
    const bell = (id: string) => wrapper.get(`[data-timer="${id}"] [data-testid="bell"]`)
    const select = wrapper.get<HTMLSelectElement>('[data-testid="remind-me"]')
    expect(select.element.value).toBe('10')
    expect([...select.element.options].map((o) => o.text)).toEqual([
      'At the start',
      '5 minutes before',
      '10 minutes before',
      '15 minutes before',
      '30 minutes before',
    ])
    expect(bell('arena-1v1').attributes('aria-pressed')).toBe('false')
    expect(bell('daily-reset').attributes('aria-pressed')).toBe('true')
    expect(host.callsOf('update_notification_settings')).toEqual([])

    await bell('daily-reset').trigger('click')
    await select.setValue('30')
    await bell('arena-1v1').trigger('click')
    await flushPromises()
    expect(host.callsOf('update_reminder_settings').map((a) => a.reminders)).toEqual([
      { minutes_before: 10, muted_timers: ['arena-1v1', 'daily-reset'] },
      { minutes_before: 30, muted_timers: ['arena-1v1', 'daily-reset'] },
      { minutes_before: 30, muted_timers: ['daily-reset'] },
    ])
    const last = host.callsOf('update_notification_settings').at(-1)!.payload as Record<string, unknown>
    expect(last).toMatchObject({ global_enabled: true, minutes_before: 30 })
    expect(last.enabled_ids).toContain('arena-1v1')
    expect(last.enabled_ids).not.toContain('daily-reset')
    expect(last.enabled_ids).toHaveLength(recurringTimers.length - 1)
  })

  it('says once why the stored reminders could not be read, and saves only the reminders', async () => {
    const unreadable =
      'The reminders in config.toml could not be read (notifications: minutes_before must be 0, 5, 10, 15 or 30, not 7). The defaults are shown; changing a reminder replaces them.'
    const host = await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      get_reminder_settings: () => ({ minutes_before: 0, muted_timers: [], unreadable }),
      update_reminder_settings: () => null,
    })
    expect(toastMessages()).toEqual([`error: ${unreadable}`])
    await wrapper.get('[data-timer="weekly-reset"] [data-testid="bell"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('update_reminder_settings')).toEqual([
      { reminders: { minutes_before: 0, muted_timers: ['weekly-reset'] } },
    ])
    expect(toastMessages()).toEqual([`error: ${unreadable}`])
  })

  it("dims every bell while switched off, keeping each one's own setting", async () => {
    await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      get_reminder_settings: () => ({ minutes_before: 0, muted_timers: ['arena-1v1'] }),
      update_reminder_settings: () => null,
      update_notification_settings: () => null,
    })
    const bell = (id: string) => wrapper.get(`[data-timer="${id}"] [data-testid="bell"]`)
    const look = (id: string) => ({
      dimmed: bell(id).classes('dormant'),
      pressed: bell(id).attributes('aria-pressed'),
      title: bell(id).attributes('title'),
    })
    expect(look('daily-reset')).toEqual({
      dimmed: true,
      pressed: 'true',
      title: '"Notify me" is off, so no notification comes. This timer will notify when you turn it on',
    })
    expect(look('arena-1v1')).toEqual({
      dimmed: true,
      pressed: 'false',
      title: '"Notify me" is off. This timer stays silent when you turn it on',
    })

    // A bell set while off is what the switch arms later.
    await bell('daily-reset').trigger('click')
    expect(look('daily-reset')).toMatchObject({ dimmed: true, pressed: 'false' })

    await wrapper.get('[data-testid="notify-me"]').setValue(true)
    expect(look('daily-reset')).toEqual({ dimmed: false, pressed: 'false', title: 'Notifications off for this timer' })
    expect(look('weekly-reset')).toEqual({ dimmed: false, pressed: 'true', title: 'Notifications on for this timer' })
  })

  it('only saves the reminders while switched off, and says when saving fails', async () => {
    const host = await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      update_reminder_settings: () => {
        throw new HostError('IO error: Permission denied (os error 13)')
      },
      update_notification_settings: () => null,
    })
    await wrapper.get('[data-timer="weekly-reset"] [data-testid="bell"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('update_notification_settings')).toEqual([])
    expect(toastMessages()).toEqual(['error: Failed to save the reminders: IO error: Permission denied (os error 13)'])
  })

  it('keeps the switch where the user put it when syncing fails', async () => {
    await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      update_notification_settings: () => {
        throw new HostError('General application error: Failed to compute weekly boundary')
      },
    })
    const box = wrapper.get<HTMLInputElement>('[data-testid="notify-me"]')
    await box.setValue(true)
    await flushPromises()
    expect(box.element.checked).toBe(true)
    expect(toastMessages()).toEqual([
      'error: Failed to sync notifications: General application error: Failed to compute weekly boundary',
    ])
  })

  it('sends quick changes one after another, in order', async () => {
    const first = deferred<null>()
    let calls = 0
    const host = await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      update_notification_settings: () => (++calls === 1 ? first.promise : null),
    })
    const box = wrapper.get<HTMLInputElement>('[data-testid="notify-me"]')
    await box.setValue(true)
    await flushPromises()
    await box.setValue(false)
    await flushPromises()
    expect(host.callsOf('update_notification_settings')).toHaveLength(1)
    first.resolve(null)
    await flushPromises()
    const sent = host
      .callsOf('update_notification_settings')
      .map((a) => (a.payload as { global_enabled: boolean }).global_enabled)
    expect(sent).toEqual([true, false])
  })
})

describe('Add to calendar', () => {
  const click = async () => {
    await wrapper.get('[data-testid="add-to-calendar"]').trigger('click')
    await flushPromises()
  }

  it('saves the calendar where the player chose, under the proposed name', async () => {
    const host = await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      save_dialog: () => '/home/player/vexra-timers.ics',
      save_timer_calendar: () => null,
    })
    await click()
    expect(host.callsOf('save_dialog')).toEqual([
      { defaultPath: 'vexra-timers.ics', filters: [{ name: 'Calendar', extensions: ['ics'] }] },
    ])
    const [saved] = host.callsOf('save_timer_calendar')
    expect(saved?.savePath).toBe('/home/player/vexra-timers.ics')
    const calendar = String(saved?.calendar)
    expect(calendar.startsWith('BEGIN:VCALENDAR\r\n')).toBe(true)
    expect(calendar).toContain('UID:daily-reset@vexra-toolkit.talwick')
    // The countdowns the page shows go with the timers.
    expect(calendar).toContain('UID:countdown-bp-blade-out-vol2-collection@vexra-toolkit.talwick')
    expect(toastMessages()).toEqual(['success: Saved the timers to your calendar file'])
  })

  it('does nothing when the dialog is cancelled, and says why a save failed', async () => {
    let answer: string | null = null
    const host = await mountWith({
      calculate_timer_states: statesAt(() => 60_000),
      save_dialog: () => answer,
      save_timer_calendar: () => {
        throw new HostError('IO error: Permission denied (os error 13)')
      },
    })
    await click()
    expect(host.callsOf('save_timer_calendar')).toEqual([])
    expect(toastMessages()).toEqual([])

    answer = '/read-only/vexra-timers.ics'
    await click()
    expect(toastMessages()).toEqual(['error: Failed to save the calendar: IO error: Permission denied (os error 13)'])
    expect(wrapper.get('[data-testid="add-to-calendar"]').attributes('disabled')).toBeUndefined()
  })
})

describe('the catalogue', () => {
  it('is the one the native tests compute on', () => {
    expect(recurringTimers).toEqual(timerFixture.catalogue)
  })
})
