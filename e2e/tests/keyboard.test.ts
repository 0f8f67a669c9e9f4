// The window without a pointer: the shortcuts through the real keyboard path
// of the web view, and a page reached and used with Tab alone.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

const CTRL = '\uE009'
const TAB = '\uE004'
const ESCAPE = '\uE00C'

describe('the keyboard', () => {
  let app: RunningApp
  beforeAll(async () => {
    app = await RunningApp.launch()
    await app.goto('/')
  })
  afterAll(async () => {
    await app?.close()
  })

  const path = () => app.session.execute<string>('return location.hash.slice(1)')
  const focused = () =>
    app.session.execute<{ testId: string | null; tag: string; label: string; ring: boolean }>(`
      const el = document.activeElement;
      const style = getComputedStyle(el);
      return { testId: el.dataset.testid ?? (el.id || null), tag: el.tagName, label: el.getAttribute("aria-label") ?? el.textContent.trim(),
               ring: (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none" };`)

  it.each([
    ['3', '/timers'],
    ['4', '/fetcher'],
    ['8', '/faces'],
    ['9', '/favorites'],
    [',', '/settings'],
    ['1', '/'],
  ])('Ctrl+%s opens %s', async (key, route) => {
    await app.session.chord(CTRL, key)
    await waitFor(async () => (await path()) === route, `the route ${route}`)
  })

  it("Ctrl+F goes to the page's main field and Escape clears it", async () => {
    await app.session.chord(CTRL, '5')
    await waitFor(async () => (await path()) === '/lookup', 'the Player Lookup page')
    await app.find('[data-testid="lookup-query"]')
    await app.session.chord(CTRL, 'f')
    await waitFor(async () => (await focused()).testId === 'lookup-query', 'the search field to take the focus')
    await app.session.chord('A', 'b')
    await app.session.chord(ESCAPE)
    const value = await app.session.execute<string>(`return document.activeElement.value`)
    expect(value).toBe('')
  })

  it('reaches the Face Fetcher from the rail and its main action with Tab alone, showing where the focus is', async () => {
    await app.session.execute(`document.querySelector('nav button[title^="Face Fetcher"]').focus()`)
    await app.session.chord('\uE007') // Enter on the rail item
    await waitFor(async () => (await path()) === '/fetcher', 'the Face Fetcher')
    const visited: string[] = []
    for (let i = 0; i < 30; i++) {
      await app.session.chord(TAB)
      // Controls fade their ring in; look once it is drawn.
      await new Promise((r) => setTimeout(r, 300))
      const now = await focused()
      visited.push(now.testId ?? now.label)
      expect(now.ring, `the focus ring on ${now.testId ?? now.label}`).toBe(true)
      if (now.testId === 'fetch-button') break
    }
    expect(visited.at(-1)).toBe('fetch-button')
    // On the way: the drop zone, the Paste button and the code field, in that order.
    expect(visited, visited.join(' → ')).toContain('face-code')
    const order = ['drop-zone', 'paste-button', 'face-code'].map((stop) => visited.indexOf(stop))
    expect(order.every((index, n) => index >= 0 && (n === 0 || index > order[n - 1]))).toBe(true)
  })

  it("shows a face card's buttons while the card has the keyboard's focus, and Tab reaches them", async () => {
    await app.goto('/faces')
    await app.find('[data-testid="face-card"]')
    await app.session.execute(`document.querySelector('[data-testid="type-filter"]').focus()`)
    // A card builds its buttons when the pointer or the focus first reaches it.
    const favoriteShown = () =>
      app.session.execute<string>(
        `const button = document.querySelector('[data-testid="face-card"] [data-testid="favorite-button"]');
         return button ? getComputedStyle(button).visibility : "absent"`,
      )
    expect(await favoriteShown()).toBe('absent')
    await app.session.chord(TAB)
    await waitFor(async () => (await focused()).testId === 'face-card', 'the first card to take the focus')
    await waitFor(async () => (await favoriteShown()) === 'visible', "the card's buttons to show")
    await app.session.chord(TAB)
    await waitFor(async () => (await focused()).testId === 'favorite-button', 'the Favorite button')
    await app.session.chord(TAB)
    await waitFor(async () => (await focused()).testId === 'share-button', 'the Share button')
  })
})
