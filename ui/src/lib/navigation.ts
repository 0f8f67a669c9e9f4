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
