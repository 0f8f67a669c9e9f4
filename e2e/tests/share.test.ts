// Share cards from the window: the clipboard receives the card as a picture.
import { execFileSync } from 'node:child_process'
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest'
import { RunningApp } from '../support/app'

describe('share cards', () => {
  let app: RunningApp
  beforeAll(async () => {
    app = await RunningApp.launch()
  })
  afterAll(async () => {
    await app?.close()
  })

  it("puts the card on the clipboard as a picture of the card's own size", async () => {
    const pictureUrl = `${inject('servicesUrl')}/pictures/face/7.png`
    const preview = await app.invoke('generate_share_image', { planId: 'ART777', name: 'x', pictureUrl })
    expect(preview.ok).toBe(true)
    const card = Buffer.from((preview.value as string).replace('data:image/png;base64,', ''), 'base64')
    const width = card.readUInt32BE(16)
    const height = card.readUInt32BE(20)

    expect(await app.invoke('copy_share_image', { planId: 'ART777', name: 'x', pictureUrl })).toEqual({
      ok: true,
      value: null,
    })
    const env = { ...process.env, DISPLAY: inject('display') }
    const targets = execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], {
      env,
    }).toString()
    expect(targets).toContain('image/png')
    const pasted = execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'image/png'], { env })
    expect([pasted.readUInt32BE(16), pasted.readUInt32BE(20)]).toEqual([width, height])
  })

  it("fails both exports with the picture host's status and changes nothing", async () => {
    const pictureUrl = `${inject('servicesUrl')}/pictures/status/404`
    for (const command of ['copy_share_image', 'generate_share_image']) {
      expect(await app.invoke(command, { planId: 'ART777', name: 'x', pictureUrl })).toEqual({
        ok: false,
        error: 'General application error: Image download failed with HTTP 404 Not Found',
      })
    }
  })
})
