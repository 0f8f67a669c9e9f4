// The calculations against the page's own tables: the worked values that
// check the tables as a whole, and the edges of each calculation.
import { describe, expect, it } from 'vitest'
import {
  clampLevel,
  displayName,
  gearEnhancementCost,
  martialArtCost,
  mysticUpgradeCost,
  type MaterialAmount,
} from '@/lib/upgradeCosts'
import { gearLevelCosts, gearSlots } from './gearTables'
import { martialArtBrackets, martialArtBreakthroughs, martialArts } from './martialArtsTables'
import { mysticSkills, mysticTiers, upgradeableMysticSkills } from './mysticTables'

const bill = (materials: MaterialAmount[]) => materials.map((m) => [m.key, m.amount])

describe('display names', () => {
  it.each([
    ['items.fat_tail_sheepskin', 'Fat Tail Sheepskin'],
    ['items.beautys_plume', 'Beautys Plume'],
    ['mystic_skill.tai_chi', 'Tai Chi'],
    ['mystic_skill.wallstride_shadowdash', 'Wallstride Shadowdash'],
    ['Oscillating Jade', 'Oscillating Jade'],
    ['gear_enhance.disc', 'gear_enhance.disc'],
  ])('%s shows as %s', (key, name) => {
    expect(displayName(key)).toBe(name)
  })
})

describe('typed levels', () => {
  it.each<[unknown, number, number, number]>([
    [50, 0, 35, 35],
    [-3, 0, 35, 0],
    [0, 1, 80, 1],
    [12.7, 1, 80, 12],
    ['', 1, 80, 1],
    ['7', 0, 10, 7],
    [Number.NaN, 0, 10, 0],
  ])('%j in %i…%i counts as %i', (typed, min, max, counted) => {
    expect(clampLevel(typed, min, max)).toBe(counted)
  })
})

describe('gear enhancement', () => {
  const weapon = gearSlots[0]!
  const helm = gearSlots.find((s) => s.id === 'gear_enhance.helm')!

  it('has eight slots and a cost for every level from 1 to 35', () => {
    expect(gearSlots.map((s) => s.name)).toEqual([
      'Left-Hand Weapon',
      'Right-Hand Weapon',
      'Disc',
      'Pendant',
      'Helm',
      'Armor',
      'Greaves',
      'Bracer',
    ])
    expect(gearLevelCosts.map((l) => l.level)).toEqual(Array.from({ length: 35 }, (_, i) => i + 1))
  })

  it.each<[string, typeof weapon, unknown, unknown, number, [string, number][]]>([
    [
      'the whole way, 0 → 35',
      weapon,
      0,
      35,
      285_100,
      [
        ['Oscillating Jade', 451],
        ['items.raw_ore', 345],
        ['items.lethal_crystal', 3],
        ['items.cold_iron', 29],
      ],
    ],
    [
      'the whole way for armour slots',
      helm,
      0,
      35,
      285_100,
      [
        ['Oscillating Jade', 451],
        ['items.coarse_fur', 345],
        ['items.bear_pelt', 3],
        ['items.fat_tail_sheepskin', 29],
      ],
    ],
    // A breakthrough material met before the standard one comes first.
    [
      '9 → 11',
      weapon,
      9,
      11,
      5_000,
      [
        ['Oscillating Jade', 16],
        ['items.lethal_crystal', 2],
        ['items.raw_ore', 5],
      ],
    ],
    ['one level, 0 → 1', weapon, 0, 1, 200, [['Oscillating Jade', 1]]],
    ['the same level', weapon, 12, 12, 0, []],
    ['a target below the current level', weapon, 20, 5, 0, []],
    [
      'a typed 50, counted as 35',
      weapon,
      34,
      50,
      22_500,
      [
        ['Oscillating Jade', 25],
        ['items.cold_iron', 8],
      ],
    ],
  ])('%s', (_, slot, current, target, coin, materials) => {
    const result = gearEnhancementCost(gearLevelCosts, slot, current, target)
    expect([result.coin, bill(result.materials)]).toEqual([coin, materials])
  })
})

