import { describe, expect, it } from 'vitest'
import { navGroups } from '@/shell/navigation'
import { railShortcuts, shortcutFor, type KeyPress } from './shortcuts'

const press = (key: string, modifiers: Partial<KeyPress> = { ctrlKey: true }): KeyPress => ({
  key,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  shiftKey: false,
  ...modifiers,
})

describe('keyboard shortcuts', () => {
  it.each([
    ['1', { kind: 'open', path: '/' }],
    ['3', { kind: 'open', path: '/timers' }],
    ['8', { kind: 'open', path: '/faces' }],
    ['9', { kind: 'open', path: '/favorites' }],
    [',', { kind: 'open', path: '/settings' }],
    ['f', { kind: 'find' }],
    ['F', { kind: 'find' }],
    ['0', null],
    ['v', null],
  ])('Ctrl+%s → %j', (key, action) => {
    expect(shortcutFor(press(key), navGroups)).toEqual(action)
  })

  it.each([
    ['without Ctrl', {}],
    ['with Shift too', { ctrlKey: true, shiftKey: true }],
    ['with Alt too', { ctrlKey: true, altKey: true }],
  ])('ignores a digit %s', (_, modifiers) => {
    expect(shortcutFor(press('1', modifiers), navGroups)).toBeNull()
  })

  it("names each rail page's shortcut, Settings by Ctrl+, and Credits by none", () => {
    const shortcuts = railShortcuts(navGroups)
    expect(shortcuts.get('/')).toBe('Ctrl+1')
    expect(shortcuts.get('/favorites')).toBe('Ctrl+9')
    expect(shortcuts.get('/settings')).toBe('Ctrl+,')
    expect(shortcuts.has('/credits')).toBe(false)
    expect(shortcuts.size).toBe(10)
  })
})
