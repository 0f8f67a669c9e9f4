// The host used when the page runs without the desktop program: the Vite dev
// server in an ordinary browser, and the test runner. It speaks the same
// envelope protocol and answers from memory, with the native side's messages
// where a command can fail, so pages behave as they will in the window.
import { formatUtc, nextBoundary } from '@/lib/boundaries'
import type { Host } from './host'
import type {
  AppSettings,
  FaceMetadata,
  JsonObject,
  JsonValue,
  NotificationUpdatePayload,
  ReminderSettings,
  TimerDefinition,
  TimerState,
} from './commands'
import { isCommandName } from './commands'

type Reply = { ok: true; value: JsonValue } | { ok: false; error: string }

class CommandError extends Error {}

const DEFAULT_SETTINGS: AppSettings = {
  cache: { clear_cache: false, cache_size_limit_mb: 500, offline_save_face_codes: false },
  general: { dense_mode: false },
}

const U32_MAX = 4_294_967_295

function describe(value: unknown): string {
  if (value === null) return 'null'
  if (Array.isArray(value)) return 'a sequence'
  switch (typeof value) {
    case 'string':
      return `string ${JSON.stringify(value)}`
    case 'boolean':
      return `boolean \`${value}\``
    case 'number':
      return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``
    case 'object':
      return 'a map'
    default:
      return typeof value
  }
}

function invalidArgs(command: string, key: string, reason: string): CommandError {
  return new CommandError(`invalid args \`${key}\` for command \`${command}\`: ${reason}`)
}

function arg(command: string, args: Record<string, unknown>, key: string): unknown {
  if (!(key in args) || args[key] === undefined) {
    throw invalidArgs(command, key, `command ${command} missing required key ${key}`)
  }
  return args[key]
}

function stringArg(command: string, args: Record<string, unknown>, key: string): string {
  const value = arg(command, args, key)
  if (typeof value !== 'string') {
    throw invalidArgs(command, key, `invalid type: ${describe(value)}, expected a string`)
  }
  return value
}

function objectArg(command: string, args: Record<string, unknown>, key: string): Record<string, unknown> {
  const value = arg(command, args, key)
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw invalidArgs(command, key, `invalid type: ${describe(value)}, expected a map`)
  }
  return value as Record<string, unknown>
}

function decodeSettings(value: Record<string, unknown>): AppSettings | string {
  const cache = value.cache as Record<string, unknown> | undefined
  const general = value.general as Record<string, unknown> | undefined
  if (!cache || typeof cache !== 'object') return 'missing field `cache`'
  if (!general || typeof general !== 'object') return 'missing field `general`'
  for (const key of ['clear_cache', 'offline_save_face_codes'] as const) {
    if (!(key in cache)) return `missing field \`${key}\``
    if (typeof cache[key] !== 'boolean') return `invalid type: ${describe(cache[key])}, expected a boolean`
  }
  if (!('dense_mode' in general)) return 'missing field `dense_mode`'
  if (typeof general.dense_mode !== 'boolean')
    return `invalid type: ${describe(general.dense_mode)}, expected a boolean`
  const limit = cache.cache_size_limit_mb
  if (!('cache_size_limit_mb' in cache)) return 'missing field `cache_size_limit_mb`'
  if (typeof limit !== 'number' || !Number.isInteger(limit)) return `invalid type: ${describe(limit)}, expected u32`
  if (limit < 0 || limit > U32_MAX) return `invalid value: integer \`${limit}\`, expected u32`
  return {
    cache: {
      clear_cache: cache.clear_cache as boolean,
      cache_size_limit_mb: limit,
      offline_save_face_codes: cache.offline_save_face_codes as boolean,
    },
    general: { dense_mode: general.dense_mode as boolean },
  }
}

function decodeMetadata(command: string, args: Record<string, unknown>): FaceMetadata {
  const value = objectArg(command, args, 'metadata')
  for (const key of ['plan_id', 'author_name', 'face_code', 'image_url']) {
    if (!(key in value)) throw invalidArgs(command, 'metadata', `missing field \`${key}\``)
    if (typeof value[key] !== 'string') {
      throw invalidArgs(command, 'metadata', `invalid type: ${describe(value[key])}, expected a string`)
    }
  }
  return {
    plan_id: value.plan_id as string,
    author_name: value.author_name as string,
    face_code: value.face_code as string,
    image_url: value.image_url as string,
    timestamp: Math.floor(Date.now() / 1000),
  }
}

