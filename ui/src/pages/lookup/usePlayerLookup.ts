import { computed, ref, shallowRef } from 'vue'
import { cachedPictureUrl } from '@/shell/assets'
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

  // The shown player's picture as the service gave it, and whether its cached
  // copy was already fetched again after failing to load.
  let shotRemote = ''
  let refetched = false

  /**
   * The banner's picture failed to load. A cached copy that went away (the
   * cache was cleared or trimmed) is fetched again, once; after that, or when
   * the cache cannot have it, the remote picture is shown.
   */
  async function bannerFailed() {
    const record = player.value
    const shown = record?.shot_img
    if (record === null || typeof shown !== 'string' || shotRemote === '' || shown === shotRemote) return
    const showRemote = () => {
      if (player.value === record) player.value = { ...record, shot_img: shotRemote }
    }
    if (refetched) return showRemote()
    refetched = true
    try {
      const url = await cachedPictureUrl(shotRemote, 1)
      if (player.value === record) player.value = { ...record, shot_img: url }
    } catch (e) {
      console.error('Failed to cache shot image', e)
      showRemote()
    }
  }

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
      shotRemote = typeof shot === 'string' ? shot : ''
      refetched = false
      if (shotRemote !== '') {
        try {
          const url = await cachedPictureUrl(shotRemote)
          if (player.value === record) player.value = { ...record, shot_img: url }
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

  return { query, loading, error, player, canSearch, search, bannerFailed }
}
