// The page's contract with the native host, printed from the native command
// tables by `page-contract` (src/app/page_contract.cpp): every call the page
// may send, its argument object and its result, the records they carry, and
// the bridge's own messages. Do not edit: change the native declaration and
// run `ninja -C build page-contract-update`; the native tests fail while
// this file differs from what the tables print.

export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue }
export type JsonObject = { [key: string]: JsonValue }
export type NoArgs = Record<string, never>

export interface TimerDefinition {
  id: string
  label: string
  shortLabel: string
  icon: string
  schedule: TimerSchedule
}

export type TimerSchedule =
  | ({ type: 'daily' } & Daily)
  | ({ type: 'weekly' } & Weekly)
  | ({ type: 'weekly-multi' } & WeeklyMulti)
  | ({ type: 'weekly-range' } & WeeklyRange)
  | ({ type: 'daily-multi' } & DailyMulti)
  | ({ type: 'weekly-times' } & WeeklyTimes)

export interface Daily {
  hour: number
  minute: number
}

export interface Weekly {
  weekday: number
  hour: number
  minute: number
}

export interface WeeklyMulti {
  weekdays: number[]
  hour: number
  minute: number
}

export interface WeeklyRange {
  openWeekday: number
  openHour: number
  openMinute: number
  closeWeekday: number
  closeHour: number
  closeMinute: number
}

export interface DailyMulti {
  times: TimeOfDay[]
  windowHours?: number | null
}

export interface TimeOfDay {
  hour: number
  minute: number
}

export interface WeeklyTimes {
  times: WeekdayTime[]
}

export interface WeekdayTime {
  weekday: number
  hour: number
  minute: number
}

export interface TimerState {
  id: string
  nextBoundary: string
  isOpen: boolean
}

export interface NotificationUpdatePayload {
  global_enabled: boolean
  timers: TimerDefinition[]
  enabled_ids: string[]
  minutes_before?: number
}

export interface NotificationSettings {
  global_enabled: boolean
  enabled_ids: string[]
}

export interface LoadedSettings {
  cache: CacheSettings
  general: GeneralSettings
  unreadable?: string
}

export interface CacheSettings {
  clear_cache: boolean
  cache_size_limit_mb: number
  offline_save_face_codes: boolean
}

export interface GeneralSettings {
  dense_mode: boolean
  graphics_acceleration?: string
  keep_running?: boolean
  start_at_login?: boolean
}

export interface AppSettings {
  cache: CacheSettings
  general: GeneralSettings
}

export interface LoadedReminders {
  minutes_before: number
  muted_timers: string[]
  unreadable?: string
}

export interface ReminderSettings {
  minutes_before: number
  muted_timers: string[]
}

export interface FaceMetadata {
  plan_id: string
  author_name: string
  face_code: string
  image_url: string
  remote_image_url?: string
  timestamp?: number
}

export interface FavoritesPage {
  total: number
  records: FaceMetadata[]
}

export interface ImportOutcome {
  imported: number
  already_saved: number
}

export interface ImageCacheUsage {
  files: number
  bytes: number
}

export interface ClipboardPicture {
  picture: string
}

export interface ClipboardText {
  text: string
}

export interface FileFilter {
  name: string
  extensions: string[]
}

