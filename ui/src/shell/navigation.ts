import { navGroupsFrom, type NavGroup } from '@/lib/navigation'
import { routes } from './router'

/** The rail's contents, in display order, as the routes declare them. */
export const navGroups: readonly NavGroup[] = navGroupsFrom(routes)
