// The command table as the page sees it: every command the native host
// answers, with the argument object it expects and the JSON it answers with.
// Top-level argument keys are camelCase; nested records keep their own keys.
// The native tables are the source: a native test compares the names and
// argument keys of CommandTable and ShellTable with them.

export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue }
export type JsonObject = { [key: string]: JsonValue }

export interface CacheSettings {
  clear_cache: boolean
  cache_size_limit_mb: number
  offline_save_face_codes: boolean
}

export interface GeneralSettings {
  dense_mode: boolean
}

export interface AppSettings {
  cache: CacheSettings
  general: GeneralSettings
}

/**
 * What the Settings page sends: the size-limit field carries whatever the
 * number input held. Text that is not a number is sent as it is and the native
 * side refuses it, which is how the page learns that the value cannot be saved.
 */
export interface SettingsDraft {
  cache: Omit<CacheSettings, 'cache_size_limit_mb'> & { cache_size_limit_mb: number | string }
  general: GeneralSettings
}

export interface FaceMetadata {
  plan_id: string
  author_name: string
  face_code: string
  image_url: string
  timestamp?: number
}

/** The face-plan service's answer, passed on untouched by the native side. */
export interface FacePlan {
  view_data?: string | JsonObject
  face_data?: JsonValue
  name?: string
  msg?: string
  picture_url?: string
  like_num?: number
  heat_val?: number
  hostnum?: number | string
  [key: string]: JsonValue | undefined
}

export interface CommunityFace {
  planId: string
  name: string
  pictureUrl: string
  bodyType: number
  heatVal: number
  [key: string]: JsonValue
}

export interface CommunityFacesPage {
  data: CommunityFace[]
  [key: string]: JsonValue
}

export interface TimeOfDay {
  hour: number
  minute: number
}

export interface WeekdayTime {
  weekday: number
  hour: number
  minute: number
}

export type TimerSchedule =
  | { type: 'daily'; hour: number; minute: number }
  | { type: 'weekly'; weekday: number; hour: number; minute: number }
  | { type: 'weekly-multi'; weekdays: number[]; hour: number; minute: number }
  | {
      type: 'weekly-range'
      openWeekday: number
      openHour: number
      openMinute: number
      closeWeekday: number
      closeHour: number
      closeMinute: number
    }
  | { type: 'daily-multi'; times: TimeOfDay[]; windowHours?: number | null }
  | { type: 'weekly-times'; times: WeekdayTime[] }

export interface TimerDefinition {
  id: string
  label: string
  shortLabel: string
  icon: string
  schedule: TimerSchedule
}

export interface TimerState {
  id: string
  /** RFC 3339 in UTC, always written with the offset +00:00. */
  nextBoundary: string
  isOpen: boolean
}

export interface NotificationUpdatePayload {
  global_enabled: boolean
  timers: TimerDefinition[]
  enabled_ids: string[]
  /** Announce each start this many minutes ahead; absent or 0 at the start itself. */
  minutes_before?: number
}

/** The notification switch and the armed timers, as the native scheduler holds them. */
export interface NotificationSettings {
  global_enabled: boolean
  enabled_ids: string[]
}

/** The Timers page's reminders: how long before a start, and the timers whose bell is off. */
export interface ReminderSettings {
  minutes_before: number
  muted_timers: string[]
}

export interface ShareCardArgs {
  planId: string
  name: string
  pictureUrl: string
}

type NoArgs = Record<string, never>

/** The clipboard's picture as a PNG data URL, else its text, else nothing. */
export type ClipboardContent = { picture: string } | { text: string } | null

export interface CommandTable {
  fetch_plan: { args: { planId: string }; result: FacePlan }
  fetch_plan_and_copy: { args: { planId: string }; result: null }
  community_faces: {
    args: { tag: number; bodyType: number; recType: number; pageNum: number; pageSize: number }
    result: CommunityFacesPage
  }
  player_lookup: { args: { query: string }; result: JsonObject }
  generate_share_image: { args: ShareCardArgs; result: string }
  save_share_image: { args: ShareCardArgs & { savePath: string }; result: null }
  copy_share_image: { args: ShareCardArgs; result: null }
  get_checklist_prefs: { args: NoArgs; result: JsonValue }
  save_checklist_prefs: { args: { prefs: JsonValue }; result: null }
  calculate_timer_states: { args: { timers: TimerDefinition[] }; result: TimerState[] }
  update_notification_settings: { args: { payload: NotificationUpdatePayload }; result: null }
  get_notification_settings: { args: NoArgs; result: NotificationSettings }
  get_settings: { args: NoArgs; result: AppSettings | null }
  update_settings: { args: { settings: SettingsDraft }; result: null }
  get_reminder_settings: { args: NoArgs; result: ReminderSettings }
  update_reminder_settings: { args: { reminders: ReminderSettings }; result: null }
  save_favorite: { args: { metadata: FaceMetadata }; result: string }
  remove_favorite: { args: { faceCode: string }; result: string }
  get_all_favorites: { args: NoArgs; result: FaceMetadata[] }
  export_favorites: { args: { path: string }; result: number }
  import_favorites: { args: { path: string }; result: { imported: number; already_saved: number } }
  save_face_to_cache: { args: { metadata: FaceMetadata }; result: string }
  get_face_from_cache: { args: { planId: string }; result: FaceMetadata | null }
  download_and_cache_image: { args: { url: string }; result: string }
  copy_to_clipboard: { args: { text: string }; result: null }
  read_clipboard: { args: NoArgs; result: ClipboardContent }
  has_server_decorations: { args: NoArgs; result: boolean }
}

export type CommandName = keyof CommandTable
export type CommandArgs<K extends CommandName> = CommandTable[K]['args']
export type CommandResult<K extends CommandName> = CommandTable[K]['result']

// A record rather than a list so that the compiler insists on every name.
const COMMANDS: Record<CommandName, true> = {
  fetch_plan: true,
  fetch_plan_and_copy: true,
  community_faces: true,
  player_lookup: true,
  generate_share_image: true,
  save_share_image: true,
  copy_share_image: true,
  get_checklist_prefs: true,
  save_checklist_prefs: true,
  calculate_timer_states: true,
  update_notification_settings: true,
  get_notification_settings: true,
  get_settings: true,
  update_settings: true,
  get_reminder_settings: true,
  update_reminder_settings: true,
  save_favorite: true,
  remove_favorite: true,
  get_all_favorites: true,
  export_favorites: true,
  import_favorites: true,
  save_face_to_cache: true,
  get_face_from_cache: true,
  download_and_cache_image: true,
  copy_to_clipboard: true,
  read_clipboard: true,
  has_server_decorations: true,
}

export const COMMAND_NAMES = Object.keys(COMMANDS) as CommandName[]

export function isCommandName(name: string): name is CommandName {
  return Object.hasOwn(COMMANDS, name)
}

/** The window's own operations: a table of their own on the native side, decoded like the commands. */
export interface ShellTable {
  minimize: { args: NoArgs; result: null }
  toggle_maximize: { args: NoArgs; result: null }
  close: { args: NoArgs; result: null }
  is_maximized: { args: NoArgs; result: boolean }
  start_dragging: { args: NoArgs; result: null }
  save_dialog: {
    args: { defaultPath: string; filters: { name: string; extensions: string[] }[] }
    result: string | null
  }
  open_dialog: {
    args: { filters: { name: string; extensions: string[] }[] }
    result: string | null
  }
  open_url: { args: { url: string }; result: null }
}

export type ShellName = keyof ShellTable
