// What raising gear, a martial art or a mystic skill costs. Each calculation
// takes its cost tables and the player's inputs and returns the bill; the
// tables themselves belong to the calculators' page.

/** One line of a bill: a material key and how many are needed. */
export interface MaterialAmount {
  key: string
  amount: number
}

/**
 * Adds up materials in the order each was first needed. Nothing is recorded
 * for an amount of 0, so a bill never lists a material it does not need.
 */
class Tally {
  private readonly amounts = new Map<string, number>()

  add(key: string, amount: number | undefined) {
    if (!amount) return
    this.amounts.set(key, (this.amounts.get(key) ?? 0) + amount)
  }

  list(): MaterialAmount[] {
    return [...this.amounts].map(([key, amount]) => ({ key, amount }))
  }
}

const NAME_PREFIXES = ['items.', 'mystic_skill.']

/**
 * The name shown for a dotted key: "items.fat_tail_sheepskin" reads
 * Fat Tail Sheepskin. Names are made from the key, never looked up, so a key
 * without a known prefix ("Oscillating Jade") shows as it stands.
 */
export function displayName(key: string): string {
  const prefix = NAME_PREFIXES.find((p) => key.includes(p))
  if (prefix === undefined) return key
  return key
    .replace(prefix, '')
    .replaceAll('_', ' ')
    .replace(/(^|\s)(\S)/g, (_, space: string, letter: string) => space + letter.toUpperCase())
}

/**
 * A typed level or rank as the calculators count it: whole, and inside the
 * field's range. Anything that is not a number (an emptied field) counts as
 * the lowest value.
 */
export function clampLevel(value: unknown, min: number, max: number): number {
  const number = typeof value === 'number' ? value : typeof value === 'string' ? Number(value) : NaN
  if (Number.isNaN(number)) return min
  return Math.min(max, Math.max(min, Math.trunc(number)))
}

// ---- Gear enhancement ----

export const GEAR_MIN_LEVEL = 0
export const GEAR_MAX_LEVEL = 35
/** The one material every slot shares. */
export const OSCILLATING_JADE = 'Oscillating Jade'

export interface GearSlot {
  id: string
  name: string
  icon: string
  standardMaterial: string
  breakthroughMaterial1: string
  breakthroughMaterial2: string
}

/** The cost of reaching `level` from the level below it. */
export interface GearLevelCost {
  level: number
  oscillatingJade: number
  coin: number
  standard?: number
  breakthrough1?: number
  breakthrough2?: number
  requiredGearTier?: number
}

export interface CoinAndMaterials {
  coin: number
  materials: MaterialAmount[]
}

export function gearEnhancementCost(
  levels: readonly GearLevelCost[],
  slot: GearSlot,
  current: unknown,
  target: unknown,
): CoinAndMaterials {
  const from = clampLevel(current, GEAR_MIN_LEVEL, GEAR_MAX_LEVEL)
  const to = clampLevel(target, GEAR_MIN_LEVEL, GEAR_MAX_LEVEL)
  const tally = new Tally()
  let coin = 0
  for (const step of levels) {
    if (step.level <= from || step.level > to) continue
    coin += step.coin
    tally.add(OSCILLATING_JADE, step.oscillatingJade)
    tally.add(slot.standardMaterial, step.standard)
    tally.add(slot.breakthroughMaterial1, step.breakthrough1)
    tally.add(slot.breakthroughMaterial2, step.breakthrough2)
  }
  return { coin, materials: tally.list() }
}

// ---- Martial arts ----

export const MARTIAL_ART_MIN_LEVEL = 1
export const MARTIAL_ART_MAX_LEVEL = 80

export interface MartialArt {
  id: string
  label: string
  tipsMaterial: string
  greenMaterial: string
  blueMaterial: string
}

/** Every level from `from` to `to` costs this much coin and green material. */
export interface MartialArtBracket {
  from: number
  to: number
  coin: number
  green?: number
}

