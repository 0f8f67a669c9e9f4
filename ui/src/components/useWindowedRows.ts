import { computed, onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue'
import { columnsAt, drawnRows, sameRows, type ColumnRule, type DrawnRows } from '@/lib/windowing'

/** A card's height before one is measured: about a medium card's. */
const FIRST_GUESS = 300

/** The nearest ancestor that scrolls; null when the window itself scrolls. */
export function scrollingAncestor(element: HTMLElement): HTMLElement | null {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const overflow = getComputedStyle(parent).overflowY
    if (overflow === 'auto' || overflow === 'scroll') return parent
  }
  return null
}

export interface WindowedRowsOptions {
  /** The element that holds the rows; its position in the scrolling area is read from it. */
  list: Ref<HTMLElement | null>
  count: Ref<number>
  /** Columns by viewport width, the same breakpoints as the style sheet's. */
  columns: Ref<readonly ColumnRule[]>
  /** The space between rows, in pixels. */
  gap: number
  /** Rows drawn beyond the visible part on each side. */
  overscan: number
}

/**
 * The rows of a list to draw while its scrolling area moves, the window
 * resizes or the list grows. Row heights are read from the first drawn
 * card whenever its size changes (all cards of a list share a height).
 */
export function useWindowedRows(options: WindowedRowsOptions) {
  const viewportWidth = ref(typeof window === 'undefined' ? 0 : window.innerWidth)
  const columns = computed(() => columnsAt(options.columns.value, viewportWidth.value))
  const rowHeight = ref(FIRST_GUESS)
  // The visible part of the scrolling area, from the list's top edge.
  const visibleTop = ref(0)
  const visibleHeight = ref(typeof window === 'undefined' ? 0 : window.innerHeight)

  // The same object while nothing of it changes (a scroll within a row), so
  // nothing drawn from it is rendered again.
  const rows = computed<DrawnRows>((previous) => {
    const next = drawnRows(
      { count: options.count.value, columns: columns.value, rowHeight: rowHeight.value, gap: options.gap },
      { top: visibleTop.value, height: visibleHeight.value },
      options.overscan,
    )
    return previous !== undefined && sameRows(previous, next) ? previous : next
  })

  let scroller: HTMLElement | null = null
  let scrollTarget: EventTarget | null = null
  let resizeObserver: ResizeObserver | null = null
  let measured: Element | null = null

  function readPosition() {
    const list = options.list.value
    if (!list) return
    const areaTop = scroller ? scroller.getBoundingClientRect().top : 0
    visibleTop.value = areaTop - list.getBoundingClientRect().top
    visibleHeight.value = scroller ? scroller.clientHeight : window.innerHeight
  }

  // The first drawn card stands for every row.
  function measureRow() {
    const card = options.list.value?.querySelector(':scope > * > *') ?? null
    if (card !== measured) {
      if (measured) resizeObserver?.unobserve(measured)
      measured = card
      if (card) resizeObserver?.observe(card)
    }
    if (card instanceof HTMLElement && card.offsetHeight > 0) rowHeight.value = card.offsetHeight
  }

  function onResize() {
    viewportWidth.value = window.innerWidth
    readPosition()
  }

  onMounted(() => {
    const list = options.list.value
    if (!list) return
    scroller = scrollingAncestor(list)
    scrollTarget = scroller ?? window
    scrollTarget.addEventListener('scroll', readPosition, { passive: true })
    window.addEventListener('resize', onResize)
    if (typeof ResizeObserver !== 'undefined') {
      resizeObserver = new ResizeObserver(() => {
        measureRow()
        readPosition()
      })
      resizeObserver.observe(list)
    }
    readPosition()
    measureRow()
  })
  onBeforeUnmount(() => {
    scrollTarget?.removeEventListener('scroll', readPosition)
    window.removeEventListener('resize', onResize)
    resizeObserver?.disconnect()
  })

  // Other drawn cards after a scroll, a growing list or new columns: the
  // first of them is the one measured from now on.
  // A list that only grows below the view is not measured again.
  watch([() => rows.value.start, () => rows.value.end, columns], () => queueMicrotask(measureRow), {
    flush: 'post',
  })

  return {
    columns,
    rows,
    /** Reads the scrolling area again (after the page was shown again, or the list moved within it). */
    refresh: () => {
      viewportWidth.value = typeof window === 'undefined' ? 0 : window.innerWidth
      readPosition()
      measureRow()
    },
  }
}
