// How the Player Lookup page writes the members of a player record. The
// record comes from the player service: every member is optional and may
// have any JSON type, so each reader takes what it can and falls back.

/** A member's plain text: text as it is, numbers and booleans written out, anything else empty. */
export function textOf(value: unknown): string {
  if (typeof value === 'string') return value
  if (typeof value === 'number' || typeof value === 'boolean') return String(value)
  return ''
}

const isNonZeroNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value !== 0

/** "online_time" (seconds) as whole hours with the locale's grouping; "0" when unknown. */
export function playTimeHours(onlineTime: unknown, locale?: string): string {
  if (!isNonZeroNumber(onlineTime)) return '0'
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(onlineTime / 3600)
}

/** "create_time" (seconds since 1970) as a date like Jan 5, 2025 in the local zone; "Unknown" when unknown. */
export function joinedDate(createTime: unknown, timeZone?: string): string {
  if (!isNonZeroNumber(createTime)) return 'Unknown'
  const date = new Date(createTime * 1000)
  if (Number.isNaN(date.getTime())) return 'Unknown'
  return date.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric', timeZone })
}

/** "max_xiuwei_kungfu" with the locale's grouping, then " Power". */
export function powerText(power: unknown, locale?: string): string {
  const value = typeof power === 'number' && Number.isFinite(power) ? power : 0
  return `${new Intl.NumberFormat(locale).format(value)} Power`
}

/** 1 is male; every other value, absent included, female. */
export function bodyTypeLabel(bodyType: unknown): 'Male' | 'Female' {
  return bodyType === 1 ? 'Male' : 'Female'
}

/**
 * The Steam ID as text, or null when the tile is hidden. The native side
 * hands numeric IDs over as their decimal text; a number that still arrives
 * is used only while it is exact, since a rounded ID would link another
 * account.
 */
export function steamIdText(value: unknown): string | null {
  if (typeof value === 'string') return value === '' ? null : value
  if (typeof value === 'number' && Number.isSafeInteger(value)) return String(value)
  return null
}

/** The link text: ".." and the last four characters of the ID. */
export function steamLinkText(id: string): string {
  return '..' + Array.from(id).slice(-4).join('')
}

/** The account's public profile page on the Steam community site. */
export function steamProfileUrl(id: string): string {
  return `https://steamcommunity.com/profiles/${encodeURIComponent(id)}`
}
