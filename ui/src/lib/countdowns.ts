import { parseInstant } from './instants'
import { formatRemaining } from './remaining'

/** A UTC date and time; a missing hour or minute counts as 0. Months run 1 to 12. */
export interface CalendarTime {
  year: number
  month: number
  day: number
  hour?: number
  minute?: number
}

export interface EventCountdown {
  id: string
  label: string
  shortLabel: string
  icon: string
  image: string
  category: string
  /** A calendar time in UTC, or an RFC 3339 date-time text. */
  endsAt: CalendarTime | string
  description: string
  autoRemoveWhenExpired: boolean
  /** "release" counts down to an unlock; absent means the event ends then. */
  target?: 'release' | 'end'
}

export interface CountdownRow {
  id: string
  label: string
  description: string
  target: 'release' | 'end'
  remaining: string
  expired: boolean
  end: number
}

/** Milliseconds since 1970 of a countdown's end, or null when its text is not a date-time. */
export function countdownEnd(endsAt: CalendarTime | string): number | null {
  if (typeof endsAt === 'string') return parseInstant(endsAt)
  return Date.UTC(endsAt.year, endsAt.month - 1, endsAt.day, endsAt.hour ?? 0, endsAt.minute ?? 0)
}

/**
 * The rows of the "Event Countdowns" section at the given moment. Expired
 * events that ask to be removed are left out; the others stay with "Expired".
 */
export function computeCountdowns(catalogue: readonly EventCountdown[], now: number): CountdownRow[] {
  const rows: CountdownRow[] = []
  for (const event of catalogue) {
    const end = countdownEnd(event.endsAt)
    if (end === null) {
      console.warn(`Event countdown ${event.id} has an end that is not a date-time:`, event.endsAt)
      continue
    }
    const expired = end <= now
    if (expired && event.autoRemoveWhenExpired) continue
    rows.push({
      id: event.id,
      label: event.label,
      description: event.description,
      target: event.target ?? 'end',
      remaining: expired ? 'Expired' : formatRemaining(end - now),
      expired,
      end,
    })
  }
  return rows
}

/** The one-second tick: counts live rows down; expired rows keep their text. */
export function tickCountdowns(rows: CountdownRow[], now: number): void {
  for (const row of rows) {
    if (!row.expired) row.remaining = formatRemaining(row.end - now)
  }
}
