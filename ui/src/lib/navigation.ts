export interface NavItem {
  label: string
  path: string
  /** Name in the shared icon set. */
  icon: string
}

export interface NavGroup {
  title: string
  items: NavItem[]
}

/** What a route declares in its meta to appear in the rail. */
export interface NavEntry {
  group: string
  label: string
  icon: string
}

/** The part of a route record the rail reads. */
export interface NavRoute {
  path: string
  meta?: { nav?: NavEntry }
}

/**
 * The rail's groups from the routes that declare an entry: groups in the order
 * of their first route, items in route order. Routes without an entry (the
 * calculators under "/tools") are not in the rail.
 */
export function navGroupsFrom(routes: readonly NavRoute[]): NavGroup[] {
  const groups: NavGroup[] = []
  for (const route of routes) {
    const nav = route.meta?.nav
    if (!nav) continue
    let group = groups.find((g) => g.title === nav.group)
    if (!group) {
      group = { title: nav.group, items: [] }
      groups.push(group)
    }
    group.items.push({ label: nav.label, path: route.path, icon: nav.icon })
  }
  return groups
}

/**
 * The rail item that matches the current path exactly, or null. Exact matching
 * on purpose: a calculator page under "/tools/…" lights no item.
 */
export function activeNavItem(path: string, groups: readonly NavGroup[]): NavItem | null {
  for (const group of groups) {
    for (const item of group.items) {
      if (item.path === path) return item
    }
  }
  return null
}
