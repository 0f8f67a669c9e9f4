import type { TimerDefinition, TimerState } from '@/shell/commands'
import { parseInstant } from './instants'
import { formatRemaining } from './remaining'

export interface RecurringRow {
  id: string
  label: string
  remaining: string
  isOpen: boolean
  boundary: number
}

/**
 * Turns the host's timer states into rows, in the host's order. A state whose
 * id is not in the catalogue is shown under its id. Throws when a boundary is
 * not a date-time, so the caller keeps its previous rows instead of showing
 * nonsense.
 */
export function recurringRows(
  states: readonly TimerState[],
  catalogue: readonly TimerDefinition[],
  now: number,
): RecurringRow[] {
  // Checked as it arrived from the host, whatever its declared type.
  const answer: unknown = states
  if (!Array.isArray(answer)) throw new Error('the answer is not a list of timer states')
  return states.map((state) => {
    const boundary = parseInstant(String(state.nextBoundary))
    if (boundary === null) throw new Error(`timer ${state.id} has an unreadable boundary "${state.nextBoundary}"`)
    return {
      id: state.id,
      label: catalogue.find((t) => t.id === state.id)?.label ?? state.id,
      remaining: formatRemaining(boundary - now),
      isOpen: state.isOpen === true,
      boundary,
    }
  })
}

/** The one-second tick; a passed boundary reads "0h 0m 0s" until the next refresh. */
export function tickRecurring(rows: RecurringRow[], now: number): void {
  for (const row of rows) row.remaining = formatRemaining(row.boundary - now)
}