function timerList(command: string, value: unknown, key: string): TimerDefinition[] {
  if (!Array.isArray(value)) throw invalidArgs(command, key, `invalid type: ${describe(value)}, expected a sequence`)
  for (const timer of value) {
    if (
      timer === null ||
      typeof timer !== 'object' ||
      typeof timer.id !== 'string' ||
      typeof timer.schedule !== 'object'
    ) {
      throw invalidArgs(command, key, 'a timer needs "id", "label", "shortLabel", "icon" and "schedule"')
    }
  }
  return value as TimerDefinition[]
}

function boundaryOf(timer: TimerDefinition, now: number): { nextBoundary: number; isOpen: boolean } {
  const result = nextBoundary(timer.schedule, now)
  if ('error' in result) throw new CommandError(`General application error: ${result.error}`)
  return result
}

/** A face code that looks like the game's: a long base64 text derived from the ID. */
function sampleFaceCode(id: string): string {
  let seed = 2166136261
  for (const ch of id) seed = Math.imul(seed ^ ch.codePointAt(0)!, 16777619) >>> 0
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
  let code = ''
  for (let i = 0; i < 96; i++) {
    seed = Math.imul(seed ^ (seed >>> 15), 2246822519) >>> 0
    code += alphabet[seed % 64]
  }
  return `${code}==`
}

export interface MemoryHostState {
  settings: AppSettings
  reminders: ReminderSettings
  notifications: NotificationUpdatePayload | null
  clipboard: string | null
  favorites: FaceMetadata[]
  faceCache: Map<string, FaceMetadata>
  checklistPrefs: JsonValue
  maximized: boolean
}

