/**
 * The section the status bar names for a route path: "Dashboard" at the start
 * page, otherwise the last path segment with its first hyphen turned into a
 * blank ("/tools/martial-arts" gives "martial arts"; the status bar capitalises
 * the words by style), or "Ready" when that segment is empty.
 */
export function sectionName(path: string): string {
  if (path === '/') return 'Dashboard'
  const segment = path.slice(path.lastIndexOf('/') + 1)
  return segment === '' ? 'Ready' : segment.replace('-', ' ')
}
