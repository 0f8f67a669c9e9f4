import { describe, expect, it } from 'vitest'
import { timerFixture } from '@/testing/timerFixture'
import { formatUtc, nextBoundary } from './boundaries'

// Wednesday 10 December 2025, 10:00 UTC.
const WED_10 = Date.UTC(2025, 11, 10, 10)

describe('nextBoundary (the in-memory host)', () => {
  // The cases the native host is checked against too.
  it.each(timerFixture.boundaries)('$name', ({ schedule, now, nextBoundary: expected, isOpen }) => {
    expect(nextBoundary(schedule, Date.parse(now))).toEqual({ nextBoundary: Date.parse(expected), isOpen })
  })

  it('finds the catalogue states the native host finds', () => {
    const { now, states } = timerFixture.catalogueStates
    const found = timerFixture.catalogue.map((timer) => {
      const boundary = nextBoundary(timer.schedule, Date.parse(now))
      if ('error' in boundary) throw new Error(boundary.error)
      return { id: timer.id, nextBoundary: formatUtc(boundary.nextBoundary), isOpen: boundary.isOpen }
    })
    expect(found).toEqual(states)
  })

  it('reports an invalid time only for the single-time kinds', () => {
    expect(nextBoundary({ type: 'daily', hour: 24, minute: 0 }, WED_10)).toEqual({
      error: 'Failed to compute daily boundary',
    })
    expect(nextBoundary({ type: 'weekly-multi', weekdays: [], hour: 1, minute: 0 }, WED_10 + 5)).toEqual({
      nextBoundary: WED_10 + 5 + 365 * 86_400_000,
      isOpen: false,
    })
  })
})

describe('formatUtc', () => {
  // Every instant a date holds is written so that it reads back the same.
  it.each([
    ['an ordinary instant', Date.UTC(2025, 11, 14, 21), '2025-12-14T21:00:00+00:00'],
    ['with milliseconds', Date.UTC(2025, 11, 14, 21, 0, 0, 5), '2025-12-14T21:00:00.005+00:00'],
    ['the last instant a date holds', 8.64e15, '+275760-09-13T00:00:00+00:00'],
    ['the first instant a date holds', -8.64e15, '-271821-04-20T00:00:00+00:00'],
    ['before the year 0', Date.UTC(-1, 0, 1, 0, 0, 0, 250), '-000001-01-01T00:00:00.250+00:00'],
    ['after the year 9999', Date.UTC(10000, 0, 1), '+010000-01-01T00:00:00+00:00'],
  ])('%s', (_name, ms, text) => {
    expect(formatUtc(ms)).toBe(text)
    expect(Date.parse(formatUtc(ms))).toBe(ms)
  })
})