export interface CommandTable {
  fetch_plan: { args: { planId: string }; result: JsonValue }
  fetch_plan_and_copy: { args: { planId: string }; result: null }
  community_faces: { args: { tag: number; bodyType: number; recType: number; pageNum: number; pageSize: number }; result: JsonValue }
  player_lookup: { args: { query: string }; result: JsonValue }
  generate_share_image: { args: { planId: string; name: string; pictureUrl: string }; result: string }
  save_share_image: { args: { planId: string; name: string; pictureUrl: string; savePath: string }; result: null }
  copy_share_image: { args: { planId: string; name: string; pictureUrl: string }; result: null }
  get_checklist_prefs: { args: NoArgs; result: JsonValue }
  save_checklist_prefs: { args: { prefs: JsonValue }; result: null }
  calculate_timer_states: { args: { timers: TimerDefinition[] }; result: TimerState[] }
  update_notification_settings: { args: { payload: NotificationUpdatePayload }; result: null }
  get_notification_settings: { args: NoArgs; result: NotificationSettings }
  follow_timers: { args: { timers: TimerDefinition[] }; result: null }
  save_timer_calendar: { args: { savePath: string; calendar: string }; result: null }
  get_settings: { args: NoArgs; result: LoadedSettings }
  update_settings: { args: { settings: AppSettings }; result: null }
  get_reminder_settings: { args: NoArgs; result: LoadedReminders }
  update_reminder_settings: { args: { reminders: ReminderSettings }; result: null }
  save_favorite: { args: { metadata: FaceMetadata }; result: string }
  remove_favorite: { args: { faceCode: string }; result: string }
  get_all_favorites: { args: NoArgs; result: FaceMetadata[] }
  list_favorites: { args: { start: number; count: number }; result: FavoritesPage }
  export_favorites: { args: { path: string }; result: number }
  import_favorites: { args: { path: string }; result: ImportOutcome }
  save_face_to_cache: { args: { metadata: FaceMetadata }; result: string }
  get_face_from_cache: { args: { planId: string }; result: FaceMetadata | null }
  download_and_cache_image: { args: { url: string }; result: string }
  get_image_cache_usage: { args: NoArgs; result: ImageCacheUsage }
  clear_image_cache: { args: NoArgs; result: ImageCacheUsage }
  trim_image_cache: { args: NoArgs; result: ImageCacheUsage }
  copy_to_clipboard: { args: { text: string }; result: null }
  read_clipboard: { args: NoArgs; result: ClipboardPicture | ClipboardText | null }
  has_server_decorations: { args: NoArgs; result: boolean }
  has_tray: { args: NoArgs; result: boolean }
  uses_demo_data: { args: NoArgs; result: boolean }
  log_page_failure: { args: { note: string }; result: null }
}

export type CommandName = keyof CommandTable
export type CommandArgs<K extends CommandName> = CommandTable[K]['args']
export type CommandResult<K extends CommandName> = CommandTable[K]['result']

export const COMMAND_NAMES: readonly CommandName[] = [
  'fetch_plan',
  'fetch_plan_and_copy',
  'community_faces',
  'player_lookup',
  'generate_share_image',
  'save_share_image',
  'copy_share_image',
  'get_checklist_prefs',
  'save_checklist_prefs',
  'calculate_timer_states',
  'update_notification_settings',
  'get_notification_settings',
  'follow_timers',
  'save_timer_calendar',
  'get_settings',
  'update_settings',
  'get_reminder_settings',
  'update_reminder_settings',
  'save_favorite',
  'remove_favorite',
  'get_all_favorites',
  'list_favorites',
  'export_favorites',
  'import_favorites',
  'save_face_to_cache',
  'get_face_from_cache',
  'download_and_cache_image',
  'get_image_cache_usage',
  'clear_image_cache',
  'trim_image_cache',
  'copy_to_clipboard',
  'read_clipboard',
  'has_server_decorations',
  'has_tray',
  'uses_demo_data',
  'log_page_failure',
]

export interface ShellTable {
  minimize: { args: NoArgs; result: null }
  toggle_maximize: { args: NoArgs; result: null }
  close: { args: NoArgs; result: null }
  is_maximized: { args: NoArgs; result: boolean }
  start_dragging: { args: NoArgs; result: null }
  open_url: { args: { url: string }; result: null }
  save_dialog: { args: { defaultPath: string; filters: FileFilter[] }; result: string | null }
  open_dialog: { args: { filters: FileFilter[] }; result: string | null }
}

export type ShellName = keyof ShellTable
export type ShellArgs<K extends ShellName> = ShellTable[K]['args']
export type ShellResult<K extends ShellName> = ShellTable[K]['result']

export const SHELL_NAMES: readonly ShellName[] = [
  'minimize',
  'toggle_maximize',
  'close',
  'is_maximized',
  'start_dragging',
  'open_url',
  'save_dialog',
  'open_dialog',
]

/** The messages the bridge itself answers with; every other failure is a command's own. */
export const BRIDGE_MESSAGES = {
  commandNotFound: (name: string) => `Command ${name} not found`,
  unknownWindowOperation: (name: string) => `Unknown window operation ${name}`,
  invalidArgs: (command: string, key: string, reason: string) => `invalid args \`${key}\` for command \`${command}\`: ${reason}`,
  missingKey: (command: string, key: string) => `command ${command} missing required key ${key}`,
  notAMessage: () => `The command bridge expects a JSON message`,
  foreignCaller: () => `The command bridge answers only the program's own page`,
  noCommand: () => `The command bridge message names no command`,
  tooDeep: () => `The command bridge message is nested deeper than 1024 levels`,
  unanswered: () => `Unexpected error: the call ended without an answer`,
  stopped: () => `Unexpected error: the command stopped unexpectedly`,
} as const
