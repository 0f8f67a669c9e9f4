/**
 * The countdown text of the Timers page: "2d 3h 15m" from a day on,
 * "0h 4m 9s" below it, and "0h 0m 0s" once the moment has passed.
 */
export function formatRemaining(ms: number): string {
  if (!(ms > 0)) return '0h 0m 0s'
  const s = Math.floor(ms / 1000)
  const d = Math.floor(s / 86_400)
  const h = Math.floor((s % 86_400) / 3600)
  const m = Math.floor((s % 3600) / 60)
  const r = s % 60
  return d > 0 ? `${d}d ${h}h ${m}m` : `${h}h ${m}m ${r}s`
}
