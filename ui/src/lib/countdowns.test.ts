import { describe, expect, it } from 'vitest'
import { eventCountdowns } from '@/pages/timers/catalogue'
import { computeCountdowns, countdownEnd, tickCountdowns, type EventCountdown } from './countdowns'

const utc = (text: string) => Date.parse(text)

function event(id: string, endsAt: EventCountdown['endsAt'], extra: Partial<EventCountdown> = {}): EventCountdown {
  return {
    id,
    label: `Label ${id}`,
    shortLabel: id,
    icon: 'bi-star',
    image: '',
    category: 'event',
    endsAt,
    description: `About ${id}`,
    autoRemoveWhenExpired: true,
    ...extra,
  }
}

describe('countdownEnd', () => {
  it('reads a calendar time as UTC with months from 1 and missing hour and minute as 0', () => {
    expect(countdownEnd({ year: 2026, month: 1, day: 8, hour: 21, minute: 0 })).toBe(utc('2026-01-08T21:00:00Z'))
    expect(countdownEnd({ year: 2026, month: 12, day: 31 })).toBe(utc('2026-12-31T00:00:00Z'))
  })

  it('reads a date-time text and refuses anything else', () => {
    expect(countdownEnd('2026-02-05T04:00:00+00:00')).toBe(utc('2026-02-05T04:00:00Z'))
    expect(countdownEnd('next Tuesday')).toBeNull()
  })
})

describe('computeCountdowns', () => {
  const now = utc('2026-01-08T20:00:00Z')

  it('drops expired events that ask for it and keeps the rest with "Expired"', () => {
    const rows = computeCountdowns(
      [
        event('gone', { year: 2026, month: 1, day: 8, hour: 20 }),
        event('stays', '2026-01-08T19:00:00Z', { autoRemoveWhenExpired: false }),
        event('live', { year: 2026, month: 1, day: 8, hour: 21 }, { target: 'release' }),
      ],
      now,
    )
    expect(rows).toEqual([
      expect.objectContaining({ id: 'stays', expired: true, remaining: 'Expired', target: 'end' }),
      expect.objectContaining({ id: 'live', expired: false, remaining: '1h 0m 0s', target: 'release' }),
    ])
  })

  it('shows every catalogue event before the first one ends, and none after the last', () => {
    const rows = computeCountdowns(eventCountdowns, utc('2025-12-01T00:00:00Z'))
    expect(rows).toHaveLength(23)
    expect(rows.filter((r) => r.target === 'release')).toHaveLength(15)
    expect(computeCountdowns(eventCountdowns, utc('2026-02-06T21:00:00Z'))).toEqual([])
  })

  it('ticks live rows down to "0h 0m 0s" and leaves expired rows alone', () => {
    const rows = computeCountdowns(
      [event('live', '2026-01-08T20:00:05Z'), event('old', '2026-01-01T00:00:00Z', { autoRemoveWhenExpired: false })],
      now,
    )
    tickCountdowns(rows, now + 2_000)
    expect(rows.map((r) => r.remaining)).toEqual(['0h 0m 3s', 'Expired'])
    tickCountdowns(rows, now + 60_000)
    expect(rows.map((r) => r.remaining)).toEqual(['0h 0m 0s', 'Expired'])
    // It goes at the next full computation.
    expect(computeCountdowns([event('live', '2026-01-08T20:00:05Z')], now + 60_000)).toEqual([])
  })
})
