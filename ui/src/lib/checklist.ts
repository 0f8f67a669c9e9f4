// The checklist's rules: which list a task appears in, what a tick or a reset
// changes, and how the stored marks are read back. The page owns the task
// catalogue; the native store keeps only the marks document and never looks
// inside it.
import type { JsonObject } from '@/shell/commands'
import { formatUtc } from './boundaries'
import type { ResetKind } from './gameResets'

export type { ResetKind } from './gameResets'

export type TaskFrequency = 'daily' | 'weekly' | 'seasonal-daily' | 'seasonal-period' | 'seasonal-weekly'

export interface ChecklistTask {
  id: string
  frequency: TaskFrequency
  importance: 'core' | 'optional'
  category: string
  label: string
  description: string
  tags: string[]
  expired: boolean
  route?: string
  section?: string
  seasonId?: string
}

/** Marks by task id, as they came from the stored document. */
export type Marks = Record<string, unknown>

/** The marks document, saved whole after every change. */
export interface ChecklistPrefs {
  pinned: Marks
  hidden: Marks
  completionCounts: Marks
  /** Not used by the page; kept so that it goes back to the file as it came. */
  defaultPinsApplied: unknown
  /** Whether the marks are cleared at the game's resets without a button. */
  autoReset: boolean
  /** When the marks were last checked against the resets, in ms since 1970. */
  lastAutoReset: number | null
  /** Members this version does not know, written back as they came. */
  others: Marks
}

export interface ChecklistLists {
  pinned: ChecklistTask[]
  daily: ChecklistTask[]
  weekly: ChecklistTask[]
}

export function emptyPrefs(): ChecklistPrefs {
  return {
    pinned: {},
    hidden: {},
    completionCounts: {},
    defaultPinsApplied: false,
    autoReset: false,
    lastAutoReset: null,
    others: {},
  }
}

const KNOWN_MEMBERS = ['pinned', 'hidden', 'completionCounts', 'defaultPinsApplied', 'autoReset', 'lastAutoReset']

function isObject(value: unknown): value is Marks {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
}

/**
 * Reads the stored document. A missing or empty member starts empty; so does
 * one that is not an object, since marks set on an array or a number would be
 * dropped when the document is written back. Members of the three objects are
 * kept whatever their ids, so marks of tasks this version does not list
 * survive every save, and so are top-level members this version does not
 * know. An older document without the automatic reset has it off; an instant
 * that cannot be read counts as never.
 */
export function prefsFromStored(stored: unknown): ChecklistPrefs {
  const doc = isObject(stored) ? stored : {}
  const member = (key: string): Marks => {
    const value = doc[key]
    return isObject(value) ? { ...value } : {}
  }
  return {
    pinned: member('pinned'),
    hidden: member('hidden'),
    completionCounts: member('completionCounts'),
    defaultPinsApplied: doc.defaultPinsApplied || false,
    autoReset: doc.autoReset === true,
    lastAutoReset: instantOf(doc.lastAutoReset),
    others: Object.fromEntries(Object.entries(doc).filter(([key]) => !KNOWN_MEMBERS.includes(key))),
  }
}

function instantOf(value: unknown): number | null {
  if (typeof value !== 'string') return null
  const ms = Date.parse(value)
  return Number.isFinite(ms) ? ms : null
}

// The value is read before the own-key test: reading it is what lets a
// reactive view of the marks notice later changes (Object.hasOwn alone is not
// watched). Inherited members such as "constructor" are not marks.
function markOf(marks: Marks, id: string): unknown {
  const value = marks[id]
  return Object.hasOwn(marks, id) ? value : undefined
}

const marked = (marks: Marks, id: string) => Boolean(markOf(marks, id))

export const isPinned = (prefs: ChecklistPrefs, id: string) => marked(prefs.pinned, id)
export const isHidden = (prefs: ChecklistPrefs, id: string) => marked(prefs.hidden, id)

export function isDone(prefs: ChecklistPrefs, id: string): boolean {
  const count = markOf(prefs.completionCounts, id)
  return typeof count === 'number' && count > 0
}

/** The three lists, each in catalogue order. A pinned task is only in the tracker. */
export function checklistLists(tasks: readonly ChecklistTask[], prefs: ChecklistPrefs): ChecklistLists {
  const listed = (t: ChecklistTask) => !isPinned(prefs, t.id) && !isHidden(prefs, t.id)
  return {
    pinned: tasks.filter((t) => isPinned(prefs, t.id)),
    daily: tasks.filter((t) => t.frequency.includes('daily') && listed(t)),
    weekly: tasks.filter((t) => (t.frequency.includes('weekly') || t.frequency.includes('period')) && listed(t)),
  }
}

export function toggleDone(prefs: ChecklistPrefs, id: string): void {
  prefs.completionCounts[id] = isDone(prefs, id) ? 0 : 1
}

export function togglePinned(prefs: ChecklistPrefs, id: string): void {
  if (isPinned(prefs, id)) delete prefs.pinned[id]
  else prefs.pinned[id] = true
}

/**
 * Clears the ticks of one kind. Season objectives ("seasonal-period") belong
 * to neither kind: they stay ticked until the user unticks them. Returns
 * whether anything changed.
 */
export function resetCompletions(tasks: readonly ChecklistTask[], prefs: ChecklistPrefs, kind: ResetKind): boolean {
  let changed = false
  for (const task of tasks) {
    if (task.frequency.includes(kind) && isDone(prefs, task.id)) {
      prefs.completionCounts[task.id] = 0
      changed = true
    }
  }
  return changed
}

/** A plain copy of the document, as it goes to the store. */
export function prefsDocument(prefs: ChecklistPrefs): JsonObject {
  return JSON.parse(
    JSON.stringify({
      ...prefs.others,
      pinned: prefs.pinned,
      hidden: prefs.hidden,
      completionCounts: prefs.completionCounts,
      defaultPinsApplied: prefs.defaultPinsApplied,
      autoReset: prefs.autoReset,
      ...(prefs.lastAutoReset === null ? {} : { lastAutoReset: formatUtc(prefs.lastAutoReset) }),
    }),
  ) as JsonObject
}
