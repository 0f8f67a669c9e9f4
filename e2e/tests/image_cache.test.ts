// The image cache that the Settings page promises, in the real window: its
// size beside the limit, Clear Cache with its question and its answer, and a
// favorite whose picture comes back after the cache was cleared. Pictures are
// served from a loopback server of the test's own.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import http from 'node:http'
import type { AddressInfo } from 'node:net'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest'
import { RunningApp } from '../support/app'
import { freePort, waitFor } from '../support/processes'

function xdotool(...args: string[]): string {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: inject('display') } }).toString()
}

describe('the image cache', () => {
  let app: RunningApp
  let server: http.Server
  let remote = ''
  let requests = 0

  beforeAll(async () => {
    const png = execFileSync('qrencode', ['-o', '-', '-s', '8', 'ART3003'])
    server = http.createServer((_, response) => {
      requests++
      response.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': png.length })
      response.end(png)
    })
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
    remote = `http://127.0.0.1:${(server.address() as AddressInfo).port}/faces/3003.png`
    const closed = `http://127.0.0.1:${await freePort()}`
    app = await RunningApp.launch({
      env: {
        ZYPHOR_FACE_PLAN_URL: closed,
        ZYPHOR_FACE_FILE_URL: closed,
        ZYPHOR_COMMUNITY_URL: closed,
        ZYPHOR_PLAYER_URL: closed,
      },
    })
  })
  afterAll(async () => {
    await app?.close()
    server?.close()
  })

  const cache = () => path.join(app.dataDir, 'image_cache')
  const pictures = () => (fs.existsSync(cache()) ? fs.readdirSync(cache()).filter((n) => n.endsWith('.jpg')) : [])
  const favoritePictureWidth = () =>
    app.session.execute<number>(
      `const img = document.querySelector('[data-testid="favorite-picture"]');
       return img && img.complete ? img.naturalWidth : 0`,
    )

  it("shows a favorite's picture from the cache", async () => {
    const cached = await app.invoke('download_and_cache_image', { url: remote })
    expect(cached.ok).toBe(true)
    // Kept as the Community Faces page keeps it: the local copy and where it came from.
    const saved = await app.invoke('save_favorite', {
      metadata: {
        plan_id: 'ART3003',
        author_name: 'Su Wan',
        face_code: 'FACE-SU',
        image_url: 'asset://localhost/' + encodeURIComponent(cached.value as string),
        remote_image_url: remote,
      },
    })
    expect(saved.ok).toBe(true)
    await app.goto('/favorites')
    await waitFor(async () => (await favoritePictureWidth()) > 0, "the favorite's picture")
    expect(requests).toBe(1)
  })

  it("shows the cache's size, asks before clearing it and says what was freed", async () => {
    // Two more pictures of 100 KiB each beside the favorite's.
    for (const name of ['11.jpg', '22.jpg']) fs.writeFileSync(path.join(cache(), name), Buffer.alloc(100 * 1024, 1))
    fs.writeFileSync(path.join(cache(), 'notes.txt'), 'not a picture of the cache')
    const held = pictures().reduce((sum, name) => sum + fs.statSync(path.join(cache(), name)).size, 0)
    const mb = (held / 1024 / 1024).toFixed(1)

    await app.goto('/settings')
    await waitFor(async () => (await app.textOf('[data-testid="cache-usage"]')) === `${mb} MB used`, 'the size')
    await app.clickTestId('clear-cache')
    await waitFor(
      async () => (await app.textOf('[data-testid="clear-cache-question"]')) === `Delete 3 cached pictures (${mb} MB)?`,
      'the question',
    )
    // Nothing goes before the answer.
    expect(pictures()).toHaveLength(3)

    await app.clickTestId('confirm-clear-cache')
    await waitFor(
      async () =>
        (await app.textOf('[data-testid="clear-cache-message"]')) === `Freed ${mb} MB (3 cached pictures deleted).`,
      'the answer',
    )
    expect(pictures()).toEqual([])
    expect(fs.existsSync(path.join(cache(), 'notes.txt'))).toBe(true)
    expect(fs.readdirSync(path.join(app.dataDir, 'saved_faces'))).toHaveLength(1)
    await waitFor(async () => (await app.textOf('[data-testid="cache-usage"]')) === '0 MB used', 'the new size')
  })

  it("fetches a favorite's picture again after the cache was cleared", async () => {
    await app.goto('/favorites')
    await waitFor(() => Promise.resolve(pictures().length === 1), 'the picture back in the cache')
    expect(requests).toBe(2)
    await waitFor(async () => (await favoritePictureWidth()) > 0, "the favorite's picture")

    // A fresh start shows it from the cache again, without a download.
    await app.session.execute('location.reload()')
    await app.waitForShell()
    await app.goto('/favorites')
    await waitFor(async () => (await favoritePictureWidth()) > 0, 'the picture after a restart of the page')
    expect(requests).toBe(2)
  })

  it('puts Save before the keyboard shortcuts, in view at 1280 × 800 and up', async () => {
    const id = xdotool('search', '--onlyvisible', '--class', 'zyphor').trim().split('\n')[0]
    await app.goto('/settings')
    await app.find('[data-testid="save-settings"]')
    const place = () =>
      app.session.execute<{ saveBottom: number; shortcutsTop: number; height: number }>(
        `const save = document.querySelector('[data-testid="save-settings"]').getBoundingClientRect();
         const shortcuts = document.querySelector('[data-testid="keyboard-shortcuts"]').getBoundingClientRect();
         return { saveBottom: save.bottom, shortcutsTop: shortcuts.top, height: innerHeight };`,
      )
    for (const [width, height] of [
      [1280, 800],
      [1920, 1080],
      [800, 600],
    ] as const) {
      xdotool('windowsize', id, String(width), String(height))
      await waitFor(async () => (await app.session.windowRect()).width === width, `${width} × ${height}`)
      await new Promise((r) => setTimeout(r, 300))
      const { saveBottom, shortcutsTop, height: shown } = await place()
      expect(saveBottom, `Save above the shortcuts at ${width} × ${height}`).toBeLessThan(shortcutsTop)
      if (width >= 1280) expect(saveBottom, `Save in view at ${width} × ${height}`).toBeLessThanOrEqual(shown)
    }
  })
})
