import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { createMemoryHistory, type Router } from 'vue-router'
import AppLayout from '@/shell/AppLayout.vue'
import { setHost } from '@/shell/host'
import { createAppRouter } from '@/shell/router'
import { installFakeHost } from '@/testing/fakeHost'
import { groupingLocale } from './format'
import GearEnhancementCalculator from './GearEnhancementCalculator.vue'
import MartialArtsCalculator from './MartialArtsCalculator.vue'
import MysticUpgradeCalculator from './MysticUpgradeCalculator.vue'

let wrapper: VueWrapper | null = null

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  setHost(null)
})

const grouped = (n: number) => n.toLocaleString()
const field = (w: VueWrapper, testId: string) => w.get<HTMLInputElement>(`[data-testid="${testId}"] input`)
const total = (w: VueWrapper) => w.get('[data-testid="total-coin"]').text()
const rows = (w: VueWrapper, testId: string) =>
  w.findAll(`[data-testid="${testId}"] .calc-row`).map((r) => r.findAll('span').map((s) => s.text()))

/** Types into a field as the user would, then leaves it. */
async function type(input: ReturnType<typeof field>, text: string) {
  await input.setValue(text)
  await input.trigger('change')
}

describe('Tools hub', () => {
  let router: Router

  async function open(path: string) {
    installFakeHost({ has_server_decorations: () => true, is_maximized: () => false })
    router = createAppRouter(createMemoryHistory())
    await router.push(path)
    wrapper = mount(AppLayout, { global: { plugins: [router] }, attachTo: document.body })
    await flushPromises()
  }

  async function go(path: string) {
    await router.push(path)
    await flushPromises()
  }

  it('shows its header and the three calculator cards, and no calculator of its own', async () => {
    await open('/tools')
    expect(wrapper!.get('h1').text()).toBe('Tools')
    expect(wrapper!.text()).toContain('Upgrade calculators for planning your progression.')
    const cards = wrapper!.findAll('[data-card]').map((c) => [c.attributes('href'), c.text()])
    expect(cards).toEqual([
      ['/tools/gear-enhancement', '⚔️Gear EnhancementCalculate material costs for gear enhancement levels.'],
      ['/tools/martial-arts', '🥋Martial Arts UpgradePlan martial arts skill upgrade costs.'],
      ['/tools/mystic-upgrade', '✨Mystic Skill UpgradeTrack mystic skill upgrade material requirements.'],
    ])
    expect(wrapper!.find('[data-calculator]').exists()).toBe(false)
  })

  it('shows the chosen calculator below the cards, and each keeps its inputs while the user is elsewhere', async () => {
    await open('/tools/gear-enhancement')
    expect(wrapper!.get('[data-calculator]').attributes('data-calculator')).toBe('gear-enhancement')
    expect(wrapper!.get('[aria-current="page"]').attributes('data-card')).toBe('/tools/gear-enhancement')
    await type(field(wrapper!, 'current-level'), '30')
    expect(total(wrapper!)).toBe(grouped(107_000))

    await go('/tools/martial-arts')
    expect(wrapper!.get('[data-calculator]').attributes('data-calculator')).toBe('martial-arts')
    await type(field(wrapper!, 'target-level'), '20')
    await go('/timers')
    await go('/tools/gear-enhancement')
    expect(field(wrapper!, 'current-level').element.value).toBe('30')
    expect(total(wrapper!)).toBe(grouped(107_000))
    await go('/tools/martial-arts')
    expect(field(wrapper!, 'target-level').element.value).toBe('20')
  })
})

