import { computed, onUnmounted, ref, shallowRef } from 'vue'
import { faceCodeFromViewData, UnreadableFacePlan } from '@/lib/faceCode'
import { cardId, nameOf, pictureOf, planIdOf, remotePictureOf, type ShownFace } from '@/lib/faceEntry'
import type { FaceMetadata } from '@/shell/commands'
import { invoke } from '@/shell/invoke'
import { logPageFailure } from '@/shell/pageLog'
import { showToast } from '@/shell/toasts'
import { favoriteIds, loadFavorites, removeFavorite, saveFavorite } from '@/stores/favorites'

// What a face card, a favorite or the Face Fetcher's result offers: copy its
// face code, keep it as a favorite (or let it go), and share it as a card.
// Every command about one face is sent with its card ID, and the markers of
// calls in flight are keyed by it.

export const COPIED_FOR_MS = 2000

export interface FaceActionTexts {
  /** The toast of a copy of a code the page holds already (a stored record, a fetched result). */
  copiedKnown: string
  /** The toast of a failed copy; empty for none. */
  copyFailed: string
}

const COMMUNITY_TEXTS: FaceActionTexts = {
  copiedKnown: 'Copied face code to clipboard!',
  copyFailed: 'Failed to fetch face code',
}

/** The face code a face carries with it: a stored record's, or a fetched result's. */
function knownCodeOf(face: ShownFace): string {
  const code = (face as Record<string, unknown>).face_code
  return typeof code === 'string' ? code : ''
}

function recordOf(face: ShownFace, id: string, faceCode: string): FaceMetadata {
  return {
    plan_id: id,
    author_name: nameOf(face),
    face_code: faceCode,
    image_url: pictureOf(face),
    remote_image_url: remotePictureOf(face),
  }
}

/** The code of a face that does not carry one: the face-plan service is asked for it. */
async function fetchCode(id: string): Promise<string> {
  return faceCodeFromViewData(await invoke('fetch_plan', { planId: id }))
}

function noteFailure(what: string, e: unknown) {
  console.error(what, e)
  if (e instanceof UnreadableFacePlan) logPageFailure(`${what} the face plan is not JSON: ${e.detail}`)
}

export function useFaceActions(texts: Partial<FaceActionTexts> = {}) {
  const { copiedKnown, copyFailed } = { ...COMMUNITY_TEXTS, ...texts }
  const copiedId = ref<string | null>(null)
  const fetchingId = ref<string | null>(null)
  const favoriteBusyId = ref<string | null>(null)
  const shareOpen = ref(false)
  const shareFace = shallowRef<ShownFace | null>(null)

  let copiedTimer: ReturnType<typeof setTimeout> | undefined
  function markCopied(id: string) {
    copiedId.value = id
    clearTimeout(copiedTimer)
    copiedTimer = setTimeout(() => (copiedId.value = null), COPIED_FOR_MS)
  }
  onUnmounted(() => clearTimeout(copiedTimer))

  /**
   * Puts the face's code on the clipboard. A face that carries its code is
   * copied as it is; a listed face is taken from the offline cache when it
   * is there, else fetched, and the fetched code is offered to the cache.
   */
  async function copyFace(face: ShownFace) {
    const id = cardId(planIdOf(face))
    if (fetchingId.value === id) return
    fetchingId.value = id
    try {
      const known = knownCodeOf(face)
      if (known !== '') {
        await invoke('copy_to_clipboard', { text: known })
        showToast(copiedKnown, 'success')
      } else {
        const cached = await invoke('get_face_from_cache', { planId: id })
        const cachedCode = cached?.face_code
        if (typeof cachedCode === 'string' && cachedCode !== '') {
          await invoke('copy_to_clipboard', { text: cachedCode })
          showToast('Copied from local cache!', 'success')
        } else {
          const faceCode = await fetchCode(id)
          await invoke('copy_to_clipboard', { text: faceCode })
          // The code is on the clipboard already: a record the cache could
          // not keep does not make the copy a failure.
          await invoke('save_face_to_cache', { metadata: recordOf(face, id, faceCode) }).catch((e) =>
            console.error('Failed to cache the face code:', e),
          )
          showToast('Copied face code to clipboard!', 'success')
        }
      }
      markCopied(id)
    } catch (e) {
      noteFailure('Failed:', e)
      if (copyFailed !== '') showToast(copyFailed, 'error')
    } finally {
      fetchingId.value = null
    }
  }

  /** Saves the face as a favorite, or removes it when it is one. */
  async function toggleFavorite(face: ShownFace) {
    const id = cardId(planIdOf(face))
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
        const known = knownCodeOf(face)
        const faceCode = known !== '' ? known : await fetchCode(id)
        await saveFavorite(recordOf(face, id, faceCode))
        showToast('Saved to favorites', 'success')
      }
    } catch (e) {
      noteFailure('Failed to favorite:', e)
      showToast('Favorite action failed', 'error')
    } finally {
      favoriteBusyId.value = null
    }
  }

  /** Reads the favorites again; a store that cannot be read leaves the hearts as they are. */
  function refreshFavorites() {
    loadFavorites().catch(() => {})
  }

  function openShare(face: ShownFace) {
    shareFace.value = face
    shareOpen.value = true
  }

  return {
    copiedId,
    fetchingId,
    favoriteBusyId,
    favoriteIds: computed(() => favoriteIds.value),
    shareOpen,
    shareFace,
    copyFace,
    toggleFavorite,
    refreshFavorites,
    openShare,
  }
}
