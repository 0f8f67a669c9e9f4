// RFC 3339 reading for the instants the native host sends. Written out rather
// than left to Date.parse because the host may send up to nine fractional
// digits, which not every web view's Date.parse accepts.

const RFC3339 = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/

/** Milliseconds since 1970 for an RFC 3339 date-time, or null when the text is not one. */
export function parseInstant(text: string): number | null {
  const m = RFC3339.exec(text)
  if (!m) return null
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ]
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) return null
  const dayStart = Date.UTC(year, month - 1, day)
  const check = new Date(dayStart)
  if (check.getUTCFullYear() !== year || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null
  // Milliseconds are all a JavaScript clock can hold; finer digits are dropped.
  const millis = m[7] ? Number(m[7].padEnd(3, '0').slice(0, 3)) : 0
  let offset = 0
  if (m[9]) {
    const oh = Number(m[10])
    const om = Number(m[11])
    if (oh > 23 || om > 59) return null
    offset = (m[9] === '-' ? -1 : 1) * (oh * 60 + om) * 60_000
  }
  return dayStart + ((hour * 60 + minute) * 60 + second) * 1000 + millis - offset
}
