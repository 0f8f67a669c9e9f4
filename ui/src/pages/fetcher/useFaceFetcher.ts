import { ref, shallowRef } from 'vue'
import { resolveFacePlan, type ResolvedFacePlan } from '@/lib/faceCode'
import { browserPictureReader, readQrFromPicture, type PictureReader } from '@/lib/qrPicture'
import { invoke } from '@/shell/invoke'
import { showToast } from '@/shell/toasts'

/** The text form of a failure: a command's message as it came, or "Kind: message". */
function failureText(e: unknown): string {
  return typeof e === 'string' ? e : String(e)
}

export function useFaceFetcher(pictureReader: PictureReader = browserPictureReader) {
  const faceCode = ref('')
  const busy = ref(false)
  const result = shallowRef<ResolvedFacePlan | null>(null)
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
      if (request === latestRequest) result.value = plan
    } catch (e) {
      console.error('Failed to fetch face plan', e)
      if (request === latestRequest) fetchError.value = failureText(e)
    } finally {
      if (request === latestRequest) busy.value = false
    }
  }

  async function readPicture(file: File) {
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
  }

  async function copyFaceCode() {
    const code = result.value?.face_data
    if (!code) return
    try {
      await invoke('copy_to_clipboard', { text: code })
      showToast('Copied face code to clipboard!', 'success')
    } catch (e) {
      // The page stays quiet here: the missing success toast is the answer.
      console.error('Failed to copy face code', e)
    }
  }

  return {
    faceCode,
    busy,
    result,
    dropMessage,
    readingPicture,
    fetchError,
    fetchFace,
    readPicture,
    copyFaceCode,
  }
}
