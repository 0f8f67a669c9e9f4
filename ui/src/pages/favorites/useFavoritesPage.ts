import { onActivated, onMounted, ref } from 'vue'
import { favorites, loadFavorites, removeFavorite } from '@/stores/favorites'
import { invoke } from '@/shell/invoke'
import { showToast } from '@/shell/toasts'

export function useFavoritesPage() {
  const loading = ref(true)
  const removingCode = ref<string | null>(null)

  // The store is the truth; the page reads it again rather than guessing
  // what a change left behind.
  async function readFavorites() {
    try {
      await loadFavorites()
    } catch (e) {
      console.error('Failed to load favorites', e)
      showToast('Failed to load saved faces', 'error')
    }
  }

  async function copyCode(faceCode: string) {
    try {
      await invoke('copy_to_clipboard', { text: faceCode })
      showToast('Copied face code from local cache!', 'success')
    } catch (e) {
      console.error('Failed to copy face code', e)
      showToast('Failed to copy', 'error')
    }
  }

  async function remove(faceCode: string) {
    if (removingCode.value !== null) return
    removingCode.value = faceCode
    try {
      // The store deletes one file per call and drops one card with it, so
      // the last card goes at once; the listing that follows shows whatever
      // copies are still stored.
      await removeFavorite(faceCode)
      showToast('Removed from favorites', 'info')
      await readFavorites()
    } catch (e) {
      console.error(e)
      showToast('Failed to remove favorite', 'error')
    } finally {
      removingCode.value = null
    }
  }

  // The shell keeps the page alive between visits, and favorites are added
  // on the Community Faces page: the list is read on every showing, the
  // loader only the first time.
  let shownBefore = false
  onMounted(async () => {
    loading.value = true
    await readFavorites()
    loading.value = false
  })
  onActivated(() => {
    if (shownBefore) void readFavorites()
    shownBefore = true
  })

  return { favorites, loading, removingCode, copyCode, remove }
}
