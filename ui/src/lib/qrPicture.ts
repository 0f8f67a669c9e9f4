import jsQR from 'jsqr'

export interface Pixels {
  data: Uint8ClampedArray
  width: number
  height: number
}

/**
 * The browser side of reading a picture, kept apart so the rules around it
 * can be exercised without a real image decoder.
 */
export interface PictureReader {
  /** Decodes the file into something drawable; rejects when it is not a picture it can read. */
  load(
    file: Blob,
  ): Promise<CanvasImageSource & { naturalWidth?: number; naturalHeight?: number; width: number; height: number }>
  /** All RGBA pixels at full size, or null when there is no 2D drawing context. */
  pixels(
    image: CanvasImageSource & { naturalWidth?: number; naturalHeight?: number; width: number; height: number },
  ): Pixels | null
}

export type QrReadResult = { ok: true; text: string } | { ok: false; message: string }

/** Finds a QR code in RGBA pixels, trying light-on-dark as well as dark-on-light. */
export function decodeQr(pixels: Pixels): string | null {
  // jsQR's default already tries both polarities.
  const code = jsQR(pixels.data, pixels.width, pixels.height)
  return code ? code.data : null
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () =>
      typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('the file could not be read'))
    reader.onerror = () => reject(reader.error ?? new Error('the file could not be read'))
    reader.readAsDataURL(file)
  })
}

export const browserPictureReader: PictureReader = {
  async load(file) {
    const url = await readAsDataUrl(file)
    return await new Promise<HTMLImageElement>((resolve, reject) => {
      const image = new Image()
      image.onload = () => resolve(image)
      image.onerror = () => reject(new Error('the picture could not be decoded'))
      image.src = url
    })
  },
  pixels(image) {
    const width = image.naturalWidth ?? image.width
    const height = image.naturalHeight ?? image.height
    const canvas = document.createElement('canvas')
    canvas.width = width
    canvas.height = height
    const context = canvas.getContext('2d')
    if (!context) return null
    context.drawImage(image, 0, 0)
    const { data } = context.getImageData(0, 0, width, height)
    return { data, width, height }
  },
}

/** Reads the face ID out of a dropped or picked picture of the game's share QR code. */
export async function readQrFromPicture(
  file: File,
  reader: PictureReader = browserPictureReader,
): Promise<QrReadResult> {
  if (!file.type.startsWith('image/')) return { ok: false, message: 'Please upload an image file' }
  let image
  try {
    image = await reader.load(file)
  } catch {
    return { ok: false, message: 'Failed to load image' }
  }
  let pixels
  try {
    pixels = reader.pixels(image)
  } catch (e) {
    // A picture can decode yet be too large for a drawing surface.
    console.error("Failed to read the picture's pixels", e)
    pixels = null
  }
  if (!pixels) return { ok: false, message: 'Failed to process image' }
  const text = decodeQr(pixels)
  return text === null ? { ok: false, message: 'No QR code found in image' } : { ok: true, text }
}
