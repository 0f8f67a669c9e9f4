import { computed, ref, shallowRef } from 'vue'
import { resolveFacePlan, UnreadableFacePlan, type ResolvedFacePlan } from '@/lib/faceCode'
import { browserPictureReader, readQrFromPicture, type PictureReader } from '@/lib/qrPicture'
import { messageOf } from '@/shell/host'
import type { FaceMetadata } from '@/shell/commands'
import { invoke } from '@/shell/invoke'
import { logPageFailure } from '@/shell/pageLog'

/** The text form of a failure: a command's message as it came, or "Kind: message". */
function failureText(e: unknown): string {
  return typeof e === 'string' ? e : String(e)
}

export const NOTHING_TO_PASTE_TEXT = 'The clipboard holds no picture and no text'

/** The clipboard's picture, a PNG data URL, as the file a drop would give. */
function pictureFile(dataUrl: string): File {
  const base64 = dataUrl.slice(dataUrl.indexOf(',') + 1)
  const binary = atob(base64)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return new File([bytes], 'clipboard.png', { type: 'image/png' })
}

export function useFaceFetcher(pictureReader: PictureReader = browserPictureReader) {
  const faceCode = ref('')
  const busy = ref(false)
  const result = shallowRef<ResolvedFacePlan | null>(null)
  // The code the shown result was fetched for.
  let resultCode = ''
  const dropMessage = ref('')
  // A large screenshot takes a moment to scan; the drop zone says so.
  const readingPicture = ref(false)
  const fetchError = ref('')
  // Enter still works while a fetch runs; only the latest request's answer is
  // shown, so the card always belongs to the code that was asked for last.
  let latestRequest = 0

  async function fetchFace() {
    if (faceCode.value.trim() === '') {
      fetchError.value = 'Please enter a face plan code.'
      return
    }
    const request = ++latestRequest
    busy.value = true
    fetchError.value = ''
    result.value = null
    try {
      const answer = await invoke('fetch_plan', { planId: faceCode.value })
      const plan = resolveFacePlan(answer)
      if (request === latestRequest) {
        resultCode = faceCode.value.trim()
        result.value = plan
      }
    } catch (e) {
      console.error('Failed to fetch face plan', e)
      if (e instanceof UnreadableFacePlan) logPageFailure(`Face Fetcher: the face plan is not JSON: ${e.detail}`)
      if (request === latestRequest) fetchError.value = failureText(e)
    } finally {
      if (request === latestRequest) busy.value = false
    }
  }

  /** Puts the code of a picture's QR code in the field; false when there is none. */
  async function readPicture(file: File): Promise<boolean> {
    dropMessage.value = ''
    readingPicture.value = true
    let read
    try {
      read = await readQrFromPicture(file, pictureReader)
    } finally {
      readingPicture.value = false
    }
    if (read.ok) {
      faceCode.value = read.text
      fetchError.value = ''
    } else {
      dropMessage.value = read.message
    }
    return read.ok
  }

  // A screenshot of a QR code, or a code copied as text, fetched in one step.
  // The native side reads the clipboard; the web view itself may not.
  async function pasteFromClipboard() {
    if (busy.value || readingPicture.value) return
    dropMessage.value = ''
    readingPicture.value = true
    let content
    try {
      content = await invoke('read_clipboard')
    } catch (e) {
      console.error('Failed to read the clipboard', e)
      dropMessage.value = messageOf(e)
      return
    } finally {
      readingPicture.value = false
    }
    if (content === null) {
      dropMessage.value = NOTHING_TO_PASTE_TEXT
      return
    }
    if ('picture' in content) {
      if (!(await readPicture(pictureFile(content.picture)))) return
    } else {
      faceCode.value = content.text
    }
    await fetchFace()
  }

  /**
   * The result as a face record, for the actions a community card offers
   * (copy, favorite, share). Its plan ID is the one the answer names, else
   * the ART code it was fetched with; a face-file answer that names none has
   * no plan ID, and cannot be kept or shared.
   */
  const resultFace = computed<FaceMetadata | null>(() => {
    const plan = result.value
    if (!plan) return null
    const named = plan.plan_id
    const planId =
      (typeof named === 'string' && named !== '') || typeof named === 'number'
        ? String(named)
        : resultCode.startsWith('ART')
          ? resultCode
          : ''
    return {
      plan_id: planId,
      author_name: typeof plan.name === 'string' ? plan.name : '',
      face_code: plan.face_data,
      image_url: typeof plan.picture_url === 'string' ? plan.picture_url : '',
    }
  })

  return {
    faceCode,
    busy,
    result,
    dropMessage,
    readingPicture,
    fetchError,
    fetchFace,
    readPicture,
    pasteFromClipboard,
    resultFace,
  }
}