/** The extra cost of passing `level`. */
export interface MartialArtBreakthrough {
  level: number
  coin?: number
  tips?: number
  blue?: number
}

export interface MartialArtCost extends CoinAndMaterials {
  breakthroughs: MartialArtBreakthrough[]
}

export function martialArtCost(
  brackets: readonly MartialArtBracket[],
  breakthroughs: readonly MartialArtBreakthrough[],
  art: MartialArt,
  current: unknown,
  target: unknown,
): MartialArtCost {
  const from = clampLevel(current, MARTIAL_ART_MIN_LEVEL, MARTIAL_ART_MAX_LEVEL)
  const to = clampLevel(target, MARTIAL_ART_MIN_LEVEL, MARTIAL_ART_MAX_LEVEL)
  const tally = new Tally()
  let coin = 0
  for (let level = from + 1; level <= to; level++) {
    const bracket = brackets.find((b) => b.from <= level && level <= b.to)
    if (!bracket) continue
    coin += bracket.coin
    tally.add(art.greenMaterial, bracket.green)
  }
  const passed = breakthroughs.filter((b) => from < b.level && b.level <= to)
  for (const breakthrough of passed) {
    coin += breakthrough.coin ?? 0
    tally.add(art.tipsMaterial, breakthrough.tips)
    tally.add(art.blueMaterial, breakthrough.blue)
  }
  return { coin, materials: tally.list(), breakthroughs: passed }
}

// ---- Mystic skills ----

export const MYSTIC_MIN_TIER = 1
export const MYSTIC_MAX_TIER = 4
export const MYSTIC_MIN_RANK = 0
/** Ranks per tier. The tier table carries its own count, which the game does not vary. */
export const MYSTIC_MAX_RANK = 10
export const EBON_IRON_LEVELS = [1, 2, 3, 4] as const

export interface MysticSkill {
  id: string
  upgradeable: boolean
  category: string
  role: string
  breakthroughMaterial?: string
}

export interface MysticTier {
  tier: number
  ebonIronLevel: number
  ironPerRank: number
  /** Items of the skill's material needed at rank 10 to move on to the next tier. */
  breakthroughItems?: number
  ranks: number
}

export interface MysticPosition {
  tier: unknown
  rank: unknown
}

export interface MysticUpgradeCost {
  /** Ebon Iron needed, by iron level 1 to 4. */
  iron: Record<number, number>
  /** Breakthrough items of the skill's own material. */
  herbs: number
}

export function mysticUpgradeCost(
  tiers: readonly MysticTier[],
  current: MysticPosition,
  target: MysticPosition,
): MysticUpgradeCost {
  const fromTier = clampLevel(current.tier, MYSTIC_MIN_TIER, MYSTIC_MAX_TIER)
  const fromRank = clampLevel(current.rank, MYSTIC_MIN_RANK, MYSTIC_MAX_RANK)
  const toTier = clampLevel(target.tier, MYSTIC_MIN_TIER, MYSTIC_MAX_TIER)
  const toRank = clampLevel(target.rank, MYSTIC_MIN_RANK, MYSTIC_MAX_RANK)
  const iron: Record<number, number> = Object.fromEntries(EBON_IRON_LEVELS.map((level) => [level, 0]))
  let herbs = 0
  for (let tierNumber = fromTier; tierNumber <= toTier; tierNumber++) {
    const tier = tiers.find((t) => t.tier === tierNumber)
    if (!tier) continue
    const first = tierNumber === fromTier ? fromRank + 1 : 1
    const last = tierNumber === toTier ? toRank : MYSTIC_MAX_RANK
    for (let rank = first; rank <= last; rank++) {
      iron[tier.ebonIronLevel] = (iron[tier.ebonIronLevel] ?? 0) + tier.ironPerRank
      // The breakthrough is paid only for a tier the upgrade goes beyond.
      if (rank === MYSTIC_MAX_RANK && tierNumber < toTier && tier.breakthroughItems) herbs += tier.breakthroughItems
    }
  }
  return { iron, herbs }
}
