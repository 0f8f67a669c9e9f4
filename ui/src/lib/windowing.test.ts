import { describe, expect, it } from 'vitest'
import { columnsAt, drawnRows, rowCount } from './windowing'

const medium = [
  { minWidth: 640, columns: 2 },
  { minWidth: 1024, columns: 3 },
  { minWidth: 1280, columns: 4 },
  { minWidth: 1536, columns: 5 },
]

describe('columns by window width', () => {
  it.each([
    [320, 1],
    [639, 1],
    [640, 2],
    [1023, 2],
    [1024, 3],
    [1920, 5],
  ])('at %i px: %i', (width, columns) => {
    expect(columnsAt(medium, width)).toBe(columns)
  })

  it('takes the widest rule reached whatever their order, and one column without rules', () => {
    expect(columnsAt([...medium].reverse(), 1300)).toBe(4)
    expect(columnsAt([], 1920)).toBe(1)
    expect(columnsAt([{ minWidth: 0, columns: 0 }], 800)).toBe(1)
  })
})

describe('rows drawn', () => {
  // Rows of 300 px with 20 px gaps: a pitch of 320 px.
  const grid = (count: number, columns = 4) => ({ count, columns, rowHeight: 300, gap: 20 })

  it.each([
    // scroll offset from the grid's top, visible height, overscan → first and last item drawn
    ['the top of the list', 0, 600, 1, [0, 12]],
    ['the middle, rows 10 to 12 seen', 3300, 600, 1, [36, 56]],
    ['one row exactly, edge to edge', 3200, 320, 0, [40, 44]],
    ['the grid still below the visible part', -500, 600, 1, [0, 8]],
    ['the end of the list', 100_000, 600, 2, [400, 400]],
  ] as const)('at %s', (_, top, height, overscan, [start, end]) => {
    const rows = drawnRows(grid(400), { top, height }, overscan)
    expect([rows.start, rows.end]).toEqual([start, end])
  })

  it('keeps the whole list height as space around the drawn rows', () => {
    for (const top of [-2000, 0, 1234, 3300, 31_000, 40_000]) {
      const rows = drawnRows(grid(398), { top, height: 700 }, 2)
      const drawnRowsCount = rowCount(rows.end - rows.start, 4)
      const drawnHeight = drawnRowsCount === 0 ? 0 : drawnRowsCount * 320 - 20
      expect(rows.total).toBe(100 * 320 - 20)
      expect(rows.before + drawnHeight + rows.after).toBe(rows.total)
      // Drawn rows sit where they would in the whole grid.
      if (drawnRowsCount > 0) expect(rows.before).toBe((rows.start / 4) * 320)
    }
  })

  it('draws the short last row whole and nothing past the list', () => {
    const rows = drawnRows(grid(10), { top: 0, height: 5000 }, 3)
    expect(rows).toEqual({ start: 0, end: 10, before: 0, after: 0, total: 3 * 320 - 20 })
  })

  it('draws nothing for an empty list', () => {
    expect(drawnRows(grid(0), { top: 0, height: 800 }, 2)).toEqual({ start: 0, end: 0, before: 0, after: 0, total: 0 })
  })

  it('follows a resize: more columns draw more items per row and shorten the list', () => {
    const narrow = drawnRows(grid(1200, 2), { top: 0, height: 1000 }, 1)
    const wide = drawnRows(grid(1200, 5), { top: 0, height: 1000 }, 1)
    expect([narrow.start, narrow.end, narrow.total]).toEqual([0, 10, 600 * 320 - 20])
    expect([wide.start, wide.end, wide.total]).toEqual([0, 25, 240 * 320 - 20])
  })

  it('follows a growing list: the drawn rows stay those in view, only the space below grows', () => {
    const before = drawnRows(grid(144), { top: 6400, height: 900 }, 2)
    const after = drawnRows(grid(1200), { top: 6400, height: 900 }, 2)
    expect([after.start, after.end, after.before]).toEqual([before.start, before.end, before.before])
    expect(after.after - before.after).toBe((300 - 36) * 320)
  })
})
