// Martial-art upgrade costs: the arts with their three materials, the coin and
// green material every level costs by bracket, and the breakthroughs.
import type { MartialArt, MartialArtBracket, MartialArtBreakthrough } from '@/lib/upgradeCosts'

export const martialArts: readonly MartialArt[] = [
  {
    id: 'martial_arts.nameless_sword',
    label: 'Nameless Sword',
    tipsMaterial: 'items.bellstrike_splendor_tips',
    greenMaterial: 'items.pine_resin_ointment',
    blueMaterial: 'items.scarlet_flame_ointment',
  },
  {
    id: 'martial_arts.nameless_spear',
    label: 'Nameless Spear',
    tipsMaterial: 'items.bellstrike_splendor_tips',
    greenMaterial: 'items.bluestone_lock',
    blueMaterial: 'items.wolframite_weight',
  },
  {
    id: 'martial_arts.strategic_sword',
    label: 'Strategic Sword',
    tipsMaterial: 'items.bellstrike_umbra_tips',
    greenMaterial: 'items.pine_resin_ointment',
    blueMaterial: 'items.scarlet_flame_ointment',
  },
  {
    id: 'martial_arts.heavenquaker_spear',
    label: 'Heavenquaker Spear',
    tipsMaterial: 'items.bellstrike_umbra_tips',
    greenMaterial: 'items.bluestone_lock',
    blueMaterial: 'items.wolframite_weight',
  },
  {
    id: 'martial_arts.inkwell_fan',
    label: 'Inkwell Fan',
    tipsMaterial: 'items.silkbind_jade_tips',
    greenMaterial: 'items.pine_resin_ointment',
    blueMaterial: 'items.scarlet_flame_ointment',
  },
  {
    id: 'martial_arts.vernal_umbrella',
    label: 'Vernal Umbrella',
    tipsMaterial: 'items.silkbind_jade_tips',
    greenMaterial: 'items.tiger_bone_liquor',
    blueMaterial: 'items.bone_renewal_tonic',
  },
  {
    id: 'martial_arts.panacea_fan',
    label: 'Panacea Fan',
    tipsMaterial: 'items.silkbind_deluge_tips',
    greenMaterial: 'items.pine_resin_ointment',
    blueMaterial: 'items.scarlet_flame_ointment',
  },
  {
    id: 'martial_arts.soulshade_umbrella',
    label: 'Soulshade Umbrella',
    tipsMaterial: 'items.silkbind_deluge_tips',
    greenMaterial: 'items.tiger_bone_liquor',
    blueMaterial: 'items.bone_renewal_tonic',
  },
  {
    id: 'martial_arts.thundercry_blade',
    label: 'Thundercry Blade',
    tipsMaterial: 'items.stonesplit_might_tips',
    greenMaterial: 'items.tiger_bone_liquor',
    blueMaterial: 'items.bone_renewal_tonic',
  },
  {
    id: 'martial_arts.stormbreaker_spear',
    label: 'Stormbreaker Spear',
    tipsMaterial: 'items.stonesplit_might_tips',
    greenMaterial: 'items.bluestone_lock',
    blueMaterial: 'items.wolframite_weight',
  },
  {
    id: 'martial_arts.infernal_twinblades',
    label: 'Infernal Twinblades',
    tipsMaterial: 'items.bamboocut_wind_tips',
    greenMaterial: 'items.bluestone_lock',
    blueMaterial: 'items.wolframite_weight',
  },
  {
    id: 'martial_arts.mortal_rope_dart',
    label: 'Mortal Rope Dart',
    tipsMaterial: 'items.bamboocut_wind_tips',
    greenMaterial: 'items.pine_resin_ointment',
    blueMaterial: 'items.scarlet_flame_ointment',
  },
]

/** Every level inside a bracket costs the bracket's coin and green amount. */
export const martialArtBrackets: readonly MartialArtBracket[] = [
  { from: 2, to: 3, coin: 100 },
  { from: 4, to: 5, coin: 200 },
  { from: 6, to: 7, coin: 300 },
  { from: 8, to: 10, coin: 400 },
  { from: 11, to: 15, coin: 500 },
  { from: 16, to: 20, coin: 600 },
  { from: 21, to: 25, coin: 800, green: 1 },
  { from: 26, to: 30, coin: 1000, green: 1 },
  { from: 31, to: 35, coin: 1200, green: 2 },
  { from: 36, to: 40, coin: 1500, green: 2 },
  { from: 41, to: 45, coin: 2000, green: 4 },
  { from: 46, to: 50, coin: 3000, green: 4 },
  { from: 51, to: 55, coin: 6000, green: 6 },
  { from: 56, to: 60, coin: 8000, green: 6 },
  { from: 61, to: 65, coin: 12000, green: 6 },
  { from: 66, to: 70, coin: 15000, green: 6 },
  { from: 71, to: 75, coin: 20000, green: 6 },
  { from: 76, to: 79, coin: 30000, green: 6 },
  { from: 80, to: 80, coin: 40000, green: 6 },
]

/** The extra cost of passing a level, on top of the level's own. */
export const martialArtBreakthroughs: readonly MartialArtBreakthrough[] = [
  { level: 20, coin: 2000 },
  { level: 30, tips: 2, blue: 2 },
  { level: 40, tips: 4, blue: 2 },
  { level: 50, tips: 8, blue: 3 },
  { level: 55, tips: 12, blue: 5 },
  { level: 60, tips: 18, blue: 5 },
  { level: 65, tips: 24, blue: 10 },
  { level: 70, tips: 36, blue: 10 },
  { level: 75, tips: 48, blue: 10 },
]
