// The three upgrade calculators in the real window: inputs changed as a user
// changes them, totals read from the screen.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

// Totals are grouped in the system's locale; the digits are what matter.
const digits = (text: string) => text.replace(/\D/g, '')

describe('the upgrade calculators', () => {
  let app: RunningApp
  beforeAll(async () => {
    app = await RunningApp.launch()
  })
  afterAll(async () => {
    await app?.close()
  })

  const total = () => app.textOf('[data-testid="total-coin"]')
  const rows = (testId: string) =>
    app.session.execute<string[][]>(
      `return [...document.querySelectorAll('[data-testid="' + arguments[0] + '"] .calc-row')]
         .map((row) => [...row.children].map((cell) => cell.innerText.trim()));`,
      testId,
    )
  // Emptied by keystrokes, as a user would: clearing the field at once would
  // count as leaving it empty, which sets it to its lowest value.
  async function setField(testId: string, value: string) {
    const input = await app.find(`[data-testid="${testId}"] input`)
    await app.session.type(input, '\uE010' + '\uE003'.repeat(4) + value)
    return input
  }
  async function choose(testId: string, value: string) {
    await app.session.click(await app.find(`[data-testid="${testId}"] option[value="${value}"]`))
  }

  it('Gear Enhancement: 0 → 35 by default, then the cost from level 30 of a helm', async () => {
    await app.goto('/tools/gear-enhancement')
    await app.waitForSection('gear enhancement')
    await waitFor(async () => digits(await total()) === '285100', 'the default total')
    expect(await app.textOf('main')).toContain('Tools')

    await choose('gear-slot', 'gear_enhance.helm')
    await setField('current-level', '30')
    await waitFor(async () => digits(await total()) === '107000', 'the total from level 30')
    expect(await rows('materials')).toEqual([
      ['Oscillating Jade', '125'],
      ['Coarse Fur', '100'],
      ['Fat Tail Sheepskin', '8'],
    ])

    // A level above the top counts as the top and reads so once the field is left.
    const target = await setField('target-level', '50')
    await app.session.type(target, '\uE004')
    await waitFor(async () => (await app.session.property(target, 'value')) === '35', 'the clamped level')
    expect(digits(await total())).toBe('107000')
  })

  it('Martial Arts: passing level 20 costs the level and its coin breakthrough', async () => {
    await app.goto('/tools/martial-arts')
    await app.waitForSection('martial arts')
    await waitFor(async () => digits(await total()) === '522400', 'the default total')
    await setField('current-level', '19')
    await setField('target-level', '20')
    await waitFor(async () => digits(await total()) === '2600', 'the total for 19 → 20')
    const breakthroughs = await rows('breakthroughs')
    expect(breakthroughs).toHaveLength(1)
    expect(breakthroughs[0][0]).toBe('Breakthrough at Lv. 20')
    expect(digits(breakthroughs[0][1])).toBe('2000')
    expect(breakthroughs[0][1]).toMatch(/ coin$/)
    expect(await app.textOf('main')).not.toContain('Materials Needed')
  })

  it('Mystic Skill Upgrade: tier 2 rank 5 → tier 3 rank 3', async () => {
    await app.goto('/tools/mystic-upgrade')
    await app.waitForSection('mystic upgrade')
    await app.find('[data-iron-level="4"]')
    await choose('mystic-skill', 'mystic_skill.tai_chi')
    await choose('current-tier', '2')
    await setField('current-rank', '5')
    await choose('target-tier', '3')
    await setField('target-rank', '3')
    const iron = () =>
      app.session.execute<string[]>(
        `return [...document.querySelectorAll("[data-iron-level]")].map((c) => c.innerText.replace(/\\s+/g, " ").trim());`,
      )
    await waitFor(
      async () => JSON.stringify(await iron()) === JSON.stringify(['LV.1 0', 'LV.2 20', 'LV.3 30', 'LV.4 0']),
      'the iron for tier 2 rank 5 → tier 3 rank 3',
    )
    expect((await app.textOf('[data-testid="herbs"]')).split(/\s+/)).toEqual(['Vicious', 'Fruit', '15'])
  })

  it("keeps each calculator's inputs while another page is shown", async () => {
    await app.goto('/')
    await app.waitForSection('Dashboard')
    await app.goto('/tools/martial-arts')
    await app.waitForSection('martial arts')
    await waitFor(async () => digits(await total()) === '2600', 'the martial-arts total kept')
    await app.goto('/tools/gear-enhancement')
    await app.waitForSection('gear enhancement')
    await waitFor(async () => digits(await total()) === '107000', 'the gear total kept')
  })
})
