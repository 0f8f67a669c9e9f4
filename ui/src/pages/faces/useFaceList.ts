import { onActivated, onMounted, reactive, ref, shallowRef, watch } from 'vue'
import type { FaceEntry } from '@/lib/faceEntry'
import { isMissingAddress } from '@/lib/serviceAddress'
import { toAssetUrl } from '@/shell/assets'
import { invoke } from '@/shell/invoke'

export const PAGE_SIZE = 12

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

/**
 * The community's faces as the page lists them: the filters, the pages
 * loaded so far, and each entry's picture swapped for its local copy once the
 * image cache has one.
 */
export function useFaceList() {
  // The list is replaced whole on every change; each entry is reactive on
  // its own, for its picture.
  const faces = shallowRef<FaceEntry[]>([])
  const loading = ref(false)
  const hasMore = ref(true)
  const page = ref(1)
  // The selects hold their values as text; they are sent as integers.
  const typeFilter = ref('1')
  const genderFilter = ref('-1')
  const sortFilter = ref('3')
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

  // The shell keeps the page alive between visits; a service without an
  // address may have been given one meanwhile.
  let shownBefore = false
  onMounted(() => void reload())
  onActivated(() => {
    if (shownBefore && serviceError.value !== '') void reload()
    shownBefore = true
  })

  return {
    faces,
    loading,
    hasMore,
    page,
    typeFilter,
    genderFilter,
    sortFilter,
    serviceError,
    answersTaken,
    reload,
    loadMore,
  }
}
