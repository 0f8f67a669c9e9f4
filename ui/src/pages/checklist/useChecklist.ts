import { computed, onMounted, reactive, ref } from 'vue'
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
import { messageOf } from '@/shell/host'
import { invoke } from '@/shell/invoke'
import { showToast } from '@/shell/toasts'
import { checklistTasks } from './catalogue'

export const NOT_SAVED_TEXT = 'Changes are kept on this page only: the saved checklist could not be read.'

export function useChecklist(tasks: readonly ChecklistTask[] = checklistTasks) {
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
  })

  return { loading, prefs, lists, toggleTask, togglePin, reset }
}
