import { computed, onActivated, onMounted, onUnmounted, reactive, ref, shallowRef, watch } from 'vue'
import { faceCodeFromViewData } from '@/lib/faceCode'
import { cardId, nameOf, pictureOf, remotePictureOf, type FaceEntry } from '@/lib/faceEntry'
import { isMissingAddress } from '@/lib/serviceAddress'
import { toAssetUrl } from '@/shell/assets'
import type { FaceMetadata } from '@/shell/commands'
import { invoke } from '@/shell/invoke'
import { showToast } from '@/shell/toasts'
import { favoriteIds, loadFavorites, removeFavorite, saveFavorite } from '@/stores/favorites'

export const PAGE_SIZE = 12
export const VIEW_MODE_KEY = 'community_view_mode'
export const VIEW_MODES = ['large', 'medium', 'mini'] as const
/** A stored mode other than the three names is kept as it is (the grid then has no column rule). */
export type ViewMode = (typeof VIEW_MODES)[number] | (string & {})

const COPIED_FOR_MS = 2000

function readViewMode(): ViewMode {
  try {
    return localStorage.getItem(VIEW_MODE_KEY) ?? 'medium'
  } catch {
    return 'medium'
  }
}

// The service is asked for twelve; a page far longer than that is cut, since
// every entry costs a card and a picture download.
export const MOST_ENTRIES_TAKEN = 120

/** The entries of a community_faces answer: its "data", or nothing when that is missing. */
function entriesOf(answer: unknown): FaceEntry[] {
  const data = answer !== null && typeof answer === 'object' ? (answer as { data?: unknown }).data : undefined
  if (!Array.isArray(data)) return []
  // Anything in the list that is not an object cannot be a face.
  return data
    .slice(0, MOST_ENTRIES_TAKEN)
    .filter((e): e is FaceEntry => e !== null && typeof e === 'object' && !Array.isArray(e))
}

