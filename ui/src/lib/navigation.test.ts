import { describe, expect, it } from 'vitest'
import { navGroups } from '@/shell/navigation'
import { activeNavItem, navGroupsFrom } from './navigation'

describe('activeNavItem', () => {
  it.each([
    ['/', 'Dashboard'],
    ['/timers', 'Timers'],
    ['/tools', 'Calculators'],
    ['/credits', 'Credits'],
  ])('lights the item of %s', (path, label) => {
    expect(activeNavItem(path, navGroups)?.label).toBe(label)
  })

  it.each(['/tools/gear-enhancement', '/timers/', '/nowhere', '/Timers'])('lights nothing on %s', (path) => {
    expect(activeNavItem(path, navGroups)).toBeNull()
  })
})

describe('the rail', () => {
  it('lists the eleven items the routes declare, in display order', () => {
    expect(navGroups.map((g) => [g.title, g.items.map((i) => [i.label, i.path, i.icon])])).toEqual([
      [
        'Platform',
        [
          ['Dashboard', '/', 'house'],
          ['Checklist', '/checklist', 'list-todo'],
          ['Timers', '/timers', 'timer'],
        ],
      ],
      [
        'Tools',
        [
          ['Face Fetcher', '/fetcher', 'scan-face'],
          ['Player Lookup', '/lookup', 'search'],
          ['Calculators', '/tools', 'wrench'],
          ['Map', '/map', 'globe'],
        ],
      ],
      [
        'Community',
        [
          ['Community Faces', '/faces', 'sparkles'],
          ['Saved Favorites', '/favorites', 'heart'],
        ],
      ],
      [
        'Config',
        [
          ['Settings', '/settings', 'settings'],
          ['Credits', '/credits', 'book-open'],
        ],
      ],
    ])
  })

  it('groups in order of first appearance and leaves out routes without an entry', () => {
    const nav = (group: string, label: string) => ({ nav: { group, label, icon: 'x' } })
    expect(
      navGroupsFrom([
        { path: '/a', meta: nav('One', 'A') },
        { path: '/b', meta: nav('Two', 'B') },
        { path: '/hidden' },
        { path: '/c', meta: nav('One', 'C') },
      ]).map((g) => [g.title, g.items.map((i) => i.path)]),
    ).toEqual([
      ['One', ['/a', '/c']],
      ['Two', ['/b']],
    ])
  })
})
