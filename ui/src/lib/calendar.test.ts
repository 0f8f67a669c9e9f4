/// <reference types="node" />
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import type { TimerDefinition } from '@/shell/commands'
import { eventCountdowns, recurringTimers } from '@/pages/timers/catalogue'
import { nextBoundary } from './boundaries'
import { escapeText, foldLine, timersCalendar } from './calendar'
import { computeCountdowns } from './countdowns'

interface Parsed {
  name: string
  events: {
    uid: string
    summary: string
    description: string
    stamp: number
    occurrences: [number, number][]
  }[]
}

const folder = mkdtempSync(join(tmpdir(), 'zyphor-calendar-'))
afterAll(() => rmSync(folder, { recursive: true, force: true }))

// The file as a calendar program reads it: the icalendar package parses it
// and dateutil expands each recurrence, neither of them ours (Debian's
// python3-icalendar, so the system's own Python).
function parse(text: string, now: number, count: number): Parsed {
  const file = join(folder, `calendar-${now}.ics`)
  writeFileSync(file, text)
  const script = join(__dirname, '..', 'testing', 'ics_occurrences.py')
  const out = execFileSync('/usr/bin/python3', [script, file, String(now / 1000), String(count)], { encoding: 'utf8' })
  return JSON.parse(out) as Parsed
}

/** The boundaries the Timers page counts down to, one after another. */
function pageBoundaries(timer: TimerDefinition, now: number, count: number): number[] {
  const found: number[] = []
  let at = now
  while (found.length < count) {
    const boundary = nextBoundary(timer.schedule, at)
    if ('error' in boundary) throw new Error(boundary.error)
    found.push(boundary.nextBoundary)
    at = boundary.nextBoundary
  }
  return found
}

/** The same from the calendar: every start and end after now, earliest first. */
function calendarBoundaries(parsed: Parsed, timer: TimerDefinition, now: number, count: number): number[] {
  const instants = parsed.events
    .filter((e) => e.uid.startsWith(`${timer.id}@`) || e.uid.startsWith(`${timer.id}-`))
    .flatMap((e) => e.occurrences.flatMap(([start, end]) => (start === end ? [start] : [start, end])))
    .map((seconds) => seconds * 1000)
    .filter((instant) => instant > now)
  return [...new Set(instants)].sort((a, b) => a - b).slice(0, count)
}

const at = (text: string) => Date.parse(text)

