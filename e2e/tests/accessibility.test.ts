// An accessibility check of every page in the real window with axe-core: no
// serious or critical violation of the rules for names, roles, keyboard use
// and contrast.
import fs from 'node:fs'
import { createRequire } from 'node:module'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { RunningApp } from '../support/app'

const AXE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

const PAGES = [
  '/',
  '/checklist',
  '/timers',
  '/fetcher',
  '/lookup',
  '/tools',
  '/map',
  '/faces',
  '/favorites',
  '/settings',
  '/credits',
]

interface Violation {
  id: string
  impact: string
  help: string
  nodes: { target: string[] }[]
}

describe('accessibility', () => {
  let app: RunningApp
  beforeAll(async () => {
    app = await RunningApp.launch()
  })
  afterAll(async () => {
    await app?.close()
  })

  const seriousViolations = async () => {
    const violations = await app.session.execute<Violation[]>(
      `${AXE};
       const result = await axe.run(document, { resultTypes: ["violations"] });
       return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
         nodes: v.nodes.slice(0, 5).map((n) => ({ target: n.target })) }));`,
    )
    return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
  }

  it('sees a fault planted in the page', async () => {
    await app.goto('/credits')
    await app.session.execute(
      `const b = document.createElement("button"); b.id = "planted"; document.querySelector("main").append(b);`,
    )
    expect((await seriousViolations()).map((v) => v.id)).toContain('button-name')
    await app.session.execute(`document.getElementById("planted").remove()`)
  })

  it.each(PAGES)('%s has no serious or critical violation', async (route) => {
    await app.goto(route)
    await new Promise((r) => setTimeout(r, 800))
    const serious = await seriousViolations()
    expect(serious, JSON.stringify(serious, null, 1)).toEqual([])
  })
})
