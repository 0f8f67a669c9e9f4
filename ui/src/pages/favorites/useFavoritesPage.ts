import { computed, onActivated, onMounted, reactive, ref } from 'vue'
import { useFaceActions } from '@/components/useFaceActions'
import { remotePictureOf } from '@/lib/faceEntry'
import { growingSearch } from '@/lib/growingSearch'
import type { FaceMetadata } from '@/shell/commands'
import { isRemotePicture, useCachedPictures } from '@/shell/assets'
import { expectedFavorites, favorites, loadFavorites, removeFavorite } from '@/stores/favorites'
import { countOf } from '@/lib/plural'
import { messageOf } from '@/shell/host'
import { invoke } from '@/shell/invoke'
import { showToast } from '@/shell/toasts'
import { showOpenDialog, showSaveDialog } from '@/shell/window'

const BACKUP_FILTERS = [{ name: 'Favorites', extensions: ['json'] }]

/** "Vexra-favorites-2026-12-15.json", on the player's own calendar. */
export function backupFileName(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `Vexra-favorites-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.json`
}

export function useFavoritesPage() {
  // The loader shows until the first stretch of the listing is in: a large
  // collection is drawn while the rest is still being read.
  const reading = ref(true)
  const loading = computed(() => reading.value && favorites.value.length === 0 && expectedFavorites.value === null)
  const removingCode = ref<string | null>(null)
  // An export or an import in progress; one at a time.
  const transferring = ref(false)

  // Each card shows the image cache's copy of its picture, fetched again when
  // the copy is gone (cleared, trimmed, or a favorite imported from another
  // machine). A record without a remote address shows its picture as stored.
  const pictures = useCachedPictures()
  function remoteOf(face: FaceMetadata): string {
    const remote = remotePictureOf(face)
    return isRemotePicture(remote) ? remote : ''
  }
  // Only the drawn cards ask for their pictures: a collection of a hundred
  // thousand favorites would otherwise ask the cache for every one at once.
  let drawn: readonly FaceMetadata[] = []
  function cardsDrawn(faces: readonly FaceMetadata[]) {
    drawn = faces
    pictures.want(faces.map(remoteOf))
  }
  /** The card's picture; undefined while its copy is on the way. */
  function pictureOf(face: FaceMetadata): string | undefined {
    const remote = remoteOf(face)
    if (remote === '') return face.image_url
    return pictures.sourceOf(remote, '') || undefined
  }
  // Pictures that could not be shown from any source: their cards show a
  // placeholder instead of a broken picture.
  const unshown = reactive(new Set<string>())
  /** Whether the card has no picture to show. */
  function pictureMissing(face: FaceMetadata): boolean {
    const shown = pictureOf(face)
    return shown === '' || (shown !== undefined && unshown.has(shown))
  }
  function pictureFailed(face: FaceMetadata) {
    const shown = pictureOf(face)
    if (!pictures.failed(remoteOf(face)) && shown !== undefined) unshown.add(shown)
  }

  // The search: a card is shown when its author name or plan ID holds the
  // text, whatever the case. A keystroke over a large collection costs one
  // pass of comparisons, and a search kept while the collection is still
  // being read looks through each new stretch alone.
  const query = ref('')
  const search = growingSearch((f: FaceMetadata) => `${f.author_name}\n${f.plan_id}`)
  const shownFavorites = computed<readonly FaceMetadata[]>(() => {
    const wanted = query.value.trim().toLowerCase()
    return wanted === '' ? favorites.value : search(favorites.value, wanted)
  })
  // How many cards the list has for assistive technology: while a large
  // collection is being read, the store's count of all of them, so the
  // cards already drawn need not change with every stretch that arrives.
  const setSize = computed(() =>
    query.value.trim() === '' ? (expectedFavorites.value ?? favorites.value.length) : shownFavorites.value.length,
  )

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

  // A favorite carries its code: copying it needs no network.
  const { copyFace } = useFaceActions({
    copiedKnown: 'Copied face code from local cache!',
    copyFailed: 'Failed to copy',
  })

  async function remove(faceCode: string) {
    if (removingCode.value !== null) return
    removingCode.value = faceCode
    try {
      // The store deletes one file per call and drops one card with it, so
      // the last card goes at once; the listing that follows shows whatever
      // copies are still stored. It is not waited for: a large collection
      // takes a while to list, and the next card can go meanwhile.
      await removeFavorite(faceCode)
      showToast('Removed from favorites', 'info')
      void readFavorites()
    } catch (e) {
      console.error(e)
      showToast('Failed to remove favorite', 'error')
    } finally {
      removingCode.value = null
    }
  }

  async function transfer(work: () => Promise<void>, failure: string) {
    if (transferring.value) return
    transferring.value = true
    try {
      await work()
    } catch (e) {
      console.error(failure, e)
      showToast(`${failure}: ${messageOf(e)}`, 'error')
    } finally {
      transferring.value = false
    }
  }

  // Every favorite into one file the player chooses.
  const exportFavorites = () =>
    transfer(async () => {
      const path = await showSaveDialog({ defaultPath: backupFileName(new Date()), filters: BACKUP_FILTERS })
      if (path === null) return
      const count = await invoke('export_favorites', { path })
      showToast(`Exported ${countOf(count, 'favorite')}`, 'success')
    }, 'Export failed')

  // A backup's favorites back into the store, less those already saved.
  const importFavorites = () =>
    transfer(async () => {
      const path = await showOpenDialog({ filters: BACKUP_FILTERS })
      if (path === null) return
      const { imported, already_saved } = await invoke('import_favorites', { path })
      showToast(`Imported ${countOf(imported, 'favorite')} (${already_saved} already saved)`, 'success')
      await readFavorites()
    }, 'Import failed')

  // The shell keeps the page alive between visits, and favorites are added
  // on the Community Faces page: the list is read on every showing, the
  // loader only the first time.
  let shownBefore = false
  onMounted(async () => {
    reading.value = true
    await readFavorites()
    reading.value = false
  })
  onActivated(() => {
    if (shownBefore) {
      // The cache may have been cleared or trimmed meanwhile.
      pictures.forget()
      cardsDrawn(drawn)
      void readFavorites()
    }
    shownBefore = true
  })

  return {
    favorites,
    expectedFavorites,
    shownFavorites,
    setSize,
    query,
    cardsDrawn,
    loading,
    removingCode,
    transferring,
    pictureOf,
    pictureMissing,
    pictureFailed,
    copyFace,
    remove,
    exportFavorites,
    importFavorites,
  }
}
