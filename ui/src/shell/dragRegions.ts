import { startDraggingWindow, toggleMaximizeWindow } from './window'

export const DRAG_REGION_ATTRIBUTE = 'data-drag-region'

function isDragRegion(target: EventTarget | null): boolean {
  // Only the marked element itself: its buttons and other children keep their
  // own clicks.
  return target instanceof Element && target.hasAttribute(DRAG_REGION_ATTRIBUTE)
}

function quietly(operation: () => Promise<unknown>): void {
  operation().catch((e: unknown) => console.warn('Window operation failed:', e))
}

/**
 * Lets the frameless window be moved by its drag regions: a primary-button
 * press starts a move, a double click toggles maximized.
 *
 * The double click is read from the second press (its click count is 2), not
 * from a dblclick event: the first press hands the pointer to the window
 * manager for the move, after which the web view does not reliably report a
 * dblclick. Returns a function that removes the listener.
 */
export function installDragRegions(root: Document | HTMLElement = document): () => void {
  const onMouseDown = (event: Event) => {
    const e = event as MouseEvent
    if (e.button !== 0 || !isDragRegion(e.target)) return
    if (e.detail === 2) quietly(toggleMaximizeWindow)
    else quietly(startDraggingWindow)
  }
  root.addEventListener('mousedown', onMouseDown)
  return () => root.removeEventListener('mousedown', onMouseDown)
}
