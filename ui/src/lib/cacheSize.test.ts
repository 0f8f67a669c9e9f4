import { describe, expect, it } from 'vitest'
import { formatMegabytes, pictureCount } from './cacheSize'

describe('image cache sizes', () => {
  it.each([
    [0, '0 MB'],
    [1, '< 0.1 MB'],
    [104_857, '< 0.1 MB'],
    [104_858, '0.1 MB'],
    [1024 * 1024, '1.0 MB'],
    [12.46 * 1024 * 1024, '12.5 MB'],
    [1024 * 1024 * 1024, '1,024 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text)
  })

  it('counts pictures in the singular and the plural', () => {
    expect([0, 1, 2, 10_000].map(pictureCount)).toEqual([
      '0 cached pictures',
      '1 cached picture',
      '2 cached pictures',
      '10,000 cached pictures',
    ])
  })
})
