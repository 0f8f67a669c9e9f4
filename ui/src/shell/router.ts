import { createRouter, createWebHashHistory, type RouteRecordRaw, type RouterHistory } from 'vue-router'
import EmptyPage from './EmptyPage'

// Each page is its own chunk, fetched on the first visit. There is no
// catch-all route: an unknown location leaves the page area empty inside the
// normal frame.
export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'Dashboard', component: () => import('@/pages/dashboard/DashboardPage.vue') },
  { path: '/fetcher', name: 'FaceFetcher', component: () => import('@/pages/fetcher/FaceFetcherPage.vue') },
  { path: '/lookup', name: 'PlayerLookup', component: EmptyPage },
  { path: '/faces', name: 'CommunityFaces', component: EmptyPage },
  { path: '/favorites', name: 'Favorites', component: EmptyPage },
  { path: '/settings', name: 'Settings', component: () => import('@/pages/settings/SettingsPage.vue') },
  { path: '/checklist', name: 'Checklist', component: EmptyPage },
  { path: '/timers', name: 'Timers', component: () => import('@/pages/timers/TimersPage.vue') },
  {
    path: '/tools',
    name: 'Tools',
    component: EmptyPage,
    children: [
      { path: 'gear-enhancement', name: 'GearEnhancement', component: EmptyPage },
      { path: 'martial-arts', name: 'MartialArts', component: EmptyPage },
      { path: 'mystic-upgrade', name: 'MysticUpgrade', component: EmptyPage },
    ],
  },
  { path: '/map', name: 'Map', component: () => import('@/pages/map/MapPage.vue') },
  { path: '/credits', name: 'Credits', component: () => import('@/pages/credits/CreditsPage.vue') },
]

export function createAppRouter(history: RouterHistory = createWebHashHistory()) {
  return createRouter({ history, routes })
}