export function createMemoryHost(): Host & { state: MemoryHostState } {
  const state: MemoryHostState = {
    settings: structuredClone(DEFAULT_SETTINGS),
    reminders: { minutes_before: 0, muted_timers: [] },
    notifications: null,
    clipboard: null,
    favorites: [],
    faceCache: new Map(),
    checklistPrefs: {},
    maximized: false,
  }

  async function command(name: string, args: Record<string, unknown>): Promise<JsonValue> {
    switch (name) {
      case 'has_server_decorations':
        return false
      case 'get_settings':
        return structuredClone(state.settings) as unknown as JsonObject
      case 'update_settings': {
        const decoded = decodeSettings(objectArg(name, args, 'settings'))
        if (typeof decoded === 'string') throw invalidArgs(name, 'settings', decoded)
        state.settings = decoded
        return null
      }
      case 'get_reminder_settings':
        return structuredClone(state.reminders) as unknown as JsonObject
      case 'update_reminder_settings': {
        const reminders = objectArg(name, args, 'reminders')
        if (![0, 5, 10, 15, 30].includes(reminders.minutes_before as number)) {
          throw new CommandError(
            `General application error: minutes_before must be 0, 5, 10, 15 or 30, not ${describe(reminders.minutes_before)}`,
          )
        }
        if (!Array.isArray(reminders.muted_timers) || !reminders.muted_timers.every((id) => typeof id === 'string')) {
          throw invalidArgs(name, 'reminders', `invalid type: ${describe(reminders.muted_timers)}, expected a sequence`)
        }
        state.reminders = {
          minutes_before: reminders.minutes_before as number,
          muted_timers: [...reminders.muted_timers],
        }
        return null
      }
      case 'calculate_timer_states': {
        const timers = timerList(name, arg(name, args, 'timers'), 'timers')
        const now = Date.now()
        return timers.map((timer): TimerState => {
          const { nextBoundary: at, isOpen } = boundaryOf(timer, now)
          return { id: timer.id, nextBoundary: formatUtc(at), isOpen }
        }) as unknown as JsonValue
      }
      case 'update_notification_settings': {
        const payload = objectArg(name, args, 'payload')
        if (typeof payload.global_enabled !== 'boolean') {
          throw invalidArgs(name, 'payload', `invalid type: ${describe(payload.global_enabled)}, expected a boolean`)
        }
        const timers = timerList(name, payload.timers, 'payload')
        if (!Array.isArray(payload.enabled_ids)) {
          throw invalidArgs(name, 'payload', `invalid type: ${describe(payload.enabled_ids)}, expected a sequence`)
        }
        const now = Date.now()
        for (const timer of timers) if (payload.enabled_ids.includes(timer.id)) boundaryOf(timer, now)
        state.notifications = payload as unknown as NotificationUpdatePayload
        return null
      }
      case 'get_notification_settings': {
        const current = state.notifications
        if (!current) return { global_enabled: false, enabled_ids: [] }
        const armed = current.timers.filter((t) => current.enabled_ids.includes(t.id)).map((t) => t.id)
        return { global_enabled: current.global_enabled, enabled_ids: armed }
      }
      case 'fetch_plan':
      case 'fetch_plan_and_copy': {
        const id = stringArg(name, args, 'planId')
        if (id.trim() === '') return { code: 404, msg: 'face plan not found' }
        const faceCode = sampleFaceCode(id)
        const plan = {
          name: 'Sample Author',
          msg: `A sample face served from memory for ${id.trim()}.`,
          picture_url: '',
          like_num: 12345,
          heat_val: 678901,
          hostnum: 101,
          view_data: JSON.stringify({ face_data: faceCode }),
        }
        if (name === 'fetch_plan') return plan
        state.clipboard = faceCode
        return null
      }
      case 'copy_to_clipboard': {
        const text = stringArg(name, args, 'text')
        state.clipboard = text
        if (typeof navigator !== 'undefined' && navigator.clipboard) {
          try {
            await navigator.clipboard.writeText(text)
          } catch (e) {
            throw new CommandError(`General application error: Clipboard write failed: ${String(e)}`)
          }
        }
        return null
      }
      case 'read_clipboard':
        // The page's own copies; a browser does not let a page read the system clipboard unasked.
        return state.clipboard === null ? null : { text: state.clipboard }
      case 'save_favorite': {
        const record = decodeMetadata(name, args)
        state.favorites.push(record)
        return `Saved favorite to memory (${state.favorites.length} saved)`
      }
      case 'get_all_favorites':
        return structuredClone(state.favorites) as unknown as JsonValue
      case 'remove_favorite': {
        // As the desktop store: one record per call, even when several share the code.
        const faceCode = stringArg(name, args, 'faceCode')
        const index = state.favorites.findIndex((f) => f.face_code === faceCode)
        if (index === -1) throw new CommandError('General application error: Face code not found in offline storage')
        state.favorites.splice(index, 1)
        return 'Removed successfully'
      }
      case 'save_face_to_cache': {
        const record = decodeMetadata(name, args)
        if (!state.settings.cache.offline_save_face_codes) return 'Offline cache is disabled in settings'
        state.faceCache.set(record.plan_id, record)
        return `Cached to memory (${record.plan_id})`
      }
      case 'get_face_from_cache': {
        const planId = stringArg(name, args, 'planId')
        const record = state.faceCache.get(planId)
        return record ? (structuredClone(record) as unknown as JsonValue) : null
      }
      case 'get_checklist_prefs':
        return structuredClone(state.checklistPrefs)
      case 'save_checklist_prefs':
        state.checklistPrefs = structuredClone(arg(name, args, 'prefs')) as JsonValue
        return null
      default:
        if (isCommandName(name)) {
          // Remote services and picture work need the desktop program.
          throw new CommandError(`General application error: ${name} needs the desktop program`)
        }
        throw new CommandError(`Command ${name} not found`)
    }
  }

  async function shell(name: string, args: Record<string, unknown>): Promise<JsonValue> {
    switch (name) {
      case 'minimize':
      case 'start_dragging':
        return null
      case 'toggle_maximize':
        state.maximized = !state.maximized
        return null
      case 'is_maximized':
        return state.maximized
      case 'close':
        window.close()
        return null
      case 'save_dialog': {
        const defaultPath = stringArg(name, args, 'defaultPath')
        return typeof window.prompt === 'function' ? window.prompt('Save as', defaultPath) : null
      }
      case 'open_dialog':
        // A browser page cannot name a file on disk.
        return null
      case 'open_url': {
        const url = stringArg(name, args, 'url')
        window.open(url, '_blank', 'noopener,noreferrer')
        return null
      }
      default:
        throw new CommandError(`Window operation ${name} not found`)
    }
  }

  return {
    state,
    async post(kind, name, args) {
      const record = (args ?? {}) as Record<string, unknown>
      let reply: Reply
      try {
        const value = kind === 'shell' ? await shell(name, record) : await command(name, record)
        reply = { ok: true, value }
      } catch (e) {
        reply = { ok: false, error: e instanceof Error ? e.message : String(e) }
      }
      return JSON.stringify(reply)
    },
  }
}
