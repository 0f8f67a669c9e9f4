import { nextTick, onBeforeUnmount, reactive } from 'vue'

/**
 * The card descriptions cut after two lines, and the ones the player opened
 * in full. A "more" control is offered only where the cut hides something,
 * which depends on the card's width, so each description is measured again
 * whenever its size changes.
 */
export function useClampedDescriptions() {
  const clamped = reactive(new Set<string>())
  const expanded = reactive(new Set<string>())
  const elements = new Map<string, HTMLElement>()
  const resizes = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measureAll)

  function measure(id: string) {
    const el = elements.get(id)
    // An opened description keeps its control, so it can be closed again.
    if (!el || expanded.has(id)) return
    if (el.scrollHeight > el.clientHeight + 1) clamped.add(id)
    else clamped.delete(id)
  }

  function measureAll() {
    for (const id of elements.keys()) measure(id)
  }

  /** Template ref of the description of task `id`. */
  function track(id: string, el: Element | null) {
    const known = elements.get(id)
    if (el === known) return
    if (known) resizes?.unobserve(known)
    if (el instanceof HTMLElement) {
      elements.set(id, el)
      resizes?.observe(el)
      measure(id)
    } else {
      elements.delete(id)
      clamped.delete(id)
    }
  }

  function toggle(id: string) {
    if (expanded.has(id)) {
      expanded.delete(id)
      // The card may have grown wide enough meanwhile to need no cut.
      void nextTick(() => measure(id))
    } else {
      expanded.add(id)
    }
  }

  onBeforeUnmount(() => resizes?.disconnect())

  return { clamped, expanded, track, toggle }
}
