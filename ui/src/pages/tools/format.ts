// Amounts are shown with the digit grouping of the system's locale.
const grouping = new Intl.NumberFormat()

export function formatAmount(value: number): string {
  return grouping.format(value)
}
