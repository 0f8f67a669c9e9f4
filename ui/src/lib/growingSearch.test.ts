import { describe, expect, it } from 'vitest'
import { extendsList, growingSearch } from './growingSearch'

const item = (name: string) => ({ name })
const names = (list: readonly { name: string }[]) => list.map((i) => i.name)

describe('extendsList', () => {
  const a = item('a')
  const b = item('b')
  const c = item('c')
  it.each([
    ['the same list', [a, b], [a, b], true],
    ['items added at the end', [a, b, c], [a, b], true],
    ['anything from nothing', [a], [], true],
    ['a shorter list', [a], [a, b], false],
    ['a list read afresh (new objects)', [item('a'), item('b'), c], [a, b], false],
    ['the last item removed, another added', [a, c], [a, b], false],
  ])('%s: %j', (_, list, before, expected) => {
    expect(extendsList(list, before)).toBe(expected)
  })
})

describe('growingSearch', () => {
  it('searches only the new items of a growing list and keeps the answer while nothing new matches', () => {
    let made = 0
    const search = growingSearch((i: { name: string }) => {
      made++
      return i.name
    })
    const first = [item('Lin'), item('Mo'), item('Alina')]
    expect(names(search(first, 'lin'))).toEqual(['Lin', 'Alina'])
    expect(made).toBe(3)

    const grown = [...first, item('Kalin'), item('Mo')]
    const answer = search(grown, 'lin')
    expect(names(answer)).toEqual(['Lin', 'Alina', 'Kalin'])
    expect(made).toBe(5)

    const again = [...grown, item('Zan')]
    expect(search(again, 'lin')).toBe(answer)
    expect(search(again, 'lin')).toBe(answer)
    expect(made).toBe(6)

    // A new query searches the whole list, its texts already made.
    expect(names(search(again, 'mo'))).toEqual(['Mo', 'Mo'])
    expect(made).toBe(6)
  })

  it('starts over for a list read afresh or made shorter', () => {
    const search = growingSearch((i: { name: string }) => i.name)
    const list = [item('Lin'), item('Mo'), item('Lina')]
    expect(names(search(list, 'lin'))).toEqual(['Lin', 'Lina'])
    expect(names(search([list[0]!, list[1]!], 'lin'))).toEqual(['Lin'])
    expect(names(search([item('Mo'), item('Lin')], 'lin'))).toEqual(['Lin'])
    expect(search([], 'lin')).toEqual([])
  })
})
