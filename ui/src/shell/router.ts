import { createRouter, createWebHashHistory, type RouteRecordRaw, type RouterHistory } from 'vue-router'
import type { NavEntry } from '@/lib/navigation'

declare module 'vue-router' {
  interface RouteMeta {
    /** The route's item in the rail; routes without one are reached from their pages. */
    nav?: NavEntry
  }
}

// Each page is its own chunk, fetched on the first visit. The routes are
// listed in the rail's order, which is read from their meta. There is no
// catch-all route: an unknown location leaves the page area empty inside the
// normal frame.
export const routes: RouteRecordRaw[] = [
  {
    path: '/',
    name: 'Dashboard',
    component: () => import('@/pages/dashboard/DashboardPage.vue'),
    meta: { nav: { group: 'Platform', label: 'Dashboard', icon: 'house' } },
  },
  {
    path: '/checklist',
    name: 'Checklist',
    component: () => import('@/pages/checklist/ChecklistPage.vue'),
    meta: { nav: { group: 'Platform', label: 'Checklist', icon: 'list-todo' } },
  },
  {
    path: '/timers',
    name: 'Timers',
    component: () => import('@/pages/timers/TimersPage.vue'),
    meta: { nav: { group: 'Platform', label: 'Timers', icon: 'timer' } },
  },
  {
    path: '/fetcher',
    name: 'FaceFetcher',
    component: () => import('@/pages/fetcher/FaceFetcherPage.vue'),
    meta: { nav: { group: 'Tools', label: 'Face Fetcher', icon: 'scan-face' } },
  },
  {
    path: '/lookup',
    name: 'PlayerLookup',
    component: () => import('@/pages/lookup/PlayerLookupPage.vue'),
    meta: { nav: { group: 'Tools', label: 'Player Lookup', icon: 'search' } },
  },
  {
    // The calculators' page hosts the three calculators in its own page area.
    path: '/tools',
    name: 'Tools',
    component: () => import('@/pages/tools/ToolsPage.vue'),
    meta: { nav: { group: 'Tools', label: 'Calculators', icon: 'wrench' } },
    children: [
      {
        path: 'gear-enhancement',
        name: 'GearEnhancement',
        component: () => import('@/pages/tools/GearEnhancementCalculator.vue'),
      },
      {
        path: 'martial-arts',
        name: 'MartialArts',
        component: () => import('@/pages/tools/MartialArtsCalculator.vue'),
      },
      {
        path: 'mystic-upgrade',
        name: 'MysticUpgrade',
        component: () => import('@/pages/tools/MysticUpgradeCalculator.vue'),
      },
    ],
  },
  {
    path: '/map',
    name: 'Map',
    component: () => import('@/pages/map/MapPage.vue'),
    meta: { nav: { group: 'Tools', label: 'Map', icon: 'globe' } },
  },
  {
    path: '/faces',
    name: 'CommunityFaces',
    component: () => import('@/pages/faces/CommunityFacesPage.vue'),
    meta: { nav: { group: 'Community', label: 'Community Faces', icon: 'sparkles' } },
  },
  {
    path: '/favorites',
    name: 'Favorites',
    component: () => import('@/pages/favorites/FavoritesPage.vue'),
    meta: { nav: { group: 'Community', label: 'Saved Favorites', icon: 'heart' } },
  },
  {
    path: '/settings',
    name: 'Settings',
    component: () => import('@/pages/settings/SettingsPage.vue'),
    meta: { nav: { group: 'Config', label: 'Settings', icon: 'settings' } },
  },
  {
    path: '/credits',
    name: 'Credits',
    component: () => import('@/pages/credits/CreditsPage.vue'),
    meta: { nav: { group: 'Config', label: 'Credits', icon: 'book-open' } },
  },
]

export function createAppRouter(history: RouterHistory = createWebHashHistory()) {
  return createRouter({ history, routes })
}
