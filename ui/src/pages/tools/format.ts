// Amounts are shown with the digit grouping of the system's locale.

/**
 * The locale to group digits in. A system set to the "C" or "POSIX" locale
 * names no language; the web view then reports the POSIX variant of US
 * English, which writes 285100 without separators. Such a system gets plain
 * US English grouping instead.
 */
export function groupingLocale(systemLocale: string): string {
  return systemLocale.replace(/-va-posix/, '').replace(/-u$/, '')
}

const grouping = new Intl.NumberFormat(groupingLocale(new Intl.NumberFormat().resolvedOptions().locale))

export function formatAmount(value: number): string {
  return grouping.format(value)
}
