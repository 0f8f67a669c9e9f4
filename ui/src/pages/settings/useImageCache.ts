import { ref, shallowRef } from 'vue'
import { formatMegabytes, pictureCount } from '@/lib/cacheSize'
import type { ImageCacheUsage } from '@/shell/commands'
import { messageOf } from '@/shell/host'
import { invoke } from '@/shell/invoke'

/**
 * The image cache as the Settings page shows it: its size beside the limit,
 * and Clear Cache with a confirmation that says what will go.
 */
export function useImageCache() {
  // What the cache holds, as last read; null until read or when it cannot be.
  const usage = shallowRef<ImageCacheUsage | null>(null)
  // The question on screen: what clearing now would delete.
  const confirming = shallowRef<ImageCacheUsage | null>(null)
  const clearing = ref(false)
  const cacheMessage = ref('')
  const cacheFailed = ref(false)

  function tell(text: string, failure: boolean) {
    cacheMessage.value = text
    cacheFailed.value = failure
  }

  async function refreshUsage() {
    try {
      usage.value = await invoke('get_image_cache_usage')
    } catch (e) {
      console.error('Failed to read the image cache size', e)
      usage.value = null
    }
  }

  /** Clear Cache pressed: ask first, with the counts of the moment. */
  async function askToClear() {
    if (clearing.value) return
    tell('', false)
    try {
      const now = await invoke('get_image_cache_usage')
      usage.value = now
      if (now.files === 0) {
        confirming.value = null
        tell('The image cache is already empty.', false)
        return
      }
      confirming.value = now
    } catch (e) {
      console.error('Failed to read the image cache size', e)
      tell(`Could not read the image cache: ${messageOf(e)}`, true)
    }
  }

  function cancelClear() {
    confirming.value = null
  }

  async function confirmClear() {
    if (clearing.value || confirming.value === null) return
    clearing.value = true
    confirming.value = null
    try {
      const freed = await invoke('clear_image_cache')
      tell(`Freed ${formatMegabytes(freed.bytes)} (${pictureCount(freed.files)} deleted).`, false)
    } catch (e) {
      console.error('Failed to clear the image cache', e)
      tell(`Could not clear the image cache: ${messageOf(e)}`, true)
    } finally {
      clearing.value = false
      await refreshUsage()
    }
  }

  /** After the limit was saved: the cache is brought under it at once. Rejects with the host's message. */
  async function trimToLimit() {
    usage.value = await invoke('trim_image_cache')
  }

  return {
    usage,
    confirming,
    clearing,
    cacheMessage,
    cacheFailed,
    refreshUsage,
    askToClear,
    cancelClear,
    confirmClear,
    trimToLimit,
  }
}
