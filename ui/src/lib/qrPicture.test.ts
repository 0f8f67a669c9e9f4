import { describe, expect, it } from 'vitest'
import { FACE_URL_QR_TEXT, qrPixels } from '@/testing/qrFixture'
import { decodeQr, readQrFromPicture, type PictureReader } from './qrPicture'

const picture = (type = 'image/png') => new File([new Uint8Array([1, 2, 3])], 'shot.png', { type })

function reader(overrides: Partial<PictureReader>): PictureReader {
  const image = { width: 1, height: 1 } as unknown as HTMLImageElement
  return { load: async () => image, pixels: () => qrPixels(), ...overrides }
}

describe('decodeQr', () => {
  it('reads dark-on-light and light-on-dark codes', () => {
    expect(decodeQr(qrPixels(false))).toBe(FACE_URL_QR_TEXT)
    expect(decodeQr(qrPixels(true))).toBe(FACE_URL_QR_TEXT)
  })

  it('finds nothing in a blank picture', () => {
    const data = new Uint8ClampedArray(64 * 64 * 4).fill(255)
    expect(decodeQr({ data, width: 64, height: 64 })).toBeNull()
  })
})

describe('readQrFromPicture', () => {
  it('gives the decoded text of a QR screenshot', async () => {
    expect(await readQrFromPicture(picture(), reader({}))).toEqual({ ok: true, text: FACE_URL_QR_TEXT })
  })

  it.each<[string, File, Partial<PictureReader>, string]>([
    ['a file that is not a picture', picture('text/plain'), {}, 'Please upload an image file'],
    ['a file without a media type', picture(''), {}, 'Please upload an image file'],
    [
      'a picture that does not decode',
      picture(),
      { load: () => Promise.reject(new Error('bad')) },
      'Failed to load image',
    ],
    ['no drawing context', picture(), { pixels: () => null }, 'Failed to process image'],
    [
      'a picture without a code',
      picture(),
      { pixels: () => ({ data: new Uint8ClampedArray(32 * 32 * 4).fill(200), width: 32, height: 32 }) },
      'No QR code found in image',
    ],
  ])('reports %s', async (_, file, overrides, message) => {
    expect(await readQrFromPicture(file, reader(overrides))).toEqual({ ok: false, message })
  })
})
