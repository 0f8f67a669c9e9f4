import { computed, shallowRef } from 'vue'
import type { FaceMetadata } from '@/shell/commands'
import { invoke } from '@/shell/invoke'

// The favorites as the native store last listed them, shared by the pages
// that show them: the Community Faces page fills its hearts from it, the
// Favorites page draws its cards from it. The native store is the truth;
// pages read it again when they are shown, so a change made on one page is
// seen on the other.

const records = shallowRef<readonly FaceMetadata[]>([])
let latestRead = 0

/** The records in the order the store listed them (duplicates included). */
export const favorites = computed(() => records.value)

/** The plan IDs (card IDs) of the listed records that have one. */
export const favoriteIds = computed(() => new Set(records.value.map((r) => r.plan_id).filter((id) => id !== '')))

/**
 * Lists the favorites again and keeps the answer. Rejects with the host's
 * message and keeps the previous list when the store cannot be read. Of two
 * reads in flight, the one started last decides what is kept.
 */
export async function loadFavorites(): Promise<readonly FaceMetadata[]> {
  const read = ++latestRead
  const list = await invoke('get_all_favorites')
  if (read === latestRead) records.value = list
  return list
}

/** Stores a favorite; the list shows it at once, as the store will list it. */
export async function saveFavorite(record: FaceMetadata): Promise<string> {
  const message = await invoke('save_favorite', { metadata: record })
  latestRead++ // a read that started before the save is older than this list
  records.value = [...records.value, { ...record, timestamp: record.timestamp ?? Math.floor(Date.now() / 1000) }]
  return message
}

/**
 * Removes one stored favorite with this face code (the store deletes one file
 * per call); the list drops one record with it.
 */
export async function removeFavorite(faceCode: string): Promise<string> {
  const message = await invoke('remove_favorite', { faceCode })
  latestRead++
  const index = records.value.findIndex((r) => r.face_code === faceCode)
  if (index !== -1) records.value = records.value.filter((_, i) => i !== index)
  return message
}

/** Forgets the list (tests start from an empty store). */
export function resetFavorites(): void {
  latestRead++
  records.value = []
}