describe('Gear Enhancement', () => {
  it('starts at 0 → 35 for the first slot and lists the materials by name', () => {
    wrapper = mount(GearEnhancementCalculator)
    expect(wrapper.get('h2').text()).toBe('Gear Enhancement Calculator')
    expect(wrapper.findAll('label').map((l) => l.text())).toEqual(['Gear Slot', 'Current Level', 'Target Level'])
    expect(wrapper.get<HTMLSelectElement>('select').element.value).toBe('gear_enhance.left_hand_weapon')
    expect(total(wrapper)).toBe(grouped(285_100))
    expect(wrapper.text()).toContain('Materials Needed')
    expect(rows(wrapper, 'materials')).toEqual([
      ['Oscillating Jade', '451'],
      ['Raw Ore', '345'],
      ['Lethal Crystal', '3'],
      ['Cold Iron', '29'],
    ])
  })

  it('uses the chosen slot’s materials', async () => {
    wrapper = mount(GearEnhancementCalculator)
    await wrapper.get('select').setValue('gear_enhance.greaves')
    expect(rows(wrapper, 'materials').map((r) => r[0])).toEqual([
      'Oscillating Jade',
      'Coarse Fur',
      'Bear Pelt',
      'Fat Tail Sheepskin',
    ])
  })

  it.each([
    ['the same level', '12', '12'],
    ['a target below the current level', '20', '3'],
  ])('says no upgrade is needed for %s', async (_, current, target) => {
    wrapper = mount(GearEnhancementCalculator)
    await type(field(wrapper, 'current-level'), current)
    await type(field(wrapper, 'target-level'), target)
    expect(total(wrapper)).toBe('0')
    expect(wrapper.find('[data-testid="materials"]').exists()).toBe(false)
    expect(wrapper.text()).toContain('No upgrade needed (same level).')
  })

  it('counts a typed 50 as 35, and shows 35 once the field is left', async () => {
    wrapper = mount(GearEnhancementCalculator)
    await type(field(wrapper, 'current-level'), '34')
    const target = field(wrapper, 'target-level')
    await target.setValue('50')
    expect(total(wrapper)).toBe(grouped(22_500))
    await target.trigger('change')
    expect(target.element.value).toBe('35')
    expect(total(wrapper)).toBe(grouped(22_500))
  })
})

describe('Martial Arts', () => {
  it('starts at 1 → 80 for the first art with every breakthrough and its chips', () => {
    wrapper = mount(MartialArtsCalculator)
    expect(wrapper.get('h2').text()).toBe('Martial Arts Upgrade Calculator')
    expect(wrapper.findAll('label').map((l) => l.text())).toEqual(['Martial Art', 'Current Level', 'Target Level'])
    expect(total(wrapper)).toBe(grouped(522_400))
    expect(rows(wrapper, 'materials')).toEqual([
      ['Pine Resin Ointment', '250'],
      ['Bellstrike Splendor Tips', '152'],
      ['Scarlet Flame Ointment', '47'],
    ])
    const breakthroughs = wrapper.findAll('[data-testid="breakthrough"]')
    expect(breakthroughs).toHaveLength(9)
    expect(wrapper.text()).toContain('Breakthroughs Required')
    expect(breakthroughs[0]!.findAll('.chip').map((c) => c.text())).toEqual([`${grouped(2000)} coin`])
    expect(breakthroughs[0]!.text()).toContain('Breakthrough at Lv. 20')
    expect(breakthroughs[1]!.findAll('.chip').map((c) => c.text())).toEqual(['2 tips', '2 blue mat'])
  })

  it('counts a typed 0 as 1, and shows 1 once the field is left', async () => {
    wrapper = mount(MartialArtsCalculator)
    await type(field(wrapper, 'target-level'), '3')
    const current = field(wrapper, 'current-level')
    await current.setValue('0')
    expect(total(wrapper)).toBe('200')
    await current.trigger('change')
    expect(current.element.value).toBe('1')
  })

  it('says no upgrade is needed when the target is not above the current level', async () => {
    wrapper = mount(MartialArtsCalculator)
    await type(field(wrapper, 'current-level'), '60')
    await type(field(wrapper, 'target-level'), '59')
    expect(total(wrapper)).toBe('0')
    expect(wrapper.find('[data-testid="materials"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="breakthroughs"]').exists()).toBe(false)
    expect(wrapper.text()).toContain('No upgrade needed (same level or target below current).')
  })
})

