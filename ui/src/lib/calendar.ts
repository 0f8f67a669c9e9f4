// The "Add to calendar" file: an iCalendar (RFC 5545) document with one
// recurring event per timer and one event per upcoming countdown, all in UTC
// like the game. Each event starts on an occurrence that the timer
// arithmetic itself finds (one period before the next one, so a window that
// is open right now is in the calendar too); the recurrence rule only
// repeats it, so the calendar and the Timers page can never disagree.
import type { TimerDefinition, TimerSchedule } from '@/shell/commands'
import { DAY_MS, nextBoundary, WEEK_MS } from './boundaries'
import type { CountdownRow } from './countdowns'

export const CALENDAR_FILE_NAME = 'vexra-timers.ics'
const PRODUCT_ID = '-//Talwick//Vexra Toolkit//EN'
const UID_DOMAIN = 'vexra-toolkit.talwick'

// RFC 5545 day names, indexed by weekday number modulo 7 (0 = Sunday).
const BYDAY = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'] as const
const DAY_NAMES = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'] as const

interface CalendarEvent {
  uid: string
  summary: string
  description: string
  start: number
  end?: number
  rrule?: string
}

/** One weekly or daily rule of a timer: the times that share a time of day. */
interface Rule {
  weekdays: number[] | null // null: every day
  hour: number
  minute: number
  windowHours?: number
}

const pad = (n: number) => String(n).padStart(2, '0')
const clock = (hour: number, minute: number) => `${pad(hour)}:${pad(minute)}`
const validTime = (hour: number, minute: number) => hour < 24 && minute < 60

/** 20251214T210000Z: a UTC date-time in the basic form. */
export function icsDateTime(ms: number): string {
  return new Date(ms)
    .toISOString()
    .replace(/[-:]/g, '')
    .replace(/\.\d{3}/, '')
}

/** TEXT values: backslash, semicolon, comma and line breaks are escaped. */
export function escapeText(text: string): string {
  return text
    .replace(/\\/g, '\\\\')
    .replace(/;/g, '\\;')
    .replace(/,/g, '\\,')
    .replace(/\r\n|\r|\n/g, '\\n')
}

/**
 * Folds a content line into lines of at most 75 octets, each continuation
 * starting with a space, never splitting a character's UTF-8 bytes.
 */
export function foldLine(line: string): string {
  const encoder = new TextEncoder()
  const parts: string[] = []
  let current = ''
  let octets = 0
  for (const char of line) {
    const size = encoder.encode(char).length
    // The first line holds 75 octets; a continuation holds 74 after its space.
    const limit = parts.length === 0 ? 75 : 74
    if (octets + size > limit) {
      parts.push(current)
      current = ''
      octets = 0
    }
    current += char
    octets += size
  }
  parts.push(current)
  return parts.join('\r\n ')
}

function uniqueWeekdays(weekdays: readonly number[]): number[] {
  return [...new Set(weekdays.map((w) => w % 7))].sort((a, b) => a - b)
}

/**
 * The rules of a schedule. Entries with an impossible time are left out, as
 * the timer arithmetic skips them; times that share a time of day share a
 * rule, since one rule cannot pair each weekday with its own time.
 */
function rulesOf(schedule: TimerSchedule): Rule[] {
  switch (schedule.type) {
    case 'daily':
      return validTime(schedule.hour, schedule.minute) ? [{ weekdays: null, ...schedule }] : []
    case 'weekly':
      return validTime(schedule.hour, schedule.minute)
        ? [{ weekdays: [schedule.weekday % 7], hour: schedule.hour, minute: schedule.minute }]
        : []
    case 'weekly-multi':
      return validTime(schedule.hour, schedule.minute) && schedule.weekdays.length > 0
        ? [{ weekdays: uniqueWeekdays(schedule.weekdays), hour: schedule.hour, minute: schedule.minute }]
        : []
    case 'weekly-times': {
      const byTime = new Map<string, Rule>()
      for (const t of schedule.times) {
        if (!validTime(t.hour, t.minute)) continue
        const key = clock(t.hour, t.minute)
        const rule = byTime.get(key) ?? { weekdays: [], hour: t.hour, minute: t.minute }
        rule.weekdays = uniqueWeekdays([...(rule.weekdays ?? []), t.weekday])
        byTime.set(key, rule)
      }
      return [...byTime.values()]
    }
    case 'daily-multi': {
      const seen = new Set<string>()
      const rules: Rule[] = []
      for (const t of schedule.times) {
        const key = clock(t.hour, t.minute)
        if (!validTime(t.hour, t.minute) || seen.has(key)) continue
        seen.add(key)
        rules.push({ weekdays: null, hour: t.hour, minute: t.minute, windowHours: schedule.windowHours ?? 0 })
      }
      return rules
    }
    case 'weekly-range':
      return []
  }
}

function nextOf(schedule: TimerSchedule, now: number): number | null {
  const boundary = nextBoundary(schedule, now)
  return 'error' in boundary ? null : boundary.nextBoundary
}

