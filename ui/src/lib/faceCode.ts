import type { JsonObject, JsonValue } from '@/shell/commands'

export const INVALID_RESPONSE = 'Invalid response format'

export const NOT_A_FACE_PLAN =
  'The face-plan service answered with something that is not a face plan (the details are in the log)'

/**
 * An answer whose face data is text that is not JSON. The player reads what
 * failed; the parser's own words (line, column, the token it choked on) are
 * kept in `detail` for the log.
 */
export class UnreadableFacePlan extends Error {
  constructor(readonly detail: string) {
    super(NOT_A_FACE_PLAN)
  }
}

function parseFaceJson(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch (e) {
    throw new UnreadableFacePlan(e instanceof Error ? `${e.name}: ${e.message}` : String(e))
  }
}

/**
 * The face-plan service's answer, which the native side passes on untouched:
 * the members the Face Fetcher shows, when the service sends them.
 */
export interface FacePlan {
  view_data?: string | JsonObject
  face_data?: JsonValue
  name?: string
  msg?: string
  picture_url?: string
  like_num?: number
  heat_val?: number
  hostnum?: number | string
  [key: string]: JsonValue | undefined
}

/** A face plan whose "face_data" holds the resolved face code. */
export type ResolvedFacePlan = FacePlan & { face_data: string }

function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
}

/**
 * Finds the face code in an answer of fetch_plan. The face-plan service puts
 * it in "face_data" of "view_data", which is normally the JSON text of an
 * object and sometimes the object itself; a few answers carry it only at the
 * top level. Throws an Error("Invalid response format") when there is none,
 * and an UnreadableFacePlan when a text that should be JSON is not.
 */
export function resolveFacePlan(answer: unknown): ResolvedFacePlan {
  const plan: unknown = typeof answer === 'string' ? parseFaceJson(answer) : answer
  if (!isObject(plan)) throw new Error(INVALID_RESPONSE)

  const rawView = plan.view_data
  const view: unknown = typeof rawView === 'string' ? parseFaceJson(rawView) : rawView

  const candidates: (JsonValue | undefined)[] = [isObject(view) ? view.face_data : undefined, plan.face_data]
  const found = candidates.find((c) => c !== undefined && c !== null)
  // Only a non-empty text can be pasted into the character editor (and copied:
  // the clipboard command takes text); anything else is not a face code.
  if (typeof found !== 'string' || found === '') throw new Error(INVALID_RESPONSE)

  return { ...(plan as FacePlan), face_data: found }
}

export const NO_VIEW_DATA = 'No view data in the face plan'

/**
 * The face code of a fetch_plan answer for a listed face, read the one way
 * the community's plans carry it: "view_data" is the JSON text of an object
 * whose "face_data" is the code. Throws when "view_data" is missing or empty,
 * an UnreadableFacePlan when it is not JSON text, and
 * Error("Invalid response format") when there is no non-empty code in it.
 */
export function faceCodeFromViewData(answer: unknown): string {
  const viewData = isObject(answer) ? answer.view_data : undefined
  // Only JSON text counts: an object in its place is no view data here.
  if (typeof viewData !== 'string' || viewData === '') throw new Error(NO_VIEW_DATA)
  const view: unknown = parseFaceJson(viewData)
  const code = isObject(view) ? view.face_data : undefined
  // The clipboard takes text, and an empty text is no face code.
  if (typeof code !== 'string' || code === '') throw new Error(INVALID_RESPONSE)
  return code
}
