import { createToastList } from '@/lib/toasts'

export type { Toast, ToastType } from '@/lib/toasts'

// The one toast list of the document, shared by every page.
const list = createToastList()

export const toasts = list.toasts
export const { showToast, dismissToast } = list
