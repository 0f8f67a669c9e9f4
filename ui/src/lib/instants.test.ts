import { describe, expect, it } from 'vitest'
import { formatUtc } from './boundaries'
import { parseInstant } from './instants'

describe('parseInstant', () => {
  it.each([
    ['2025-12-14T21:00:00+00:00', Date.UTC(2025, 11, 14, 21)],
    ['2025-12-14T21:00:00Z', Date.UTC(2025, 11, 14, 21)],
    ['2025-12-14T21:00:00.5+00:00', Date.UTC(2025, 11, 14, 21, 0, 0, 500)],
    ['2025-12-14T21:00:00.123456789+00:00', Date.UTC(2025, 11, 14, 21, 0, 0, 123)],
    ['2025-12-14T23:30:00+02:30', Date.UTC(2025, 11, 14, 21)],
    ['2024-02-29T00:00:00-01:00', Date.UTC(2024, 1, 29, 1)],
  ])('reads %s', (text, ms) => {
    expect(parseInstant(text)).toBe(ms)
  })

  it.each(['', '2025-12-14', '2025-02-30T00:00:00Z', '2025-12-14T24:00:00Z', '2025-12-14T21:00:00', 'soon'])(
    'refuses %j',
    (text) => {
      expect(parseInstant(text)).toBeNull()
    },
  )

  it('reads back what formatUtc writes', () => {
    for (const ms of [Date.UTC(2025, 11, 14, 21), Date.UTC(2026, 0, 1, 0, 0, 0, 7)]) {
      expect(parseInstant(formatUtc(ms))).toBe(ms)
    }
    expect(formatUtc(Date.UTC(2025, 11, 14, 21))).toBe('2025-12-14T21:00:00+00:00')
    expect(formatUtc(Date.UTC(2026, 0, 1, 0, 0, 0, 7))).toBe('2026-01-01T00:00:00.007+00:00')
  })
})