export function useCommunityFaces() {
  // The list is replaced whole on every change; each entry is reactive on
  // its own, for its picture.
  const faces = shallowRef<FaceEntry[]>([])
  const loading = ref(false)
  const hasMore = ref(true)
  const page = ref(1)
  const copiedId = ref<string | null>(null)
  const fetchingId = ref<string | null>(null)
  const favoriteBusyId = ref<string | null>(null)
  const shareOpen = ref(false)
  const shareFace = shallowRef<FaceEntry | null>(null)
  // The selects hold their values as text; they are sent as integers.
  const typeFilter = ref('1')
  const genderFilter = ref('-1')
  const sortFilter = ref('3')
  const viewMode = ref<ViewMode>(readViewMode())
  // The host's message when the community service has no address: shown in
  // place of the list until a load succeeds.
  const serviceError = ref('')
  // How many answers the list has taken: the page looks at its sentinel again after each.
  const answersTaken = ref(0)

  // A filter change that comes while a page is loading: the running answer
  // belongs to the old filters, so it is dropped and page 1 of the new ones
  // is loaded as soon as it ends.
  let reloadWanted = false

  /**
   * Loads page n. Resolves with whether the list took the answer; a load
   * asked for while another runs is not started.
   */
  async function loadPage(n: number, mode: 'replace' | 'append'): Promise<boolean> {
    if (loading.value) {
      if (mode === 'replace') reloadWanted = true
      return false
    }
    loading.value = true
    let taken = false
    try {
      const answer = await invoke('community_faces', {
        tag: Number.parseInt(typeFilter.value, 10),
        bodyType: Number.parseInt(genderFilter.value, 10),
        recType: Number.parseInt(sortFilter.value, 10),
        pageNum: n,
        pageSize: PAGE_SIZE,
      })
      // The window benchmark times each page from here to its painted frame.
      performance.mark('community-faces-answer')
      if (reloadWanted) return false
      // Reactive from the start, so a card shows its local picture as soon
      // as the image cache answers.
      const received = entriesOf(answer).map((e) => reactive<Record<string, unknown>>({ ...e }) as FaceEntry)
      if (mode === 'replace') {
        faces.value = received
      } else {
        const listed = new Set(faces.value.map((f) => f.planId))
        faces.value = [...faces.value, ...received.filter((e) => !listed.has(e.planId))]
      }
      hasMore.value = received.length === PAGE_SIZE
      serviceError.value = ''
      for (const entry of received) cachePicture(entry)
      taken = true
      answersTaken.value++
    } catch (e) {
      console.error('Failed to load faces:', e)
      if (!reloadWanted) {
        // The next scroll asks for the same page again rather than the one after it.
        if (page.value === n) page.value = n - 1
        if (isMissingAddress(e)) serviceError.value = e
      }
    } finally {
      loading.value = false
      if (reloadWanted) {
        reloadWanted = false
        void reload()
      }
    }
    return taken
  }

  function cachePicture(entry: FaceEntry) {
    const url = entry.pictureUrl
    entry.originalPictureUrl = url
    if (typeof url !== 'string' || url === '') return
    invoke('download_and_cache_image', { url }).then(
      (path) => {
        if (typeof path === 'string') entry.pictureUrl = toAssetUrl(path)
      },
      (e) => console.error('Cache failed for', entry.planId, e),
    )
  }

  /** Page 1 again, replacing the list (a filter change). */
  function reload(): Promise<boolean> {
    page.value = 1
    hasMore.value = true
    return loadPage(1, 'replace')
  }

  /** The sentinel under the grid came into view: the next page, unless there is none or one is coming. */
  function loadMore(): Promise<boolean> {
    if (!hasMore.value || loading.value || serviceError.value !== '') return Promise.resolve(false)
    page.value += 1
    // Page 1 comes this way only after it failed to load: it still replaces
    // whatever an earlier filter left in the list.
    return loadPage(page.value, page.value === 1 ? 'replace' : 'append')
  }

  watch([typeFilter, genderFilter, sortFilter], () => void reload())

  function chooseViewMode(mode: ViewMode) {
    viewMode.value = mode
    try {
      localStorage.setItem(VIEW_MODE_KEY, mode)
    } catch (e) {
      console.error('Failed to store the view mode', e)
    }
  }

  let copiedTimer: ReturnType<typeof setTimeout> | undefined
  function markCopied(id: string) {
    copiedId.value = id
    clearTimeout(copiedTimer)
    copiedTimer = setTimeout(() => (copiedId.value = null), COPIED_FOR_MS)
  }

  function recordOf(entry: FaceEntry, id: string, faceCode: string): FaceMetadata {
    return {
      plan_id: id,
      author_name: nameOf(entry),
      face_code: faceCode,
      image_url: pictureOf(entry),
      remote_image_url: remotePictureOf(entry),
    }
  }

  async function copyFace(planId: unknown) {
    const id = cardId(planId)
    if (fetchingId.value === id) return
    fetchingId.value = id
    try {
      const cached = await invoke('get_face_from_cache', { planId: id })
      const cachedCode = cached?.face_code
      if (typeof cachedCode === 'string' && cachedCode !== '') {
        await invoke('copy_to_clipboard', { text: cachedCode })
        showToast('Copied from local cache!', 'success')
      } else {
        const faceCode = faceCodeFromViewData(await invoke('fetch_plan', { planId: id }))
        await invoke('copy_to_clipboard', { text: faceCode })
        const entry = faces.value.find((f) => cardId(f.planId) === id)
        if (entry) {
          // The code is on the clipboard already: a record the cache could
          // not keep does not make the copy a failure.
          await invoke('save_face_to_cache', { metadata: recordOf(entry, id, faceCode) }).catch((e) =>
            console.error('Failed to cache the face code:', e),
          )
        }
        showToast('Copied face code to clipboard!', 'success')
      }
      markCopied(id)
    } catch (e) {
      console.error('Failed:', e)
      showToast('Failed to fetch face code', 'error')
    } finally {
      fetchingId.value = null
    }
  }

  async function toggleFavorite(entry: FaceEntry) {
    const id = cardId(entry.planId)
    if (favoriteBusyId.value === id) return
    favoriteBusyId.value = id
    try {
      if (favoriteIds.value.has(id)) {
        // The store is read again: the record may have gone meanwhile, and
        // then the heart simply clears.
        const stored = await loadFavorites()
        const record = stored.find((r) => r.plan_id === id)
        if (record) await removeFavorite(record.face_code)
        showToast('Removed from favorites', 'info')
      } else {
        const faceCode = faceCodeFromViewData(await invoke('fetch_plan', { planId: id }))
        await saveFavorite(recordOf(entry, id, faceCode))
        showToast('Saved to favorites', 'success')
      }
    } catch (e) {
      console.error('Failed to favorite:', e)
      showToast('Favorite action failed', 'error')
    } finally {
      favoriteBusyId.value = null
    }
  }

  /** Reads the favorites again; a store that cannot be read leaves the hearts as they are. */
  function refreshFavorites() {
    loadFavorites().catch(() => {})
  }

  function openShare(entry: FaceEntry) {
    shareFace.value = entry
    shareOpen.value = true
  }

  // The shell keeps the page alive between visits. Favorites are removed on
  // the Favorites page, so the hearts are read again on every return; a
  // service without an address may have been given one meanwhile.
  let shownBefore = false
  onMounted(() => {
    refreshFavorites()
    void reload()
  })
  onUnmounted(() => clearTimeout(copiedTimer))
  onActivated(() => {
    if (shownBefore) {
      refreshFavorites()
      if (serviceError.value !== '') void reload()
    }
    shownBefore = true
  })

  return {
    faces,
    loading,
    hasMore,
    page,
    copiedId,
    fetchingId,
    favoriteBusyId,
    favoriteIds: computed(() => favoriteIds.value),
    shareOpen,
    shareFace,
    typeFilter,
    genderFilter,
    sortFilter,
    viewMode,
    serviceError,
    answersTaken,
    reload,
    loadMore,
    chooseViewMode,
    copyFace,
    toggleFavorite,
    refreshFavorites,
    openShare,
  }
}
