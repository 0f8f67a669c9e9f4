// The Player Lookup page in the real window against the substitute player
// service: the profile with its picture from the image cache, failures in
// the error box, signatures that carry markup, the Steam link.
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

describe('the Player Lookup page', () => {
  let app: RunningApp
  let input: string
  beforeAll(async () => {
    app = await RunningApp.launch()
    await app.goto('/lookup')
    input = await app.find('input[placeholder="Enter Player Name or ID"]')
  })
  afterAll(async () => {
    await app?.close()
  })

  const lookUp = async (query: string) => {
    await app.session.clear(input)
    await app.session.type(input, query + '\uE007') // Enter submits the form
  }
  const nickname = () => app.textOf('[data-testid="nickname"]')
  const errorBox = () => app.textOf('[data-testid="lookup-error"]')

  it("shows a player's profile with the picture served from the image cache", async () => {
    await lookUp('Abc')
    await waitFor(async () => (await nickname()) === 'Abc', 'the profile')
    expect(await app.textOf('[data-testid="uid-chip"]')).toBe('UID: 123456')
    const banner = await waitFor(
      () =>
        app.session.execute<{ src: string; width: number } | null>(
          `const img = document.querySelector('[data-testid="banner-picture"]');
           return img && img.src.startsWith("asset:") && img.complete && img.naturalWidth > 0
             ? { src: img.src, width: img.naturalWidth } : null;`,
        ),
      'the cached picture to load',
    )
    const file = decodeURIComponent(banner.src.replace('asset://localhost/', ''))
    expect(path.dirname(file)).toBe(path.join(app.dataDir, 'image_cache'))
    expect(fs.existsSync(file)).toBe(true)
    expect(await errorBox()).toBe('')
  })

  it("shows the service's answer for an unknown nickname in the error box", async () => {
    await lookUp('Nobody Here')
    await waitFor(async () => (await errorBox()) !== '', 'the error box')
    expect(await errorBox()).toBe('General application error: Player not found')
    expect(await app.session.findAll('[data-testid="profile"]')).toHaveLength(0)
  })

  it("shows a signature's formatting and only the text of its hostile markup", async () => {
    await lookUp('Quill')
    await waitFor(async () => (await nickname()) === 'Quill', 'the profile')
    const formatted = await app.session.execute<string>(
      `return document.querySelector('[data-testid="signature-panel"] p').innerHTML`,
    )
    expect(formatted).toContain('<b>Bold</b>')
    expect(formatted).toContain('<font color="#ff6b6b">red</font>')
    expect(formatted).toContain('<span style="color: #4ade80">green</span><br>')

    await lookUp('Mallory')
    await waitFor(async () => (await nickname()) === 'Mallory', 'the profile')
    // Give an image error or a load handler every chance to fire.
    await new Promise((r) => setTimeout(r, 500))
    const shown = await app.session.execute<{ text: string; elements: string[]; ran: unknown }>(
      `const panel = document.querySelector('[data-testid="signature-panel"] p');
       return {
         text: panel.innerText.trim(),
         elements: [...panel.querySelectorAll("*")].map((e) => e.tagName.toLowerCase()),
         ran: window.__signatureRan ?? null,
       };`,
    )
    expect(shown).toEqual({ text: 'Hello friend!', elements: ['span'], ran: null })
    // Clicking where the link was does nothing either.
    await app.session.click(await app.find('[data-testid="signature-panel"] p'))
    expect(await app.session.execute(`return window.__signatureRan ?? null`)).toBeNull()
    expect(await app.session.url()).toMatch(/#\/lookup$/)
  })

  it('opens a Steam ID sent as a number at its exact profile address in the browser', async () => {
    await lookUp('Numa')
    await waitFor(async () => (await nickname()) === 'Numa', 'the profile')
    const link = await app.find('[data-testid="steam-link"]')
    await waitFor(async () => (await app.session.text(link)) === '..1233', "the link's text")
    await app.session.click(link)
    const profile = 'https://steamcommunity.com/profiles/76561198000001233'
    await waitFor(() => app.openedUrls().includes(profile), 'the browser to be asked')
    expect(app.openedUrls()).toEqual([profile])
    expect(await app.session.url()).toMatch(/#\/lookup$/)
  })
})
