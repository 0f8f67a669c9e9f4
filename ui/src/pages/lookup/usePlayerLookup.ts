import { computed, ref, shallowRef } from 'vue'
import { toAssetUrl } from '@/shell/assets'
import type { JsonObject } from '@/shell/commands'
import { invoke } from '@/shell/invoke'

/** What a failed lookup shows: the host's message as it came. */
function failureText(e: unknown): string {
  if (typeof e === 'string') return e
  if (e instanceof Error && e.message) return e.message
  return 'Player not found'
}

export function usePlayerLookup() {
  const query = ref('')
  const loading = ref(false)
  const error = ref('')
  const player = shallowRef<JsonObject | null>(null)

  const canSearch = computed(() => !loading.value && query.value.trim() !== '')

  async function search() {
    if (query.value.trim() === '' || loading.value) return
    loading.value = true
    error.value = ''
    player.value = null
    try {
      const answer: unknown = await invoke('player_lookup', { query: query.value })
      // A found player whose record is not an object shows with every member absent.
      const record: JsonObject =
        answer !== null && typeof answer === 'object' && !Array.isArray(answer) ? (answer as JsonObject) : {}
      player.value = record
      const shot = record.shot_img
      if (typeof shot === 'string' && shot !== '') {
        try {
          const path = await invoke('download_and_cache_image', { url: shot })
          if (player.value === record) player.value = { ...record, shot_img: toAssetUrl(path) }
        } catch (e) {
          // The banner keeps the remote picture.
          console.error('Failed to cache shot image', e)
        }
      }
    } catch (e) {
      console.error(e)
      error.value = failureText(e)
    } finally {
      loading.value = false
    }
  }

  return { query, loading, error, player, canSearch, search }
}
