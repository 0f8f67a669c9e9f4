import type { NotificationUpdatePayload, TimerDefinition } from '@/shell/commands'

/** The payload of update_notification_settings for the "Notify me" switch. */
export function notificationPayload(enabled: boolean, timers: readonly TimerDefinition[]): NotificationUpdatePayload {
  return {
    global_enabled: enabled,
    timers: [...timers],
    enabled_ids: enabled ? timers.map((t) => t.id) : [],
  }
}
