import { describe, expect, it } from 'vitest'
import { countOf } from './plural'

describe('countOf', () => {
  it.each([
    [0, 'favorite', undefined, '0 favorites'],
    [1, 'favorite', undefined, '1 favorite'],
    [2, 'favorite', undefined, '2 favorites'],
    [21, 'favorite', undefined, '21 favorites'],
    [1, 'entry', 'entries', '1 entry'],
    [3, 'entry', 'entries', '3 entries'],
  ])('%d %s', (count, singular, plural, text) => {
    expect(countOf(count, singular, plural)).toBe(text)
  })
})
