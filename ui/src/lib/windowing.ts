// Which rows of a long grid of cards are drawn. A player who scrolls fifty
// pages of faces, or keeps a hundred thousand favorites, would otherwise
// have every card in the document: each costs layout, a decoded picture and
// memory in the web process, and scrolling slows as the list grows. Drawn
// are the rows that meet the visible part of the scrolling area plus a few
// above and below, so a fast scroll or a Tab to the next card finds it ready;
// the rest of the list is empty space of the height its rows would take.

/** Columns from a viewport width: the widest rule whose minimum the width reaches wins. */
export interface ColumnRule {
  minWidth: number
  columns: number
}

/**
 * The column count of a grid at a viewport width, as the style sheet's
 * breakpoints give it (a width at a breakpoint takes that breakpoint's
 * count). One column when no rule applies.
 */
export function columnsAt(rules: readonly ColumnRule[], viewportWidth: number): number {
  let columns = 1
  let reached = -Infinity
  for (const rule of rules) {
    if (viewportWidth >= rule.minWidth && rule.minWidth >= reached) {
      reached = rule.minWidth
      columns = rule.columns
    }
  }
  return Math.max(1, Math.floor(columns))
}

export interface GridGeometry {
  /** How many items the list holds. */
  count: number
  columns: number
  /** The height of one row of cards, without the gap under it. */
  rowHeight: number
  /** The space between two rows. */
  gap: number
}

export interface VisibleSpan {
  /** The visible part of the scrolling area, from the grid's top edge (negative while the grid is below it). */
  top: number
  height: number
}

export interface DrawnRows {
  /** The first item drawn, and one past the last. */
  start: number
  end: number
  /** The empty space above the first drawn row and below the last. */
  before: number
  after: number
  /** The grid's whole height, as if every row were drawn. */
  total: number
}

/** The number of rows of a list. */
export function rowCount(count: number, columns: number): number {
  return count <= 0 ? 0 : Math.ceil(count / Math.max(1, columns))
}

/**
 * The items to draw for what is visible, with `overscan` extra rows on each
 * side. Nothing is drawn for an empty list or while the grid is far outside
 * the visible part; the heights stay those of the whole list, so the
 * scrolling area keeps its length and its position.
 */
export function drawnRows(grid: GridGeometry, visible: VisibleSpan, overscan: number): DrawnRows {
  const rows = rowCount(grid.count, grid.columns)
  const pitch = Math.max(1, grid.rowHeight + grid.gap)
  const total = rows === 0 ? 0 : rows * pitch - grid.gap
  if (rows === 0) return { start: 0, end: 0, before: 0, after: 0, total }

  const firstSeen = Math.floor(visible.top / pitch)
  // The bottom edge itself belongs to the row below it, which is not yet seen.
  const lastSeen = Math.ceil((visible.top + Math.max(0, visible.height)) / pitch) - 1
  const first = Math.min(rows, Math.max(0, firstSeen - overscan))
  const last = Math.min(rows - 1, Math.max(-1, lastSeen + overscan))
  if (last < first) {
    // Nothing is near: all space, kept above when the grid was scrolled past.
    return first >= rows
      ? { start: grid.count, end: grid.count, before: total, after: 0, total }
      : { start: 0, end: 0, before: 0, after: total, total }
  }
  const start = first * grid.columns
  const end = Math.min(grid.count, (last + 1) * grid.columns)
  const before = first * pitch
  const after = (rows - last - 1) * pitch
  return { start, end, before, after, total }
}

/** Whether two answers of `drawnRows` draw the same and leave the same space. */
export function sameRows(a: DrawnRows, b: DrawnRows): boolean {
  return a.start === b.start && a.end === b.end && a.before === b.before && a.after === b.after && a.total === b.total
}
