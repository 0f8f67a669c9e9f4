import type { NotificationUpdatePayload, ReminderSettings, TimerDefinition } from '@/shell/commands'

/** The lead times the "Remind me" choice offers, in minutes; 0 is at the start itself. */
export const REMINDER_CHOICES: readonly { minutes: number; label: string }[] = [
  { minutes: 0, label: 'At the start' },
  { minutes: 5, label: '5 minutes before' },
  { minutes: 10, label: '10 minutes before' },
  { minutes: 15, label: '15 minutes before' },
  { minutes: 30, label: '30 minutes before' },
]

export const DEFAULT_REMINDERS: ReminderSettings = { minutes_before: 0, muted_timers: [] }

/**
 * The payload of update_notification_settings: the "Notify me" switch, every
 * timer whose bell is on, and how long ahead they are announced.
 */
export function notificationPayload(
  enabled: boolean,
  timers: readonly TimerDefinition[],
  reminders: ReminderSettings = DEFAULT_REMINDERS,
): NotificationUpdatePayload {
  return {
    global_enabled: enabled,
    timers: [...timers],
    enabled_ids: enabled ? timers.filter((t) => !reminders.muted_timers.includes(t.id)).map((t) => t.id) : [],
    minutes_before: reminders.minutes_before,
  }
}
