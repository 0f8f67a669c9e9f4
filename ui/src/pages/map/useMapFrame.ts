import { computed, onBeforeUnmount, ref, watch } from 'vue'
import { openUrl } from '@/shell/window'
import { mapUrl } from './mapSources'

/**
 * How long a map site may take before the page says it cannot be reached.
 * The frame reports no error when a site is unreachable (a cross-origin
 * frame tells the page nothing but its load event), so the page decides from
 * this time-out: a site that has not finished loading by then is taken as out
 * of reach.
 */
export const MAP_LOAD_TIMEOUT_MS = 20_000

export type MapFrameState = 'loading' | 'shown' | 'unreachable'

export function useMapFrame() {
  const selected = ref('mapgenie')
  const src = computed(() => mapUrl(selected.value))
  const state = ref<MapFrameState>('loading')
  // A new value makes a new frame: switching sources, or trying again.
  const attempt = ref(0)
  const openFailed = ref(false)
  let timer: ReturnType<typeof setTimeout> | undefined

  function startLoading() {
    clearTimeout(timer)
    state.value = 'loading'
    timer = setTimeout(() => {
      if (state.value === 'loading') state.value = 'unreachable'
    }, MAP_LOAD_TIMEOUT_MS)
  }

  function onFrameLoaded() {
    clearTimeout(timer)
    state.value = 'shown'
  }

  function retry() {
    attempt.value++
    startLoading()
  }

  async function openInBrowser() {
    openFailed.value = false
    try {
      await openUrl(src.value)
    } catch (e) {
      console.error('Failed to open the map in the browser', e)
      openFailed.value = true
    }
  }

  watch(selected, () => {
    attempt.value++
    startLoading()
  })
  startLoading()

  onBeforeUnmount(() => clearTimeout(timer))

  return { selected, src, state, attempt, openFailed, onFrameLoaded, retry, openInBrowser }
}
