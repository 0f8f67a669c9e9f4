import { reactive } from 'vue'

export type ToastType = 'success' | 'error' | 'info'

export interface Toast {
  id: string
  message: string
  type: ToastType
  /** Milliseconds until it goes by itself; 0 or less keeps it until closed. */
  duration: number
}

export interface ToastList {
  readonly toasts: Toast[]
  showToast: (message: string, type?: ToastType, duration?: number) => string
  dismissToast: (id: string) => void
}

const ID_LENGTH = 7

/** Seven base-36 characters of a random fraction. */
export function randomToastId(random: () => number = Math.random): string {
  return random()
    .toString(36)
    .slice(2, 2 + ID_LENGTH)
    .padEnd(ID_LENGTH, '0')
}

export function createToastList(random: () => number = Math.random): ToastList {
  const toasts = reactive<Toast[]>([])

  function dismissToast(id: string): void {
    const index = toasts.findIndex((t) => t.id === id)
    if (index !== -1) toasts.splice(index, 1)
  }

  function showToast(message: string, type: ToastType = 'info', duration = 3000): string {
    // A repeated id would let one toast's timer remove another.
    let id = randomToastId(random)
    while (toasts.some((t) => t.id === id)) id = randomToastId()
    toasts.push({ id, message, type, duration })
    if (duration > 0) setTimeout(() => dismissToast(id), duration)
    return id
  }

  return { toasts, showToast, dismissToast }
}

export interface Box {
  left: number
  top: number
  right: number
  bottom: number
}

export type ToastCorner = 'bottom' | 'top'

/** Where the toast stack sits: its distance from the window's edges. */
export const TOAST_MARGIN = 16
/** Below the title bar, when the stack moves up. */
export const TOAST_TOP = 48

function overlaps(a: Box, b: Box): boolean {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom
}

/**
 * The corner of the toast stack: bottom right as usual, or top right when at
 * the bottom it would cover what the player just used (the Copy button whose
 * toast it is, say), unless the top would cover it as well.
 */
export function toastCorner(
  stack: { width: number; height: number },
  view: { width: number; height: number },
  used: Box | null,
): ToastCorner {
  if (used === null) return 'bottom'
  const right = view.width - TOAST_MARGIN
  const left = right - stack.width
  const bottom: Box = {
    left,
    right,
    bottom: view.height - TOAST_MARGIN,
    top: view.height - TOAST_MARGIN - stack.height,
  }
  if (!overlaps(bottom, used)) return 'bottom'
  const top: Box = { left, right, top: TOAST_TOP, bottom: TOAST_TOP + stack.height }
  return overlaps(top, used) ? 'bottom' : 'top'
}
