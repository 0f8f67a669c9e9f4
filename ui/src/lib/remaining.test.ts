import { describe, expect, it } from 'vitest'
import { formatRemaining } from './remaining'

describe('formatRemaining', () => {
  it.each([
    [86_399_999, '23h 59m 59s'],
    [86_400_000, '1d 0h 0m'],
    [2 * 86_400_000 + 3 * 3_600_000 + 15 * 60_000 + 59_999, '2d 3h 15m'],
    [4 * 60_000 + 9_999, '0h 4m 9s'],
    [999, '0h 0m 0s'],
    [0, '0h 0m 0s'],
    [-5_000, '0h 0m 0s'],
    [Number.NaN, '0h 0m 0s'],
  ])('%d ms reads %s', (ms, text) => {
    expect(formatRemaining(ms)).toBe(text)
  })
})
