import { describe, expect, it } from 'vitest'
import { lastReset, nextReset, resetsBetween } from './gameResets'

// Sunday 14 December 2025; the resets fall at 21:00 UTC.
const at = (iso: string) => Date.parse(iso)

describe('the game resets', () => {
  it.each([
    ['just before the daily reset', '2025-12-13T20:59:59Z', '2025-12-12T21:00:00Z', '2025-12-07T21:00:00Z'],
    ['at the daily reset itself', '2025-12-13T21:00:00Z', '2025-12-13T21:00:00Z', '2025-12-07T21:00:00Z'],
    ['at the weekly reset itself', '2025-12-14T21:00:00Z', '2025-12-14T21:00:00Z', '2025-12-14T21:00:00Z'],
    ['on Monday morning', '2025-12-15T08:00:00Z', '2025-12-14T21:00:00Z', '2025-12-14T21:00:00Z'],
  ])('%s: the latest resets', (_, now, daily, weekly) => {
    expect(new Date(lastReset('daily', at(now))).toISOString()).toBe(new Date(at(daily)).toISOString())
    expect(new Date(lastReset('weekly', at(now))).toISOString()).toBe(new Date(at(weekly)).toISOString())
  })

  it('names the next reset of either kind', () => {
    expect(nextReset(at('2025-12-13T21:00:00Z'))).toBe(at('2025-12-14T21:00:00Z'))
    expect(nextReset(at('2025-12-14T20:00:00Z'))).toBe(at('2025-12-14T21:00:00Z'))
  })

  // The catch-up decision of the checklist: what passed between the last look
  // (the program closed) and now (it starts again).
  it.each([
    ['closed within one day, across no reset', '2025-12-10T08:00:00Z', '2025-12-10T20:59:59Z', []],
    ['closed across one daily reset', '2025-12-10T08:00:00Z', '2025-12-11T08:00:00Z', ['daily']],
    ['last look exactly at a reset', '2025-12-10T21:00:00Z', '2025-12-11T20:00:00Z', []],
    ['closed across several daily resets', '2025-12-08T08:00:00Z', '2025-12-12T08:00:00Z', ['daily']],
    ['closed across the weekly reset', '2025-12-14T20:00:00Z', '2025-12-14T21:00:01Z', ['daily', 'weekly']],
    ['closed for weeks', '2025-11-01T00:00:00Z', '2025-12-15T00:00:00Z', ['daily', 'weekly']],
    ['a clock set back before the last look', '2025-12-12T08:00:00Z', '2025-12-10T08:00:00Z', []],
  ])('%s', (_, since, now, expected) => {
    expect(resetsBetween(at(since), at(now))).toEqual(expected)
  })
})
