import { computed, onActivated, onDeactivated, onMounted, onUnmounted, reactive, ref } from 'vue'
import {
  checklistLists,
  emptyPrefs,
  prefsDocument,
  prefsFromStored,
  resetCompletions,
  toggleDone,
  togglePinned,
  type ChecklistPrefs,
  type ChecklistTask,
  type ResetKind,
} from '@/lib/checklist'
import { nextReset, resetsBetween } from '@/lib/gameResets'
import { messageOf } from '@/shell/host'
import { invoke } from '@/shell/invoke'
import { showToast } from '@/shell/toasts'
import { checklistTasks } from './catalogue'

export const NOT_SAVED_TEXT = 'Changes are kept on this page only: the saved checklist could not be read.'

export const AUTO_RESET_TEXT: Record<ResetKind, string> = {
  daily: 'Daily checklist reset for the new day',
  weekly: 'Weekly checklist reset for the new week',
}

// While the page lives it looks at the clock at every reset, and at least
// once a minute, so a machine that slept across a reset catches up soon after
// it wakes.
const AUTO_RESET_CHECK_MS = 60_000

export function useChecklist(tasks: readonly ChecklistTask[] = checklistTasks, now: () => number = Date.now) {
  const loading = ref(true)
  const prefs = reactive<ChecklistPrefs>(emptyPrefs())
  const lists = computed(() => checklistLists(tasks, prefs))

  // Every change saves the whole document. Two saves in flight at once could
  // be written in either order and leave the older marks on disk, so only one
  // runs at a time; changes made meanwhile go out together, as the latest
  // document, when it ends.
  let saving = false
  let changedWhileSaving = false
  // When the stored checklist could not be read, saving the page's marks
  // would write them over the player's stored ones; they stay on the page
  // only, and the page says so once.
  let loadFailed = false
  let toldNotSaved = false

  async function save() {
    if (loadFailed) {
      if (!toldNotSaved) showToast(NOT_SAVED_TEXT, 'error')
      toldNotSaved = true
      return
    }
    if (saving) {
      changedWhileSaving = true
      return
    }
    saving = true
    try {
      do {
        changedWhileSaving = false
        try {
          await invoke('save_checklist_prefs', { prefs: prefsDocument(prefs) })
        } catch (e) {
          console.error('Failed to save checklist', e)
          showToast(`Failed to save checklist: ${messageOf(e)}`, 'error')
        }
      } while (changedWhileSaving)
    } finally {
      saving = false
    }
  }

  function toggleTask(id: string) {
    toggleDone(prefs, id)
    void save()
  }

  function togglePin(id: string) {
    togglePinned(prefs, id)
    void save()
  }

  function reset(kind: ResetKind) {
    if (!resetCompletions(tasks, prefs, kind)) return
    void save()
    showToast(`Reset ${kind} checklist!`, 'success')
  }

  // The automatic reset clears the marks of every reset that passed since the
  // last look, with the buttons' rules, once per kind however many passed.
  // The page tells the player only while it is the one shown.
  let shown = true
  let alive = true
  let checkTimer: ReturnType<typeof setTimeout> | undefined

  function applyAutoReset() {
    if (!prefs.autoReset) return
    const at = now()
    const since = prefs.lastAutoReset ?? at
    const due = resetsBetween(since, at)
    if (due.length === 0 && prefs.lastAutoReset !== null) return
    for (const kind of due) resetCompletions(tasks, prefs, kind)
    prefs.lastAutoReset = at
    void save()
    if (shown) for (const kind of due) showToast(AUTO_RESET_TEXT[kind], 'success')
  }

  function watchResets() {
    clearTimeout(checkTimer)
    if (!alive || !prefs.autoReset) return
    const wait = Math.max(0, Math.min(nextReset(now()) - now(), AUTO_RESET_CHECK_MS))
    checkTimer = setTimeout(() => {
      applyAutoReset()
      watchResets()
    }, wait)
  }

  function setAutoReset(on: boolean) {
    prefs.autoReset = on
    // Switching on starts from now: marks ticked before are kept until the
    // next reset.
    prefs.lastAutoReset = on ? now() : null
    void save()
    watchResets()
  }

  onMounted(async () => {
    try {
      Object.assign(prefs, prefsFromStored(await invoke('get_checklist_prefs')))
    } catch (e) {
      console.error('Failed to load checklist', e)
      showToast(`Error loading checklist: ${messageOf(e)}`, 'error')
      loadFailed = true
    } finally {
      loading.value = false
    }
    if (!loadFailed) {
      applyAutoReset()
      watchResets()
    }
  })
  onActivated(() => {
    shown = true
  })
  onDeactivated(() => {
    shown = false
  })
  onUnmounted(() => {
    alive = false
    clearTimeout(checkTimer)
  })

  return { loading, prefs, lists, toggleTask, togglePin, reset, setAutoReset }
}
