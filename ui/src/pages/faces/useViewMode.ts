import { ref } from 'vue'

export const VIEW_MODE_KEY = 'community_view_mode'
export const VIEW_MODES = ['large', 'medium', 'mini'] as const
/** A stored mode other than the three names is kept as it is (the grid then has no column rule). */
export type ViewMode = (typeof VIEW_MODES)[number] | (string & {})

function readViewMode(): ViewMode {
  try {
    return localStorage.getItem(VIEW_MODE_KEY) ?? 'medium'
  } catch {
    return 'medium'
  }
}

/** The grid's density, the one choice the pages keep in the web view's local storage. */
export function useViewMode() {
  const viewMode = ref<ViewMode>(readViewMode())

  function chooseViewMode(mode: ViewMode) {
    viewMode.value = mode
    try {
      localStorage.setItem(VIEW_MODE_KEY, mode)
    } catch (e) {
      console.error('Failed to store the view mode', e)
    }
  }

  return { viewMode, chooseViewMode }
}
