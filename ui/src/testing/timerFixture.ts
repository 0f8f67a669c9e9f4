// The timer cases the native tests check too (tests/fixtures/timers.json):
// the Timers page's catalogue as it is sent, schedules with the boundary both
// sides must find, and the catalogue's states at one instant.
import type { TimerDefinition, TimerSchedule, TimerState } from '@/shell/commands'
import fixture from '../../../tests/fixtures/timers.json'

export interface TimerFixture {
  catalogue: TimerDefinition[]
  boundaries: { name: string; schedule: TimerSchedule; now: string; nextBoundary: string; isOpen: boolean }[]
  catalogueStates: { now: string; states: TimerState[] }
}

export const timerFixture = fixture as unknown as TimerFixture
