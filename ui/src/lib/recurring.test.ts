import { describe, expect, it } from 'vitest'
import { recurringTimers } from '@/pages/timers/catalogue'
import { recurringRows, tickRecurring } from './recurring'

const now = Date.parse('2025-12-14T20:00:00Z')

describe('recurringRows', () => {
  it('labels rows from the catalogue in the order the host gave, falling back to the id', () => {
    const rows = recurringRows(
      [
        { id: 'weekly-reset', nextBoundary: '2025-12-14T21:00:00+00:00', isOpen: false },
        { id: 'arena-1v1', nextBoundary: '2025-12-15T20:00:00.123456789+00:00', isOpen: true },
        { id: 'retired-timer', nextBoundary: '2025-12-14T20:00:30+00:00', isOpen: false },
      ],
      recurringTimers,
      now,
    )
    expect(rows.map((r) => [r.label, r.remaining, r.isOpen])).toEqual([
      ['Weekly Reset', '1h 0m 0s', false],
      ['Arena 1v1', '1d 0h 0m', true],
      ['retired-timer', '0h 0m 30s', false],
    ])
  })

  it('refuses an answer with an unreadable boundary', () => {
    expect(() =>
      recurringRows([{ id: 'daily-reset', nextBoundary: 'tomorrow', isOpen: false }], recurringTimers, now),
    ).toThrow('timer daily-reset has an unreadable boundary "tomorrow"')
  })

  it('counts a passed boundary as "0h 0m 0s" until the rows are rebuilt', () => {
    const rows = recurringRows(
      [{ id: 'daily-reset', nextBoundary: '2025-12-14T20:00:02+00:00', isOpen: false }],
      recurringTimers,
      now,
    )
    tickRecurring(rows, now + 1_000)
    expect(rows[0]!.remaining).toBe('0h 0m 1s')
    tickRecurring(rows, now + 10_000)
    expect(rows[0]!.remaining).toBe('0h 0m 0s')
  })
})