describe('martial arts', () => {
  const sword = martialArts[0]!

  it('has twelve arts, brackets covering levels 2 to 80 once each, and nine breakthroughs', () => {
    expect(martialArts).toHaveLength(12)
    const covered = martialArtBrackets.flatMap((b) => Array.from({ length: b.to - b.from + 1 }, (_, i) => b.from + i))
    expect(covered).toEqual(Array.from({ length: 79 }, (_, i) => i + 2))
    expect(martialArtBreakthroughs.map((b) => b.level)).toEqual([20, 30, 40, 50, 55, 60, 65, 70, 75])
  })

  it.each<[string, unknown, unknown, number, [string, number][], number[]]>([
    [
      'the whole way, 1 → 80',
      1,
      80,
      522_400,
      [
        ['items.pine_resin_ointment', 250],
        ['items.bellstrike_splendor_tips', 152],
        ['items.scarlet_flame_ointment', 47],
      ],
      [20, 30, 40, 50, 55, 60, 65, 70, 75],
    ],
    ['19 → 20: the level and its coin breakthrough', 19, 20, 2_600, [], [20]],
    ['20 → 21: a breakthrough already passed is not paid again', 20, 21, 800, [['items.pine_resin_ointment', 1]], []],
    [
      '29 → 30',
      29,
      30,
      1_000,
      [
        ['items.pine_resin_ointment', 1],
        ['items.bellstrike_splendor_tips', 2],
        ['items.scarlet_flame_ointment', 2],
      ],
      [30],
    ],
    ['79 → 80', 79, 80, 40_000, [['items.pine_resin_ointment', 6]], []],
    ['the same level', 40, 40, 0, [], []],
    ['a target below the current level', 60, 10, 0, [], []],
    ['a typed 0, counted as 1', 0, 2, 100, [], []],
  ])('%s', (_, current, target, coin, materials, breakthroughs) => {
    const result = martialArtCost(martialArtBrackets, martialArtBreakthroughs, sword, current, target)
    expect([result.coin, bill(result.materials), result.breakthroughs.map((b) => b.level)]).toEqual([
      coin,
      materials,
      breakthroughs,
    ])
  })

  it('bills the chosen art its own materials', () => {
    const blade = martialArts.find((a) => a.id === 'martial_arts.thundercry_blade')!
    const result = martialArtCost(martialArtBrackets, martialArtBreakthroughs, blade, 1, 80)
    expect(bill(result.materials)).toEqual([
      ['items.tiger_bone_liquor', 250],
      ['items.stonesplit_might_tips', 152],
      ['items.bone_renewal_tonic', 47],
    ])
  })
})

describe('mystic skills', () => {
  it('offers the 23 upgradeable skills of 40, each with its breakthrough material', () => {
    expect(mysticSkills).toHaveLength(40)
    expect(upgradeableMysticSkills).toHaveLength(23)
    expect(upgradeableMysticSkills[0]!.id).toBe('mystic_skill.blinding_mist')
    expect(mysticSkills.every((s) => s.upgradeable === (s.breakthroughMaterial !== undefined))).toBe(true)
  })

  const at = (tier: unknown, rank: unknown) => ({ tier, rank })

  it.each<[string, ReturnType<typeof at>, ReturnType<typeof at>, number[], number]>([
    ['tier 1 rank 0 → tier 4 rank 10', at(1, 0), at(4, 10), [20, 40, 100, 200], 38],
    ['tier 2 rank 5 → tier 3 rank 3', at(2, 5), at(3, 3), [0, 20, 30, 0], 15],
    ['tier 1 rank 10 → tier 2 rank 0: the breakthrough was reached before', at(1, 10), at(2, 0), [0, 0, 0, 0], 0],
    ['tier 1 rank 9 → tier 2 rank 0: rank 10 and its breakthrough', at(1, 9), at(2, 0), [2, 0, 0, 0], 5],
    ['tier 1 rank 0 → tier 1 rank 10: no breakthrough inside one tier', at(1, 0), at(1, 10), [20, 0, 0, 0], 0],
    ['tier 3 rank 10 → tier 4 rank 10', at(3, 10), at(4, 10), [0, 0, 0, 200], 0],
    ['a lower target tier, whatever the ranks', at(3, 0), at(2, 10), [0, 0, 0, 0], 0],
    ['the same rank', at(2, 4), at(2, 4), [0, 0, 0, 0], 0],
    ['typed ranks and tiers out of range', at(0, -5), at(9, 99), [20, 40, 100, 200], 38],
  ])('%s', (_, current, target, iron, herbs) => {
    const result = mysticUpgradeCost(mysticTiers, current, target)
    expect([[1, 2, 3, 4].map((level) => result.iron[level]), result.herbs]).toEqual([iron, herbs])
  })
})
