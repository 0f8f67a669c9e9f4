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

// The first stretch is small, so a large collection shows its first cards
// and its count at once; the rest follows in larger stretches.
const FIRST_STRETCH = 200
const STRETCH = 5000

/** How many favorites the listing in progress will hold; null when none is in progress. */
const expected = shallowRef<number | null>(null)
export const expectedFavorites = computed(() => expected.value)

/**
 * Lists the favorites again and keeps the answer. The store answers a
 * stretch at a time; a first listing shows each stretch as it arrives, a
 * later one keeps the previous list until it has caught up. Rejects with the host's message, keeping
 * what was shown, when the store cannot be read. Of two reads in flight, the
 * one started last decides what is kept.
 */
export function loadFavorites(): Promise<readonly FaceMetadata[]> {
  const read = ++latestRead
  const reading = readStretches(read)
  newestRead = { read, reading }
  return reading
}

// The read started last, which a read overtaken by it answers with.
let newestRead: { read: number; reading: Promise<readonly FaceMetadata[]> } | null = null

async function readStretches(read: number): Promise<readonly FaceMetadata[]> {
  let list: FaceMetadata[] = []
  let start = 0
  try {
    for (;;) {
      const count = start === 0 ? FIRST_STRETCH : STRETCH
      const page = await invoke('list_favorites', { start, count })
      if (read !== latestRead) {
        // Overtaken: a newer read answers for this one; after a save or a
        // removal the listing starts again, as it now lists differently.
        return newestRead !== null && newestRead.read > read ? newestRead.reading : loadFavorites()
      }
      list = list.concat(page.records)
      start += count
      const done = start >= page.total
      // A list read again stays whole until the new one is at least as long.
      if (done || list.length > records.value.length) records.value = list
      expected.value = done ? null : page.total
      if (done) return list
    }
  } catch (e) {
    if (read === latestRead) expected.value = null
    throw e
  }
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
  expected.value = null
}
