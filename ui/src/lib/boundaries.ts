// Timer boundary arithmetic in UTC, in milliseconds since 1970. The desktop
// host does this natively for the Timers page; the in-memory host (browser
// development and tests) uses this copy so the page behaves the same without
// it, and the checklist uses it to find the game's resets.
import type { TimerSchedule } from '@/shell/commands'

export const DAY_MS = 86_400_000
export const WEEK_MS = 7 * DAY_MS
const YEAR_MS = 365 * DAY_MS
const HOUR_MS = 3_600_000

export type Boundary = { nextBoundary: number; isOpen: boolean } | { error: string }

function midnight(ms: number): number {
  return Math.floor(ms / DAY_MS) * DAY_MS
}

/** Monday = 0 … Sunday = 6; 1 January 1970 was a Thursday. */
function weekdayIndex(dayStart: number): number {
  return (((Math.floor(dayStart / DAY_MS) + 3) % 7) + 7) % 7
}

function timeOn(dayStart: number, hour: number, minute: number): number | null {
  if (hour >= 24 || minute >= 60) return null
  return dayStart + hour * HOUR_MS + minute * 60_000
}

function daysAhead(weekday: number, dayStart: number): number {
  return (((weekday + 6 - weekdayIndex(dayStart)) % 7) + 7) % 7
}

function weeklyOccurrence(weekday: number, hour: number, minute: number, now: number): number | null {
  const today = midnight(now)
  const c = timeOn(today + daysAhead(weekday, today) * DAY_MS, hour, minute)
  if (c === null) return null
  return c <= now ? c + WEEK_MS : c
}

function earliestWeekly(entries: { weekday: number; hour: number; minute: number }[], now: number): number {
  let best = now + YEAR_MS
  for (const e of entries) {
    const c = weeklyOccurrence(e.weekday, e.hour, e.minute, now)
    if (c !== null && c < best) best = c
  }
  return best
}

export function nextBoundary(schedule: TimerSchedule, now: number): Boundary {
  const today = midnight(now)
  switch (schedule.type) {
    case 'daily': {
      const c = timeOn(today, schedule.hour, schedule.minute)
      if (c === null) return { error: 'Failed to compute daily boundary' }
      return { nextBoundary: c <= now ? c + DAY_MS : c, isOpen: false }
    }
    case 'weekly': {
      const c = weeklyOccurrence(schedule.weekday, schedule.hour, schedule.minute, now)
      if (c === null) return { error: 'Failed to compute weekly boundary' }
      return { nextBoundary: c, isOpen: false }
    }
    case 'weekly-multi':
      return {
        nextBoundary: earliestWeekly(
          schedule.weekdays.map((weekday) => ({ weekday, hour: schedule.hour, minute: schedule.minute })),
          now,
        ),
        isOpen: false,
      }
    case 'weekly-times':
      return { nextBoundary: earliestWeekly(schedule.times, now), isOpen: false }
    case 'daily-multi': {
      const windowHours = schedule.windowHours ?? 0
      let best = now + YEAR_MS
      let open = false
      for (const t of schedule.times) {
        const s = timeOn(today, t.hour, t.minute)
        if (s === null) continue
        let candidate = s > now ? s : s + DAY_MS
        let candidateOpen = false
        if (windowHours > 0) {
          const end = (now >= s ? s : s - DAY_MS) + windowHours * HOUR_MS
          if (now < end) {
            candidate = end
            candidateOpen = true
          }
        }
        if (candidate < best) {
          best = candidate
          open = candidateOpen
        }
      }
      return { nextBoundary: best, isOpen: open }
    }
    case 'weekly-range': {
      const o = timeOn(today + daysAhead(schedule.openWeekday, today) * DAY_MS, schedule.openHour, schedule.openMinute)
      if (o === null) return { error: 'Failed to compute weekly range boundary' }
      const opened = o <= now ? o : o - WEEK_MS
      const openedDay = midnight(opened)
      let close = timeOn(
        openedDay + daysAhead(schedule.closeWeekday, openedDay) * DAY_MS,
        schedule.closeHour,
        schedule.closeMinute,
      )
      if (close === null) return { error: 'Failed to compute weekly range boundary' }
      if (close <= opened) close += WEEK_MS
      if (now < close) return { nextBoundary: close, isOpen: true }
      return { nextBoundary: opened + WEEK_MS, isOpen: false }
    }
  }
}

/** RFC 3339 in UTC with the offset written +00:00 and a fraction only when there is one. */
export function formatUtc(ms: number): string {
  // 2025-12-14T21:00:00.000Z, or with a signed six-digit year outside
  // 0000-9999 (+275760-09-13T00:00:00.000Z): the fraction is counted from the end.
  const iso = new Date(ms).toISOString()
  const fraction = iso.slice(-5, -1)
  return iso.slice(0, -5) + (fraction === '.000' ? '' : fraction) + '+00:00'
}
