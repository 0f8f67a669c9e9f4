import { describe, expect, it } from 'vitest'
import { sectionName } from './sectionName'

describe('sectionName', () => {
  it.each([
    ['/', 'Dashboard'],
    ['/timers', 'timers'],
    ['/tools/martial-arts', 'martial arts'],
    ['/tools/gear-enhancement', 'gear enhancement'],
    // Only the first hyphen becomes a blank.
    ['/a/one-two-three', 'one two-three'],
    ['/settings/', 'Ready'],
    ['/no-such-page', 'no such-page'],
  ])('%s names %s', (path, name) => {
    expect(sectionName(path)).toBe(name)
  })
})
