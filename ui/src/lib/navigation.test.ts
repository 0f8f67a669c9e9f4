import { describe, expect, it } from 'vitest'
import { navGroups } from '@/shell/navigation'
import { activeNavItem } from './navigation'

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

  it('lists the eleven rail items in display order', () => {
    expect(navGroups.map((g) => [g.title, g.items.map((i) => i.path)])).toEqual([
      ['Platform', ['/', '/checklist', '/timers']],
      ['Tools', ['/fetcher', '/lookup', '/tools', '/map']],
      ['Community', ['/faces', '/favorites']],
      ['Config', ['/settings', '/credits']],
    ])
  })
})
