// The Community Faces page in the real window against the substitute game
// services: the endless list of their faces, filters, copying to the real
// clipboard, favorites as files, share cards saved and copied, and the view
// mode kept across a restart.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest'
import { RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

const env = () => ({ ...process.env, DISPLAY: inject('display') })
const xdotool = (...args: string[]) => execFileSync('xdotool', args, { env: env(), timeout: 10_000 }).toString().trim()
// Every call is bounded: a clipboard owner that does not answer must fail the
// test, not stall the run.
const clipboard = (target?: string) =>
  execFileSync('xclip', ['-o', '-selection', 'clipboard', ...(target ? ['-t', target] : [])], {
    env: env(),
    timeout: 10_000,
  })
// xclip stays behind to serve what it set; it must not keep this process's pipes.
const setClipboard = (text: string) =>
  execFileSync('xclip', ['-selection', 'clipboard'], {
    env: env(),
    input: text,
    stdio: ['pipe', 'ignore', 'ignore'],
    timeout: 10_000,
  })

interface Listed {
  planId: string
  name: string
  bodyType: number
}

describe.skipIf(!inject('servicesUrl'))('the Community Faces page', () => {
  let app: RunningApp
  // The service's own list, page by page, for the initial filters.
  let everyFace: Listed[] = []

  const page = async (bodyType: number, pageNum: number) => {
    const answer = await app.invoke('community_faces', {
      tag: 1,
      bodyType,
      recType: 3,
      pageNum,
      pageSize: 12,
    })
    expect(answer.ok).toBe(true)
    return (answer.value as { data: Listed[] }).data
  }
  // The grid draws only the cards near the visible part, each with its place
  // in the list; it announces the whole list's length.
  const drawn = () =>
    app.session.execute<{ place: number; id: string }[]>(
      `return [...document.querySelectorAll('[data-testid="face-card"]')].map((c) => ({ place: Number(c.getAttribute("aria-posinset")), id: c.dataset.cardId }))`,
    )
  const listedCount = () =>
    app.session.execute<number>(
      `return Number(document.querySelector('[data-testid="faces-grid"]')?.dataset.count ?? 0)`,
    )
  /** Whether the list holds exactly `faces`, as far as its drawn cards show (and they show some). */
  const listIs = async (faces: Listed[]) => {
    const ids = idsOf(faces)
    const cards = await drawn()
    return (await listedCount()) === faces.length && cards.length > 0 && cards.every((c) => ids[c.place - 1] === c.id)
  }
  const idsOf = (faces: Listed[]) => faces.map((f) => (f.planId.startsWith('ART') ? f.planId : `ART${f.planId}`))
  const cardCss = (id: string) => `[data-testid="face-card"][data-card-id="${id}"]`
  // What a player does to reach a card's buttons: rest the pointer on it.
  const hoverAndClick = async (id: string, button: string) => {
    await app.session.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: "center" })`, cardCss(id))
    await app.session.hover(await app.find(cardCss(id)))
    // The bar slides up over 0.3 s.
    await new Promise((r) => setTimeout(r, 400))
    await app.session.click(await app.find(`${cardCss(id)} [data-testid="${button}"]`))
  }
  const toastShown = (text: string) =>
    waitFor(
      () =>
        app.session.execute<boolean>(
          `return [...document.querySelectorAll(".toast")].some((t) => t.innerText.trim() === arguments[0])`,
          text,
        ),
      `the toast "${text}"`,
    )

  beforeAll(async () => {
    app = await RunningApp.launch()
    for (let n = 1; n <= 12; n++) everyFace.push(...(await page(-1, n)))
    everyFace = everyFace.filter(Boolean)
    await app.goto('/faces')
  })
  afterAll(async () => {
    await app?.close()
  })

  it('shows the first page with pictures from the local image cache', async () => {
    expect(everyFace).toHaveLength(144)
    await waitFor(() => listIs(everyFace.slice(0, 12)), 'the first page')
    expect((await drawn())[0]).toEqual({ place: 1, id: idsOf(everyFace)[0] })
    await waitFor(
      () =>
        app.session.execute<boolean>(
          `return [...document.querySelectorAll('[data-testid="face-picture"]')].every((i) => i.src.startsWith("asset://localhost/"))`,
        ),
      'every picture to come from the cache',
    )
    await waitFor(
      () =>
        app.session.execute<boolean>(
          `const img = document.querySelector('[data-testid="face-picture"]'); return img.complete && img.naturalWidth > 0`,
        ),
      'the first picture to show',
    )
    expect(fs.readdirSync(path.join(app.dataDir, 'image_cache')).length).toBeGreaterThanOrEqual(12)
    const first = everyFace[0]
    expect(await app.textOf(`${cardCss(idsOf([first])[0])} [data-testid="face-name"]`)).toBe(first.name)
  })

  it('loads page after page as the list is scrolled, drawing only the cards near the visible part', async () => {
    for (let shown = 12; shown < 144;) {
      await app.session.execute(
        `const area = document.querySelector('[data-testid="page-area"]'); area.scrollTop = area.scrollHeight;`,
      )
      shown = await waitFor(async () => {
        const count = await listedCount()
        return count > shown && count
      }, `more than ${shown} faces`)
    }
    await waitFor(
      async () => (await app.session.findAll('[data-testid="faces-loading"]')).length === 0,
      'the last load to end',
    )
    const listed = await listedCount()
    const cards = await drawn()
    expect(cards.length).toBeLessThan(listed / 2)
    // The drawn cards are one run near the end of the list, in the service's order.
    expect(cards.map((c) => c.place)).toEqual(cards.map((_, i) => cards[0].place + i))
    expect(cards.at(-1)!.place).toBeGreaterThan(listed - 24)
    const ids = idsOf(everyFace)
    for (const card of cards.filter((c) => c.place <= 144)) expect(card.id).toBe(ids[card.place - 1])
    // Back at the top, the first cards are drawn again.
    await app.session.execute(`document.querySelector('[data-testid="page-area"]').scrollTop = 0`)
    await waitFor(async () => (await drawn())[0]?.place === 1, 'the first card drawn again')
    expect((await drawn())[0].id).toBe(ids[0])
  })

  it('ends the list after the last face of a filter, and asks for nothing more', async () => {
    const answer = await app.invoke('community_faces', { tag: 1002, bodyType: 1, recType: 3, pageNum: 1, pageSize: 12 })
    const total = (answer.value as { total: number }).total
    await app.session.click(await app.find('[data-testid="type-filter"] option[value="1002"]'))
    await app.session.click(await app.find('[data-testid="gender-filter"] option[value="1"]'))
    await waitFor(async () => (await listedCount()) > 0 && (await drawn()).length > 0, 'the first page of the filter')
    for (let shown = 0; shown < total;) {
      await app.session.execute(
        `const area = document.querySelector('[data-testid="page-area"]'); area.scrollTop = area.scrollHeight;`,
      )
      shown = await waitFor(async () => {
        const count = await listedCount()
        return count > shown && count
      }, `more than ${shown} faces`)
    }
    expect(await listedCount()).toBe(total)
    // The next page is empty: the list ends, and scrolling asks for nothing more.
    await waitFor(
      async () => (await app.session.findAll('[data-testid="faces-loading"]')).length === 0,
      'the last load to end',
    )
    await app.session.execute(`document.querySelector('[data-testid="page-area"]').scrollTop = 0`)
    await new Promise((r) => setTimeout(r, 300))
    await app.session.execute(
      `const area = document.querySelector('[data-testid="page-area"]'); area.scrollTop = area.scrollHeight;`,
    )
    await new Promise((r) => setTimeout(r, 1000))
    expect(await listedCount()).toBe(total)
    await app.session.click(await app.find('[data-testid="type-filter"] option[value="1"]'))
    await app.session.click(await app.find('[data-testid="gender-filter"] option[value="-1"]'))
    await waitFor(() => listIs(everyFace.slice(0, 12)), 'the first page of every face again')
  })

  it('replaces the list with exactly the faces of a new filter', async () => {
    const male = await page(1, 1)
    expect(male.length).toBe(12)
    await app.session.click(await app.find('[data-testid="gender-filter"] option[value="1"]'))
    await waitFor(() => listIs(male), 'the first page of male faces')
    const badges = await app.session.execute<string[]>(
      `return [...document.querySelectorAll('[data-testid="face-badge"]')].map((b) => b.textContent.trim())`,
    )
    expect(badges.length).toBe((await drawn()).length)
    expect(new Set(badges)).toEqual(new Set(['Male']))
    await app.session.click(await app.find('[data-testid="gender-filter"] option[value="-1"]'))
    await waitFor(() => listIs(everyFace.slice(0, 12)), 'the first page again')
  })

  it('copies a face code to the clipboard, and the second time from the offline cache', async () => {
    const settings = {
      cache: { clear_cache: false, cache_size_limit_mb: 500, offline_save_face_codes: true },
    }
    expect(
      (await app.invoke('update_settings', { settings: { ...settings, general: { dense_mode: false } } })).ok,
    ).toBe(true)
    const id = idsOf([everyFace[1]])[0]
    const plan = (await app.invoke('fetch_plan', { planId: id })).value as { view_data: string }
    const faceCode = (JSON.parse(plan.view_data) as { face_data: string }).face_data

    await hoverAndClick(id, 'copy-button')
    await toastShown('Copied face code to clipboard!')
    expect(clipboard().toString()).toBe(faceCode)
    const cached = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'face_cache', `${id}.json`), 'utf8')) as {
      image_url: string
    }
    expect(cached).toMatchObject({ plan_id: id, face_code: faceCode })
    expect(cached.image_url).toMatch(/^asset:\/\/localhost\//)

    setClipboard('something else')
    await hoverAndClick(id, 'copy-button')
    await toastShown('Copied from local cache!')
    expect(clipboard().toString()).toBe(faceCode)
  })

  it('keeps a favorite as a file in the favorites folder and deletes it on removal', async () => {
    const id = idsOf([everyFace[2]])[0]
    const folder = path.join(app.dataDir, 'saved_faces')
    const stored = () => (fs.existsSync(folder) ? fs.readdirSync(folder) : [])
    await hoverAndClick(id, 'favorite-button')
    await toastShown('Saved to favorites')
    const files = stored()
    expect(files).toHaveLength(1)
    expect(JSON.parse(fs.readFileSync(path.join(folder, files[0]), 'utf8'))).toMatchObject({
      plan_id: id,
      author_name: everyFace[2].name,
    })
    expect(
      await app.session.attribute(await app.find(`${cardCss(id)} [data-testid="favorite-button"]`), 'aria-pressed'),
    ).toBe('true')

    await hoverAndClick(id, 'favorite-button')
    await toastShown('Removed from favorites')
    expect(stored()).toEqual([])
  })

  it('previews a share card, saves it as a PNG whose QR code reads back as the card ID, and copies it as a picture', async () => {
    const id = idsOf([everyFace[3]])[0]
    await hoverAndClick(id, 'share-button')
    const preview = await waitFor(
      () =>
        app.session.execute<string | null>(
          `const img = document.querySelector('[data-testid="share-image"]'); return img && img.complete && img.naturalWidth > 0 ? img.src : null`,
        ),
      'the preview',
      20_000,
    )
    const card = Buffer.from(preview.replace('data:image/png;base64,', ''), 'base64')
    const size = [card.readUInt32BE(16), card.readUInt32BE(20)]

    const target = path.join(app.home, 'cards', 'my-card.png')
    fs.mkdirSync(path.dirname(target), { recursive: true })
    await app.clickTestId('share-save')
    const dialog = await waitFor(() => {
      try {
        return xdotool('search', '--onlyvisible', '--name', '^Save$').split('\n')[0]
      } catch {
        return undefined
      }
    }, 'the save dialog')
    xdotool('windowactivate', '--sync', dialog)
    // The proposed name is the card ID's.
    xdotool('key', '--clearmodifiers', 'ctrl+a')
    xdotool('type', '--delay', '20', target)
    xdotool('key', 'Return')
    await waitFor(() => fs.existsSync(target) && fs.statSync(target).size > 0, 'the saved card')
    await waitFor(async () => (await app.textOf('[data-testid="share-status"]')) === 'SAVED!', 'Saved!')
    const read = execFileSync('zbarimg', ['--raw', '-q', target], { timeout: 10_000 }).toString().trim()
    expect(read).toBe(id)

    await app.clickTestId('share-copy')
    await waitFor(async () => (await app.textOf('[data-testid="share-status"]')) === 'COPIED!', 'Copied!')
    expect(clipboard('TARGETS').toString()).toContain('image/png')
    const pasted = clipboard('image/png')
    expect([pasted.readUInt32BE(16), pasted.readUInt32BE(20)]).toEqual(size)

    await app.clickTestId('share-close')
    await waitFor(
      async () => (await app.session.findAll('[data-testid="share-dialog"]')).length === 0,
      'the dialog to close',
    )
  })

  it('keeps mini mode across a restart of the program', async () => {
    await app.clickLabelled('Mini View')
    await waitFor(async () => (await app.session.findAll('[data-testid="share-button"]')).length === 0, 'mini cards')
    await new Promise((r) => setTimeout(r, 500))
    const home = app.home
    await app.close({ keepHome: true })
    app = await RunningApp.launch({ home })
    await app.goto('/faces')
    // Twelve mini cards do not fill the window: further pages follow at once.
    await waitFor(async () => (await listedCount()) > 12, 'the first pages')
    const mini = await app.find('button[title="Mini View"]')
    expect(await app.session.attribute(mini, 'aria-pressed')).toBe('true')
    expect(await app.session.findAll('[data-testid="share-button"]')).toEqual([])
    expect(await app.session.findAll('[data-testid="face-badge"]')).toEqual([])
    expect(await app.session.findAll('[data-testid="face-id-line"]')).toEqual([])
  })
})

describe('the Community Faces page without a community service address', () => {
  let app: RunningApp
  beforeAll(async () => {
    // An empty services file in place of any other, and no address in the environment.
    const services = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zyphor-services-')), 'services.toml')
    fs.writeFileSync(services, '')
    app = await RunningApp.launch({ env: { ZYPHOR_COMMUNITY_URL: '', ZYPHOR_SERVICES_FILE: services } })
  })
  afterAll(async () => {
    await app?.close()
  })

  it('says once which setting to change, in place of the grid', async () => {
    await app.goto('/faces')
    const message =
      'Network error: no address is configured for the community service: set community_url in services.toml or the environment variable ZYPHOR_COMMUNITY_URL'
    // Read once the page has faded in: hidden text reads as empty.
    await waitFor(async () => (await app.textOf('[data-testid="faces-error"]')) === message, 'the message')
    expect(await app.session.findAll('[data-testid="faces-error"]')).toHaveLength(1)
    expect(await app.session.findAll('[data-testid="faces-grid"]')).toEqual([])
  })
})
