import { nextTick, onBeforeUnmount, onMounted, reactive, ref, watch } from 'vue'
import { CALENDAR_FILE_NAME, timersCalendar } from '@/lib/calendar'
import { computeCountdowns, tickCountdowns, type CountdownRow } from '@/lib/countdowns'
import { DEFAULT_REMINDERS, notificationPayload } from '@/lib/notifications'
import type { ReminderSettings } from '@/shell/commands'
import { recurringRows, tickRecurring, type RecurringRow } from '@/lib/recurring'
import { invoke } from '@/shell/invoke'
import { messageOf } from '@/shell/host'
import { showToast } from '@/shell/toasts'
import { showSaveDialog } from '@/shell/window'
import { eventCountdowns, recurringTimers } from './catalogue'

export const TICK_MS = 1000
export const REFRESH_MS = 300_000

export function useTimers() {
  const loading = ref(true)
  const notify = ref(false)
  // The bells and the lead time, kept in config.toml; they reach the
  // scheduler with the switch.
  const reminders = reactive<ReminderSettings>(structuredClone(DEFAULT_REMINDERS))
  const recurring = ref<RecurringRow[]>([])
  const countdowns = ref<CountdownRow[]>([])
  let tick: ReturnType<typeof setInterval> | undefined
  let refresh: ReturnType<typeof setInterval> | undefined

  async function loadRecurring() {
    try {
      const states = await invoke('calculate_timer_states', { timers: [...recurringTimers] })
      recurring.value = recurringRows(states, recurringTimers, Date.now())
    } catch (e) {
      console.error('Failed to fetch timer states', e)
      showToast(`Failed to fetch timer states: ${messageOf(e)}`, 'error')
    }
  }

  function refreshCountdowns() {
    countdowns.value = computeCountdowns(eventCountdowns, Date.now())
  }

  // Changes are sent one after another, each with the state it was made in:
  // two calls in flight at once could be applied by the host in either order
  // and leave notifications on while the switch shows off.
  let syncing: Promise<void> = Promise.resolve()
  function send(work: () => Promise<void>) {
    syncing = syncing.then(work)
  }

  function syncScheduler(enabled: boolean) {
    const payload = notificationPayload(enabled, recurringTimers, reminders)
    send(async () => {
      try {
        await invoke('update_notification_settings', { payload })
      } catch (e) {
        console.error('Failed to sync notifications', e)
        showToast(`Failed to sync notifications: ${messageOf(e)}`, 'error')
      }
    })
  }

  // Set while the switch is put where the native scheduler already is.
  let reading = false
  watch(notify, (enabled) => {
    if (!reading) syncScheduler(enabled)
  })

  function saveReminders() {
    const saved: ReminderSettings = {
      minutes_before: reminders.minutes_before,
      muted_timers: [...reminders.muted_timers],
    }
    send(async () => {
      try {
        await invoke('update_reminder_settings', { reminders: saved })
      } catch (e) {
        console.error('Failed to save the reminders', e)
        showToast(`Failed to save the reminders: ${messageOf(e)}`, 'error')
      }
    })
    if (notify.value) syncScheduler(true)
  }

  const isMuted = (id: string) => reminders.muted_timers.includes(id)

  function toggleBell(id: string) {
    reminders.muted_timers = isMuted(id)
      ? reminders.muted_timers.filter((muted) => muted !== id)
      : [...reminders.muted_timers, id]
    saveReminders()
  }

  function setMinutesBefore(minutes: number) {
    reminders.minutes_before = minutes
    saveReminders()
  }

  async function readReminders() {
    try {
      const stored = await invoke('get_reminder_settings')
      reminders.minutes_before = stored.minutes_before
      reminders.muted_timers = stored.muted_timers
      // The defaults stand in for reminders the file holds but that could not
      // be read; the player hears why before a change replaces them.
      if (stored.unreadable) showToast(stored.unreadable, 'error')
    } catch (e) {
      console.error('Failed to read the reminders', e)
    }
  }

  // The scheduler outlives the page (a reload of the document keeps it
  // running), so the switch starts where the scheduler is.
  async function readNotifications() {
    try {
      const current = await invoke('get_notification_settings')
      reading = true
      // On with nothing armed is off, unless every bell is off.
      notify.value =
        current.global_enabled && (current.enabled_ids.length > 0 || recurringTimers.every((t) => isMuted(t.id)))
      await nextTick()
    } catch (e) {
      console.error('Failed to read the notification settings', e)
    } finally {
      reading = false
    }
  }

  // Every timer and the countdowns still to come, into a calendar file the
  // player's calendar program imports.
  const exporting = ref(false)
  async function addToCalendar() {
    if (exporting.value) return
    exporting.value = true
    try {
      const calendar = timersCalendar(recurringTimers, countdowns.value, Date.now())
      const savePath = await showSaveDialog({
        defaultPath: CALENDAR_FILE_NAME,
        filters: [{ name: 'Calendar', extensions: ['ics'] }],
      })
      if (savePath === null) return
      await invoke('save_timer_calendar', { savePath, calendar })
      showToast('Saved the timers to your calendar file', 'success')
    } catch (e) {
      console.error('Failed to save the calendar', e)
      showToast(`Failed to save the calendar: ${messageOf(e)}`, 'error')
    } finally {
      exporting.value = false
    }
  }

  onMounted(async () => {
    await readReminders()
    await readNotifications()
    await loadRecurring()
    refreshCountdowns()
    loading.value = false
    // Both keep running while the page is hidden behind another one.
    tick = setInterval(() => {
      const now = Date.now()
      tickRecurring(recurring.value, now)
      tickCountdowns(countdowns.value, now)
    }, TICK_MS)
    refresh = setInterval(() => {
      void loadRecurring().then(refreshCountdowns)
    }, REFRESH_MS)
  })

  onBeforeUnmount(() => {
    clearInterval(tick)
    clearInterval(refresh)
  })

  return {
    loading,
    notify,
    reminders,
    isMuted,
    toggleBell,
    setMinutesBefore,
    recurring,
    countdowns,
    exporting,
    addToCalendar,
  }
}
