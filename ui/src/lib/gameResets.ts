// The game's two resets, in UTC: every day at 21:00 and every Sunday at 21:00.
// The Timers page counts down to them; the checklist clears its marks at them
// when the player asks it to.
import type { TimerSchedule } from '@/shell/commands'
import { DAY_MS, nextBoundary, WEEK_MS } from './boundaries'

export type ResetKind = 'daily' | 'weekly'

export const DAILY_RESET: TimerSchedule = { type: 'daily', hour: 21, minute: 0 }
export const WEEKLY_RESET: TimerSchedule = { type: 'weekly', weekday: 7, hour: 21, minute: 0 }

const RESETS: readonly { kind: ResetKind; schedule: TimerSchedule; period: number }[] = [
  { kind: 'daily', schedule: DAILY_RESET, period: DAY_MS },
  { kind: 'weekly', schedule: WEEKLY_RESET, period: WEEK_MS },
]

function nextOf(schedule: TimerSchedule, now: number): number {
  const boundary = nextBoundary(schedule, now)
  if ('error' in boundary) throw new Error(boundary.error)
  return boundary.nextBoundary
}

/** The latest reset of a kind at or before `now`, in milliseconds since 1970. */
export function lastReset(kind: ResetKind, now: number): number {
  const reset = RESETS.find((r) => r.kind === kind)!
  return nextOf(reset.schedule, now) - reset.period
}

/** The first reset of either kind after `now`. */
export function nextReset(now: number): number {
  return Math.min(...RESETS.map((r) => nextOf(r.schedule, now)))
}

/**
 * The resets that happened after `since` and up to `now`, daily first. However
 * many days passed, each kind is named once: clearing marks twice changes
 * nothing.
 */
export function resetsBetween(since: number, now: number): ResetKind[] {
  return RESETS.filter((r) => lastReset(r.kind, now) > since).map((r) => r.kind)
}
