import { describe, expect, it } from 'vitest'
import { isMissingAddress } from './serviceAddress'

describe('isMissingAddress', () => {
  it.each([
    [
      'Network error: no address is configured for the community service: set community_url in services.toml or the environment variable ZYPHOR_COMMUNITY_URL',
      true,
    ],
    ['Network error: Connection refused', false],
    ['Parse error: expected value at line 1 column 1', false],
    [undefined, false],
    [{ message: 'no address is configured for the x' }, false],
  ])('%j → %s', (message, expected) => {
    expect(isMissingAddress(message)).toBe(expected)
  })
})