describe('Mystic Skill Upgrade', () => {
  const iron = (w: VueWrapper) => w.findAll('[data-iron-level]').map((c) => c.findAll('span').map((s) => s.text()))

  it('offers the upgradeable skills with their category and starts at tier 1 rank 0 → tier 4 rank 10', () => {
    wrapper = mount(MysticUpgradeCalculator)
    expect(wrapper.get('h2').text()).toBe('Mystic Skill Upgrade Calculator')
    const options = wrapper.findAll('[data-testid="mystic-skill"] option').map((o) => o.text())
    expect(options).toHaveLength(23)
    expect(options[0]).toBe('Blinding Mist (offensive)')
    expect(options).toContain('Tai Chi (offensive)')
    expect(options).toContain('Touch Of Death (general)')
    expect(wrapper.findAll('[data-testid="current-tier"] option').map((o) => o.text())).toEqual([
      'Tier 1',
      'Tier 2',
      'Tier 3',
      'Tier 4',
    ])
    expect(iron(wrapper)).toEqual([
      ['Lv.1', '20'],
      ['Lv.2', '40'],
      ['Lv.3', '100'],
      ['Lv.4', '200'],
    ])
    expect(
      wrapper
        .get('[data-testid="herbs"]')
        .findAll('span')
        .map((s) => s.text()),
    ).toEqual(['Vicious Fruit', '38'])
  })

  it('follows the chosen skill, tiers and ranks', async () => {
    wrapper = mount(MysticUpgradeCalculator)
    await wrapper.get('[data-testid="mystic-skill"]').setValue('mystic_skill.cloud_steps')
    await wrapper.get('[data-testid="current-tier"]').setValue('2')
    await type(field(wrapper, 'current-rank'), '5')
    await wrapper.get('[data-testid="target-tier"]').setValue('3')
    await type(field(wrapper, 'target-rank'), '3')
    expect(iron(wrapper).map((c) => c[1])).toEqual(['0', '20', '30', '0'])
    expect(wrapper.get('[data-testid="herbs"]').text()).toBe('Beautys Plume15')
  })

  it('counts a typed rank of 15 as 10', async () => {
    wrapper = mount(MysticUpgradeCalculator)
    await wrapper.get('[data-testid="target-tier"]').setValue('1')
    const target = field(wrapper, 'target-rank')
    await target.setValue('15')
    expect(iron(wrapper).map((c) => c[1])).toEqual(['20', '0', '0', '0'])
    await target.trigger('change')
    expect(target.element.value).toBe('10')
  })

  it('says no upgrade is needed from tier 1 rank 10 to tier 2 rank 0', async () => {
    wrapper = mount(MysticUpgradeCalculator)
    await type(field(wrapper, 'current-rank'), '10')
    await wrapper.get('[data-testid="target-tier"]').setValue('2')
    await type(field(wrapper, 'target-rank'), '0')
    expect(iron(wrapper).map((c) => c[1])).toEqual(['0', '0', '0', '0'])
    expect(wrapper.find('[data-testid="herbs"]').exists()).toBe(false)
    expect(wrapper.text()).toContain('No upgrade needed (target is at or below current).')
  })
})

describe('digit grouping', () => {
  it.each([
    ['en-US-u-va-posix', 'en-US', '285,100'],
    ['en-US-u-nu-latn-va-posix', 'en-US-u-nu-latn', '285,100'],
    ['de-DE', 'de-DE', '285.100'],
    ['en-GB', 'en-GB', '285,100'],
  ])('the system locale %s groups as %s', (system, locale, shown) => {
    expect(groupingLocale(system)).toBe(locale)
    expect(new Intl.NumberFormat(groupingLocale(system)).format(285_100)).toBe(shown)
  })
})
