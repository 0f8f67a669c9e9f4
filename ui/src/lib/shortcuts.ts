// The window's keyboard shortcuts: Ctrl+1 … Ctrl+9 open the rail's pages in
// its order, Ctrl+, opens Settings, Ctrl+F goes to the page's main field.
import type { NavGroup } from './navigation'

export const SETTINGS_PATH = '/settings'

export interface KeyPress {
  key: string
  ctrlKey: boolean
  altKey: boolean
  metaKey: boolean
  shiftKey: boolean
}

export type ShortcutAction = { kind: 'open'; path: string } | { kind: 'find' } | null

/** The rail's paths in display order, each with its shortcut's text. */
export function railShortcuts(groups: readonly NavGroup[]): Map<string, string> {
  const shortcuts = new Map<string, string>()
  const paths = groups.flatMap((g) => g.items.map((i) => i.path))
  paths.slice(0, 9).forEach((path, index) => shortcuts.set(path, `Ctrl+${index + 1}`))
  if (paths.includes(SETTINGS_PATH) && !shortcuts.has(SETTINGS_PATH)) shortcuts.set(SETTINGS_PATH, 'Ctrl+,')
  return shortcuts
}

/** What a key press asks of the window, if anything. Only Ctrl alone counts as the modifier. */
export function shortcutFor(press: KeyPress, groups: readonly NavGroup[]): ShortcutAction {
  if (!press.ctrlKey || press.altKey || press.metaKey || press.shiftKey) return null
  if (press.key === ',') return { kind: 'open', path: SETTINGS_PATH }
  if (press.key.toLowerCase() === 'f') return { kind: 'find' }
  if (/^[1-9]$/.test(press.key)) {
    const paths = groups.flatMap((g) => g.items.map((i) => i.path))
    const path = paths[Number(press.key) - 1]
    return path ? { kind: 'open', path } : null
  }
  return null
}

/** The list the Settings page shows. */
export const SHORTCUT_LIST: readonly { keys: string; does: string }[] = [
  { keys: 'Ctrl+1 … Ctrl+9', does: 'Open the pages in the order of the side bar' },
  { keys: 'Ctrl+,', does: 'Open Settings' },
  { keys: 'Ctrl+Q', does: 'Quit, also when the program keeps running in the tray' },
  { keys: 'Ctrl+F', does: "Go to the page's search or code field" },
  { keys: 'Escape', does: 'Clear that field, or close an open dialog' },
  { keys: 'Ctrl+V', does: 'Paste a QR screenshot or a face code on the Face Fetcher' },
  { keys: 'Tab, Shift+Tab', does: 'Move between buttons, cards, switches and fields' },
  { keys: 'Enter, Space', does: 'Press the focused button, or tick the focused task' },
]
