import type { ShellTable } from './commands'
import { post } from './host'

function shell<K extends keyof ShellTable>(name: K, args: ShellTable[K]['args']): Promise<ShellTable[K]['result']> {
  return post('shell', name, args) as Promise<ShellTable[K]['result']>
}

export const minimizeWindow = () => shell('minimize', {})
export const toggleMaximizeWindow = () => shell('toggle_maximize', {})
export const closeWindow = () => shell('close', {})
export const isWindowMaximized = () => shell('is_maximized', {})
export const startDraggingWindow = () => shell('start_dragging', {})
export const openUrl = (url: string) => shell('open_url', { url })

/** The native save dialog; resolves with null when the user cancels it. */
export const showSaveDialog = (options: ShellTable['save_dialog']['args']) => shell('save_dialog', options)

/** The native dialog for opening a file; resolves with null when the user cancels it. */
export const showOpenDialog = (options: ShellTable['open_dialog']['args']) => shell('open_dialog', options)