describe('the timers calendar', () => {
  // A Wednesday morning with the arena's window open and the bidding open;
  // a Sunday evening between the mirage boat's two sailings; the moment of
  // a daily reset itself; and the end of a year.
  const moments = [
    '2025-12-17T10:00:00.000Z',
    '2025-12-21T19:30:15.250Z',
    '2025-12-20T21:00:00.000Z',
    '2026-12-31T23:59:59.999Z',
  ]

  it.each(moments)('gives each timer the next three boundaries the Timers page shows, at %s', (moment) => {
    const now = at(moment)
    const parsed = parse(timersCalendar(recurringTimers, [], now), now, 6)
    for (const timer of recurringTimers) {
      expect(calendarBoundaries(parsed, timer, now, 3), timer.id).toEqual(pageBoundaries(timer, now, 3))
    }
  })

  it('names and describes each timer, and carries the countdowns still to come', () => {
    const now = at('2025-12-20T12:00:00.000Z')
    const countdowns = computeCountdowns(eventCountdowns, now)
    const parsed = parse(timersCalendar(recurringTimers, countdowns, now), now, 1)
    expect(parsed.name).toBe('Vexra Toolkit')
    expect(parsed.events.every((e) => e.stamp === now / 1000)).toBe(true)
    expect(new Set(parsed.events.map((e) => e.uid)).size).toBe(parsed.events.length)

    const byUid = new Map(parsed.events.map((e) => [e.uid, e]))
    const festival = byUid.get('fireworks-festival-1@vexra-toolkit.talwick')
    expect(festival?.summary).toBe('Fireworks – Festival (Red Envelopes)')
    expect(festival?.description).toBe('Every Saturday at 12:30 UTC.')
    expect(byUid.get('arena-1v1@vexra-toolkit.talwick')?.description).toBe('Every day at 22:00 UTC, open for 22 hours.')
    expect(byUid.get('fireworks-seats@vexra-toolkit.talwick')?.description).toBe(
      'Open every week from Monday 01:00 to Friday 13:00 UTC.',
    )

    // The long descriptions with commas and quotes come back whole, and a
    // countdown that ended the day before is left out.
    const upcoming = eventCountdowns.filter((e) => computeCountdowns([e], now).length > 0)
    expect(upcoming.length).toBeGreaterThan(0)
    expect(upcoming.length).toBeLessThan(eventCountdowns.length)
    for (const event of eventCountdowns) {
      const parsedEvent = byUid.get(`countdown-${event.id}@vexra-toolkit.talwick`)
      if (!upcoming.includes(event)) {
        expect(parsedEvent, event.id).toBeUndefined()
        continue
      }
      expect(parsedEvent?.summary).toBe(event.label)
      expect(parsedEvent?.description).toBe(event.description)
      const end = computeCountdowns([event], now)[0]?.end ?? 0
      expect(parsedEvent?.occurrences).toEqual([[end / 1000, end / 1000]])
    }
  })

  it('writes lines of at most 75 octets ending in CRLF', () => {
    const now = at('2025-12-20T12:00:00.000Z')
    const text = timersCalendar(recurringTimers, computeCountdowns(eventCountdowns, now), now)
    expect(text.endsWith('\r\n')).toBe(true)
    expect(text.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/)
    const lines = text.slice(0, -2).split('\r\n')
    for (const line of lines) expect(new TextEncoder().encode(line).length).toBeLessThanOrEqual(75)
    expect(lines.some((line) => line.startsWith(' '))).toBe(true)
  })

  it('leaves out a timer that has no possible time, and keeps the others', () => {
    const now = at('2025-12-20T12:00:00.000Z')
    const timers: TimerDefinition[] = [
      { id: 'late', label: 'Late', shortLabel: '', icon: '', schedule: { type: 'daily', hour: 24, minute: 0 } },
      {
        id: 'none',
        label: 'None',
        shortLabel: '',
        icon: '',
        schedule: { type: 'weekly-multi', weekdays: [], hour: 1, minute: 0 },
      },
      {
        id: 'sunday',
        label: 'Sunday',
        shortLabel: '',
        icon: '',
        schedule: { type: 'weekly', weekday: 0, hour: 7, minute: 5 },
      },
    ]
    const parsed = parse(timersCalendar(timers, [], now), now, 1)
    expect(parsed.events.map((e) => [e.uid, e.occurrences])).toEqual([
      ['sunday@vexra-toolkit.talwick', [[at('2025-12-21T07:05:00Z') / 1000, at('2025-12-21T07:05:00Z') / 1000]]],
    ])
  })
})

describe('calendar text', () => {
  it.each([
    ['a, b; c\\d', 'a\\, b\\; c\\\\d'],
    ['one\ntwo\r\nthree', 'one\\ntwo\\nthree'],
    ['plain', 'plain'],
  ])('escapes %j', (text, escaped) => {
    expect(escapeText(text)).toBe(escaped)
  })

  it('folds at 75 octets without splitting a character', () => {
    const line = `SUMMARY:${'–'.repeat(40)}`
    const folded = foldLine(line)
    const parts = folded.split('\r\n')
    expect(parts.length).toBeGreaterThan(1)
    for (const part of parts) expect(new TextEncoder().encode(part).length).toBeLessThanOrEqual(75)
    expect(parts.slice(1).every((part) => part.startsWith(' '))).toBe(true)
    expect(parts.map((part, i) => (i === 0 ? part : part.slice(1))).join('')).toBe(line)
    expect(foldLine('A'.repeat(75))).toBe('A'.repeat(75))
  })
})
