import type { NavGroup } from '@/lib/navigation'

/** The rail's contents, in display order. */
export const navGroups: readonly NavGroup[] = [
  {
    title: 'Platform',
    items: [
      { label: 'Dashboard', path: '/', icon: 'house' },
      { label: 'Checklist', path: '/checklist', icon: 'list-todo' },
      { label: 'Timers', path: '/timers', icon: 'timer' },
    ],
  },
  {
    title: 'Tools',
    items: [
      { label: 'Face Fetcher', path: '/fetcher', icon: 'scan-face' },
      { label: 'Player Lookup', path: '/lookup', icon: 'search' },
      { label: 'Calculators', path: '/tools', icon: 'wrench' },
      { label: 'Map', path: '/map', icon: 'globe' },
    ],
  },
  {
    title: 'Community',
    items: [
      { label: 'Community Faces', path: '/faces', icon: 'sparkles' },
      { label: 'Saved Favorites', path: '/favorites', icon: 'heart' },
    ],
  },
  {
    title: 'Config',
    items: [
      { label: 'Settings', path: '/settings', icon: 'settings' },
      { label: 'Credits', path: '/credits', icon: 'book-open' },
    ],
  },
]
