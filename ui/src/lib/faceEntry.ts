import type { FaceMetadata, JsonValue } from '@/shell/commands'

// One face of the community listing as the pages hold it: the service's
// entry, whose "pictureUrl" the page swaps for the local copy once the image
// cache has one, keeping the remote address in "originalPictureUrl" for the
// share card, which fetches the picture itself. The members come from a
// remote service, so none of them is trusted to be there or to be text.
export interface FaceEntry {
  planId?: JsonValue
  name?: JsonValue
  pictureUrl?: JsonValue
  originalPictureUrl?: JsonValue
  bodyType?: JsonValue
  heatVal?: JsonValue
  [key: string]: JsonValue | undefined
}

/** A face as a card shows it: a listing entry, or a stored record of the face cache or favorites. */
export type ShownFace = FaceEntry | FaceMetadata

function text(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : ''
}

function member(face: ShownFace, key: string, fallback: string): unknown {
  const record = face as Record<string, unknown>
  const value = record[key]
  return value === undefined || value === null ? record[fallback] : value
}

/** The listed plan ID ("planId", else a record's "plan_id"). */
export const planIdOf = (face: ShownFace) => text(member(face, 'planId', 'plan_id'))
/** The name of the face's author ("name", else a record's "author_name"). */
export const nameOf = (face: ShownFace) => text(member(face, 'name', 'author_name'))
/** The picture the card shows ("pictureUrl", else a record's "image_url"). */
export const pictureOf = (face: ShownFace) => text(member(face, 'pictureUrl', 'image_url'))

/**
 * The remote picture: the address as listed, before the local copy replaced
 * it, or the one a stored record kept beside its local copy.
 */
export function remotePictureOf(face: ShownFace): string {
  const original = (face as FaceEntry).originalPictureUrl
  if (typeof original === 'string' && original !== '') return original
  const recorded = (face as FaceMetadata).remote_image_url
  return typeof recorded === 'string' && recorded !== '' ? recorded : pictureOf(face)
}

/**
 * The card ID: every command about one face is sent with it. The plan ID
 * itself when it begins with "ART", otherwise "ART" before it.
 */
export function cardId(planId: unknown): string {
  const id = text(planId)
  return id.startsWith('ART') ? id : `ART${id}`
}

/** The first eight characters of an ID, as a card shows it (whole characters, never half of one). */
export function shortId(id: string): string {
  return Array.from(id).slice(0, 8).join('')
}
