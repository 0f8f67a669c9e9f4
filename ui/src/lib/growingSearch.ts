// A text search over a list that grows at its end while it is shown: a
// large favorites collection arrives a stretch at a time, and the player
// may search before it is all in. Each item's lowered text is made once,
// and a stretch added to the list is searched alone, so a search kept
// while the list fills costs the new items only, and a keystroke over the
// whole list one pass of comparisons.

/**
 * Whether `list` is `before` with items added at its end. The lists this
 * serves only ever grow at the end, shrink (a removal) or are replaced by
 * a list read afresh, whose items are all new objects; so the first and
 * the last item of `before`, found in their places, stand for all of it.
 */
export function extendsList<T>(list: readonly T[], before: readonly T[]): boolean {
  if (list.length < before.length) return false
  if (before.length === 0) return true
  return list[0] === before[0] && list[before.length - 1] === before[before.length - 1]
}

/**
 * A search function over growing lists: `search(list, wanted)` answers the
 * items of `list` whose text holds `wanted` (already lowered and trimmed),
 * in list order. The answer is the same array as the last one while
 * nothing new matches, so what is drawn from it is not drawn again.
 */
export function growingSearch<T>(textOf: (item: T) => string) {
  let indexed: readonly T[] = []
  let texts: string[] = []
  let query: string | null = null
  let matches: readonly T[] = []
  let searched = 0 // how many items of `indexed` were searched for `query`

  return function search(list: readonly T[], wanted: string): readonly T[] {
    if (!extendsList(list, indexed)) {
      texts = []
      query = null
    }
    for (let i = texts.length; i < list.length; i++) texts.push(textOf(list[i]!).toLowerCase())
    indexed = list
    if (wanted !== query) {
      query = wanted
      matches = []
      searched = 0
    }
    const found: T[] = []
    for (let i = searched; i < list.length; i++) if (texts[i]!.includes(wanted)) found.push(list[i]!)
    searched = list.length
    if (found.length > 0) matches = matches.length === 0 ? found : matches.concat(found)
    return matches
  }
}
