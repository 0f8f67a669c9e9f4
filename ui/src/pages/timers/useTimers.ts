import { nextTick, onBeforeUnmount, onMounted, ref, watch } from 'vue'
import { computeCountdowns, tickCountdowns, type CountdownRow } from '@/lib/countdowns'
import { notificationPayload } from '@/lib/notifications'
import { recurringRows, tickRecurring, type RecurringRow } from '@/lib/recurring'
import { invoke } from '@/shell/invoke'
import { messageOf } from '@/shell/host'
import { showToast } from '@/shell/toasts'
import { eventCountdowns, recurringTimers } from './catalogue'

export const TICK_MS = 1000
export const REFRESH_MS = 300_000

export function useTimers() {
  const loading = ref(true)
  const notify = ref(false)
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

  // Switch changes are sent one after another, each with the position it was
  // given: two calls in flight at once could be applied by the host in either
  // order and leave notifications on while the switch shows off.
  let syncing: Promise<void> = Promise.resolve()
  // Set while the switch is put where the native scheduler already is.
  let reading = false
  watch(notify, (enabled) => {
    if (reading) return
    const payload = notificationPayload(enabled, recurringTimers)
    syncing = syncing.then(async () => {
      try {
        await invoke('update_notification_settings', { payload })
      } catch (e) {
        console.error('Failed to sync notifications', e)
        showToast(`Failed to sync notifications: ${messageOf(e)}`, 'error')
      }
    })
  })

  // The scheduler outlives the page (a reload of the document keeps it
  // running), so the switch starts where the scheduler is.
  async function readNotifications() {
    try {
      const current = await invoke('get_notification_settings')
      reading = true
      notify.value = current.global_enabled && current.enabled_ids.length > 0
      await nextTick()
    } catch (e) {
      console.error('Failed to read the notification settings', e)
    } finally {
      reading = false
    }
  }

  onMounted(async () => {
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
    refresh = setInterval(async () => {
      await loadRecurring()
      refreshCountdowns()
    }, REFRESH_MS)
  })

  onBeforeUnmount(() => {
    clearInterval(tick)
    clearInterval(refresh)
  })

  return { loading, notify, recurring, countdowns }
}