function dayList(weekdays: readonly number[]): string {
  const names = weekdays.map((w) => DAY_NAMES[w % 7])
  const last = names.pop()
  return names.length === 0 ? `${last}` : `${names.join(', ')} and ${last}`
}

function ruleEvents(timer: TimerDefinition, rules: Rule[], now: number): CalendarEvent[] {
  return rules.flatMap((rule, index): CalendarEvent[] => {
    const { hour, minute } = rule
    const window = rule.windowHours ?? 0
    // The schedule of this rule alone, for the arithmetic to find its occurrences.
    const alone: TimerSchedule =
      rule.weekdays === null
        ? { type: 'daily-multi', times: [{ hour, minute }], windowHours: window > 0 ? window : null }
        : { type: 'weekly-multi', weekdays: rule.weekdays, hour, minute }
    const opening: TimerSchedule =
      rule.weekdays === null
        ? { type: 'daily', hour, minute }
        : { type: 'weekly-multi', weekdays: rule.weekdays, hour, minute }
    const next = nextOf(opening, now)
    if (next === null) return []
    const start = next - (rule.weekdays === null ? DAY_MS : WEEK_MS)
    const end = window > 0 ? (nextOf(alone, start) ?? undefined) : undefined
    const when = rule.weekdays === null ? 'Every day' : `Every ${dayList(rule.weekdays)}`
    const open = window > 0 ? `, open for ${window} ${window === 1 ? 'hour' : 'hours'}` : ''
    return [
      {
        uid: `${timer.id}${rules.length > 1 ? `-${index + 1}` : ''}@${UID_DOMAIN}`,
        summary: timer.label,
        description: `${when} at ${clock(hour, minute)} UTC${open}.`,
        start,
        end,
        rrule:
          rule.weekdays === null ? 'FREQ=DAILY' : `FREQ=WEEKLY;BYDAY=${rule.weekdays.map((w) => BYDAY[w]).join(',')}`,
      },
    ]
  })
}

function rangeEvent(
  timer: TimerDefinition,
  schedule: Extract<TimerSchedule, { type: 'weekly-range' }>,
  now: number,
): CalendarEvent[] {
  const { openWeekday, openHour, openMinute, closeWeekday, closeHour, closeMinute } = schedule
  if (!validTime(openHour, openMinute) || !validTime(closeHour, closeMinute)) return []
  const next = nextOf({ type: 'weekly', weekday: openWeekday, hour: openHour, minute: openMinute }, now)
  if (next === null) return []
  const start = next - WEEK_MS
  // At its opening the window is open, and the arithmetic answers its closing.
  const end = nextOf(schedule, start)
  if (end === null) return []
  const openDay = DAY_NAMES[openWeekday % 7]
  const closeDay = DAY_NAMES[closeWeekday % 7]
  return [
    {
      uid: `${timer.id}@${UID_DOMAIN}`,
      summary: timer.label,
      description: `Open every week from ${openDay} ${clock(openHour, openMinute)} to ${closeDay} ${clock(closeHour, closeMinute)} UTC.`,
      start,
      end,
      rrule: `FREQ=WEEKLY;BYDAY=${BYDAY[openWeekday % 7]}`,
    },
  ]
}

export function timerEvents(timer: TimerDefinition, now: number): CalendarEvent[] {
  const schedule = timer.schedule
  return schedule.type === 'weekly-range' ? rangeEvent(timer, schedule, now) : ruleEvents(timer, rulesOf(schedule), now)
}

function countdownEvent(row: CountdownRow): CalendarEvent {
  return {
    uid: `countdown-${row.id}@${UID_DOMAIN}`,
    summary: row.label,
    description: row.description,
    start: row.end,
  }
}

function eventLines(event: CalendarEvent, stamp: string): string[] {
  return [
    'BEGIN:VEVENT',
    `UID:${event.uid}`,
    `DTSTAMP:${stamp}`,
    `DTSTART:${icsDateTime(event.start)}`,
    ...(event.end === undefined ? [] : [`DTEND:${icsDateTime(event.end)}`]),
    ...(event.rrule === undefined ? [] : [`RRULE:${event.rrule}`]),
    `SUMMARY:${escapeText(event.summary)}`,
    `DESCRIPTION:${escapeText(event.description)}`,
    'TRANSP:TRANSPARENT',
    'END:VEVENT',
  ]
}

/**
 * The calendar of the given timers and countdowns at the given moment;
 * countdowns that have ended are left out.
 */
export function timersCalendar(
  timers: readonly TimerDefinition[],
  countdowns: readonly CountdownRow[],
  now: number,
): string {
  const stamp = icsDateTime(now)
  const events = [
    ...timers.flatMap((timer) => timerEvents(timer, now)),
    ...countdowns.filter((row) => row.end > now).map(countdownEvent),
  ]
  const lines = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    `PRODID:${PRODUCT_ID}`,
    'CALSCALE:GREGORIAN',
    'METHOD:PUBLISH',
    'X-WR-CALNAME:Vexra Toolkit',
    ...events.flatMap((event) => eventLines(event, stamp)),
    'END:VCALENDAR',
  ]
  return lines.map(foldLine).join('\r\n') + '\r\n'
}
