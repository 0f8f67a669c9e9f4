// The Favorites page in the real window, with every game service out of
// reach: the cards come from the files of the favorites store, copying needs
// nothing but the stored record.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest'
import { RunningApp } from '../support/app'
import { answerFileDialog } from '../support/desktop'
import { freePort, waitFor } from '../support/processes'

const record = (plan_id: string, author_name: string, face_code: string, image_url: string) => ({
  plan_id,
  author_name,
  face_code,
  image_url,
})

describe('the Favorites page', () => {
  let app: RunningApp
  let picture = ''

  beforeAll(async () => {
    const closed = `http://127.0.0.1:${await freePort()}`
    app = await RunningApp.launch({
      env: {
        ZYPHOR_FACE_PLAN_URL: closed,
        ZYPHOR_FACE_FILE_URL: closed,
        ZYPHOR_COMMUNITY_URL: closed,
        ZYPHOR_PLAYER_URL: closed,
      },
    })
    // A picture already in the image cache, stored by its asset URL as the
    // Community Faces page stores it.
    const cache = path.join(app.dataDir, 'image_cache')
    fs.mkdirSync(cache, { recursive: true })
    const file = path.join(cache, '4242.jpg')
    execFileSync('qrencode', ['-o', file, '-s', '8', 'ART1001'])
    picture = 'asset://localhost/' + encodeURIComponent(file)
  })
  afterAll(async () => {
    await app?.close()
  })

  const authors = () =>
    app.session.execute<string[]>(
      `return [...document.querySelectorAll('[data-testid="favorite-author"]')].map((p) => p.textContent.trim())`,
    )
  const cardOf = (author: string) =>
    app.session.findByXPath(
      `(//article[@data-testid="favorite-card"][.//p[@data-testid="favorite-author" and normalize-space()=${JSON.stringify(author)}]])[1]`,
    )
  const save = async (metadata: object) => {
    expect((await app.invoke('save_favorite', { metadata })).ok).toBe(true)
  }

  it('shows a favorite saved through the store on the first visit and on a return', async () => {
    await save(record('ART1001', 'Lin Yue', 'FACE-LIN', picture))
    await app.goto('/favorites')
    await waitFor(async () => (await authors()).join() === 'Lin Yue', 'the first card')
    const loaded = await app.session.execute<number>(
      `return document.querySelector('[data-testid="favorite-card"] img').naturalWidth`,
    )
    expect(loaded).toBeGreaterThan(0)
    expect(await app.textOf('[data-testid="favorite-plan-id"]')).toBe('ART1001')

    // The page stays alive while another one is shown.
    await app.goto('/credits')
    await save(record('', 'Mo Chen', 'FACE-MO', 'http://127.0.0.1:9/unreachable.png'))
    await app.goto('/favorites')
    await waitFor(async () => (await authors()).sort().join() === 'Lin Yue,Mo Chen', 'both cards')
    const moCard = await cardOf('Mo Chen')
    expect(await app.session.findAll('[data-testid="favorite-plan-id"]')).toHaveLength(1)
    expect(await app.session.text(moCard)).not.toContain('ART')
  })

  it('copies a stored face code to the clipboard with no service reachable', async () => {
    const card = await cardOf('Lin Yue')
    await app.session.hover(card)
    const copy = await app.session.findByXPath(
      `(//article[@data-testid="favorite-card"][.//p[normalize-space()="Lin Yue"]])[1]//button[@data-testid="copy-favorite"]`,
    )
    // The bar slides up over 0.3 s.
    await new Promise((r) => setTimeout(r, 400))
    await app.session.click(copy)
    await waitFor(async () => (await app.textOf('.toast')) === 'Copied face code from local cache!', 'the toast')
    const clipboard = execFileSync('xclip', ['-o', '-selection', 'clipboard'], {
      env: { ...process.env, DISPLAY: inject('display') },
    }).toString()
    expect(clipboard).toBe('FACE-LIN')
  })

  it('removes one of two stored copies of a face and shows the other', async () => {
    const dir = path.join(app.dataDir, 'saved_faces')
    const twin = record('ART2002', 'Twin', 'FACE-TWIN', picture)
    fs.writeFileSync(path.join(dir, 'ART2002_1700000000.json'), JSON.stringify({ ...twin, timestamp: 1700000000 }))
    fs.writeFileSync(path.join(dir, 'ART2002_1700000001.json'), JSON.stringify({ ...twin, timestamp: 1700000001 }))
    await app.goto('/credits')
    await app.goto('/favorites')
    const twins = async () => (await authors()).filter((a) => a === 'Twin').length
    await waitFor(async () => (await twins()) === 2, 'both copies')

    const card = await cardOf('Twin')
    await app.session.hover(card)
    await new Promise((r) => setTimeout(r, 400))
    await app.session.click(
      await app.session.findByXPath(
        `(//article[@data-testid="favorite-card"][.//p[normalize-space()="Twin"]])[1]//button[@data-testid="remove-favorite"]`,
      ),
    )
    await waitFor(
      () =>
        app.session.execute<boolean>(
          `return [...document.querySelectorAll(".toast")].some((t) => t.innerText.trim() === "Removed from favorites")`,
        ),
      'the toast',
    )
    await waitFor(async () => (await twins()) === 1, 'one copy left')
    // The page shows what is stored, nothing more and nothing less.
    await new Promise((r) => setTimeout(r, 500))
    expect(await twins()).toBe(1)
    const stored = fs
      .readdirSync(dir)
      .filter((name) => fs.readFileSync(path.join(dir, name), 'utf8').includes('FACE-TWIN'))
    expect(stored).toHaveLength(1)
    expect((await authors()).sort()).toEqual(['Lin Yue', 'Mo Chen', 'Twin'])
  })

  it('exports every favorite to a chosen file and brings them back after the folder is lost', async () => {
    const dir = path.join(app.dataDir, 'saved_faces')
    const before = (await authors()).sort()
    const backup = path.join(app.home, 'backup', 'mine.json')
    fs.mkdirSync(path.dirname(backup), { recursive: true })

    await app.clickTestId('export-favorites')
    await answerFileDialog('Save', backup)
    await waitFor(() => fs.existsSync(backup), 'the backup file')
    const document = JSON.parse(fs.readFileSync(backup, 'utf8')) as { favorites: unknown[] }
    expect(document).toMatchObject({ format: 'vexra-favorites', version: 1 })
    expect(document.favorites).toHaveLength(before.length)

    fs.rmSync(dir, { recursive: true, force: true })
    await app.goto('/credits')
    await app.goto('/favorites')
    await app.find('[data-testid="favorites-empty"]')

    await app.clickTestId('import-favorites')
    await answerFileDialog('Open', backup)
    await waitFor(
      async () => (await app.textOf('body')).includes(`Imported ${before.length} favorites (0 already saved)`),
      "the import's toast",
    )
    await waitFor(async () => (await authors()).sort().join() === before.join(), 'the cards again')
    expect(fs.readdirSync(dir)).toHaveLength(before.length)
  })
})
