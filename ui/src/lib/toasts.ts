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
  showToast(message: string, type?: ToastType, duration?: number): string
  dismissToast(id: string): void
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
