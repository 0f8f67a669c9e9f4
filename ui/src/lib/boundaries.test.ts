import { describe, expect, it } from 'vitest'
import type { TimerSchedule } from '@/shell/commands'
import { nextBoundary } from './boundaries'

// Wednesday 10 December 2025, 10:00 UTC.
const WED_10 = Date.UTC(2025, 11, 10, 10)
const at = (day: number, hour: number, minute = 0) => Date.UTC(2025, 11, day, hour, minute)

describe('nextBoundary (the in-memory host)', () => {
  it.each<[string, TimerSchedule, number, number, boolean]>([
    ['daily 21:00', { type: 'daily', hour: 21, minute: 0 }, WED_10, at(10, 21), false],
    ['daily at now is past', { type: 'daily', hour: 10, minute: 0 }, WED_10, at(11, 10), false],
    ['weekly Sunday 21:00', { type: 'weekly', weekday: 7, hour: 21, minute: 0 }, WED_10, at(14, 21), false],
    ['weekly weekday 0 is Sunday', { type: 'weekly', weekday: 0, hour: 21, minute: 0 }, WED_10, at(14, 21), false],
    ['weekly Wednesday 09:00', { type: 'weekly', weekday: 3, hour: 9, minute: 0 }, WED_10, at(17, 9), false],
    [
      'weekly-multi Fri/Sat 20:30',
      { type: 'weekly-multi', weekdays: [5, 6], hour: 20, minute: 30 },
      WED_10,
      at(12, 20, 30),
      false,
    ],
    [
      'arena open window',
      { type: 'daily-multi', times: [{ hour: 22, minute: 0 }], windowHours: 22 },
      WED_10,
      at(10, 20),
      true,
    ],
    [
      'arena at 21:00',
      { type: 'daily-multi', times: [{ hour: 22, minute: 0 }], windowHours: 22 },
      at(10, 21),
      at(10, 22),
      false,
    ],
    [
      'arena at 23:00',
      { type: 'daily-multi', times: [{ hour: 22, minute: 0 }], windowHours: 22 },
      at(10, 23),
      at(11, 20),
      true,
    ],
    [
      'arena at exactly 20:00',
      { type: 'daily-multi', times: [{ hour: 22, minute: 0 }], windowHours: 22 },
      at(10, 20),
      at(10, 22),
      false,
    ],
    [
      'seats open',
      {
        type: 'weekly-range',
        openWeekday: 1,
        openHour: 1,
        openMinute: 0,
        closeWeekday: 5,
        closeHour: 13,
        closeMinute: 0,
      },
      WED_10,
      at(12, 13),
      true,
    ],
    [
      'seats before opening',
      {
        type: 'weekly-range',
        openWeekday: 1,
        openHour: 1,
        openMinute: 0,
        closeWeekday: 5,
        closeHour: 13,
        closeMinute: 0,
      },
      at(8, 0, 30),
      at(8, 1),
      false,
    ],
    [
      'seats at closing',
      {
        type: 'weekly-range',
        openWeekday: 1,
        openHour: 1,
        openMinute: 0,
        closeWeekday: 5,
        closeHour: 13,
        closeMinute: 0,
      },
      at(12, 13),
      at(15, 1),
      false,
    ],
    [
      'range over the week end, closed',
      {
        type: 'weekly-range',
        openWeekday: 6,
        openHour: 20,
        openMinute: 0,
        closeWeekday: 1,
        closeHour: 4,
        closeMinute: 0,
      },
      WED_10,
      at(13, 20),
      false,
    ],
    [
      'range over the week end, open on Sunday',
      {
        type: 'weekly-range',
        openWeekday: 6,
        openHour: 20,
        openMinute: 0,
        closeWeekday: 1,
        closeHour: 4,
        closeMinute: 0,
      },
      at(14, 12),
      at(15, 4),
      true,
    ],
  ])('%s', (_, schedule, now, expected, open) => {
    expect(nextBoundary(schedule, now)).toEqual({ nextBoundary: expected, isOpen: open })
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
