// The Face Fetcher in the real window against the substitute game services:
// typed codes, QR pictures, the face data on the clipboard, and its toasts.
import { execFileSync, spawn } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest'
import { RunningApp } from '../support/app'
import { stop, waitFor } from '../support/processes'

const CODE = 'ARTIGMoUrmF2mnTontBamt'

describe('the Face Fetcher', () => {
  let app: RunningApp
  let input: string
  beforeAll(async () => {
    app = await RunningApp.launch()
    await app.goto('/fetcher')
    input = await app.find('input[placeholder="ex: IGMoUrmF2mnTontBamt"]')
  })
  afterAll(async () => {
    await app?.close()
  })

  const errorBox = () => app.textOf('[data-testid="fetch-error"]')
  const dropMessage = () => app.textOf('[data-testid="drop-message"]')
  const setCode = async (text: string) => {
    await app.session.clear(input)
    if (text) await app.session.type(input, text)
  }
  const qrPicture = (text: string) => {
    const file = path.join(app.home, `qr-${Date.now()}.png`)
    execFileSync('qrencode', ['-o', file, '-s', '6', text])
    return file
  }
  // A drop as the web view delivers it: a drop event whose data carries the file.
  const drop = (name: string, type: string, bytes: Buffer) =>
    app.session.execute(
      `const bytes = Uint8Array.from(atob(arguments[2]), (c) => c.charCodeAt(0));
       const data = new DataTransfer();
       data.items.add(new File([bytes], arguments[0], { type: arguments[1] }));
       const zone = document.querySelector('[data-testid="drop-zone"]');
       zone.dispatchEvent(new DragEvent("dragover", { dataTransfer: data, bubbles: true, cancelable: true }));
       zone.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));`,
      name,
      type,
      bytes.toString('base64'),
    )

  // What a screenshot tool leaves on the clipboard: xclip offers it until it is stopped.
  const offerOnClipboard = async (type: string, file: string) => {
    const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', file], {
      env: { ...process.env, DISPLAY: inject('display') },
      stdio: 'ignore',
    })
    const targets = () =>
      execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], {
        env: { ...process.env, DISPLAY: inject('display') },
      }).toString()
    await waitFor(() => targets().includes(type), 'xclip to own the clipboard')
    return owner
  }

  it('pastes a QR screenshot with Ctrl+V, and a copied code with the Paste button, and fetches at once', async () => {
    await setCode('')
    const picture = await offerOnClipboard('image/png', qrPicture(CODE))
    try {
      await app.session.execute('document.activeElement?.blur()')
      await app.session.chord('\uE009', 'v')
      await waitFor(async () => (await app.session.property(input, 'value')) === CODE, 'the field to fill')
      await app.find('[data-testid="author-card"]')
    } finally {
      await stop(picture)
    }

    const text = path.join(app.home, 'code.txt')
    fs.writeFileSync(text, 'ARTpasted0001')
    const words = await offerOnClipboard('UTF8_STRING', text)
    try {
      await app.clickTestId('paste-button')
      await waitFor(async () => (await app.session.property(input, 'value')) === 'ARTpasted0001', 'the field')
      const plan = (await app.invoke('fetch_plan', { planId: 'ARTpasted0001' })).value as Record<string, unknown>
      const faceCode = (JSON.parse(plan.view_data as string) as { face_data: string }).face_data
      await waitFor(
        async () => (await app.session.property(await app.find('textarea'), 'value')) === faceCode,
        "the pasted code's face data",
      )
    } finally {
      await stop(words)
    }
  })

  // A small PNG whose header announces 40,000 x 40,000 pixels: refused from
  // the header alone, with the window answering all the while.
  const pictureAnnouncing = (width: number, height: number) => {
    const png = fs.readFileSync(qrPicture(CODE))
    png.writeUInt32BE(width, 16)
    png.writeUInt32BE(height, 20)
    let crc = 0xffffffff
    for (const byte of png.subarray(12, 29)) {
      crc ^= byte
      for (let bit = 0; bit < 8; bit++) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1
    }
    png.writeUInt32BE((crc ^ 0xffffffff) >>> 0, 29)
    const file = path.join(app.home, 'announcing.png')
    fs.writeFileSync(file, png)
    return file
  }

  it('refuses a clipboard picture announcing billions of pixels from its header', async () => {
    // Typed, so that the page's own field holds it: a refused picture leaves it.
    await setCode('ARTbefore')
    const picture = await offerOnClipboard('image/png', pictureAnnouncing(40_000, 40_000))
    try {
      await app.clickTestId('paste-button')
      await waitFor(
        async () => (await dropMessage()).includes('the picture on the clipboard is too large'),
        'the refusal',
      )
      expect(await dropMessage()).toContain('40000 × 40000 pixels')
      expect(await app.session.property(input, 'value')).toBe('ARTbefore')
    } finally {
      await stop(picture)
    }
  })

  it('refuses 20 MB of text on the clipboard without taking it, and keeps the typed code', async () => {
    await setCode('ARTbefore')
    const text = path.join(app.home, 'huge.txt')
    fs.writeFileSync(text, Buffer.alloc(20_000_000, 'a'))
    const words = await offerOnClipboard('UTF8_STRING', text)
    try {
      await app.clickTestId('paste-button')
      await waitFor(
        async () => (await dropMessage()).includes('the text on the clipboard is longer than 65536 bytes'),
        'the refusal',
      )
      expect(await app.session.property(input, 'value')).toBe('ARTbefore')
    } finally {
      await stop(words)
      fs.rmSync(text)
    }
  })

  it('asks for a code before sending anything', async () => {
    await setCode('   ')
    await app.clickTestId('fetch-button')
    await waitFor(async () => (await errorBox()) === 'Please enter a face plan code.', 'the hint')
  })

  it('fetches a face by its ART code, shows its author and copies the face code', async () => {
    const plan = (await app.invoke('fetch_plan', { planId: CODE })).value as Record<string, unknown>
    const faceCode = (JSON.parse(plan.view_data as string) as { face_data: string }).face_data
    await setCode(CODE)
    await app.session.type(input, '\uE007')
    const card = await app.find('[data-testid="author-card"]')
    await waitFor(async () => (await app.session.text(card)).includes(plan.name as string), "the author's name")
    expect(await app.session.property(await app.find('textarea'), 'value')).toBe(faceCode)
    expect(await errorBox()).toBe('')

    await app.clickTestId('copy-face-code')
    await waitFor(() => app.textOf('.toast').then((t) => t === 'Copied face code to clipboard!'), 'the toast')
    const clipboard = execFileSync('xclip', ['-o', '-selection', 'clipboard'], {
      env: { ...process.env, DISPLAY: inject('display') },
    }).toString()
    expect(clipboard).toBe(faceCode)
  })

  it('stacks toasts newest last and lets them go in the order they came', async () => {
    await waitFor(async () => (await app.session.findAll('.toast')).length === 0, 'earlier toasts to go', 6000)
    for (let i = 0; i < 3; i++) {
      // Clicked from the page: the growing stack may cover the button.
      await app.session.execute(`document.querySelector('[data-testid="copy-face-code"]').click()`)
      await waitFor(async () => (await app.session.findAll('.toast')).length === i + 1, `toast ${i + 1}`)
      await app.session.execute(`document.querySelectorAll(".toast")[arguments[0]].dataset.order = arguments[0]`, i)
      // A second apart, so each one's departure can be seen on its own.
      await new Promise((r) => setTimeout(r, 1000))
    }
    const order = () =>
      app.session.execute<string[]>(`return [...document.querySelectorAll(".toast")].map((t) => t.dataset.order)`)
    expect(await order()).toEqual(['0', '1', '2'])
    await waitFor(async () => (await order()).length < 3, 'the first toast to go', 3000)
    expect(await order()).toEqual(['1', '2'])
    await waitFor(async () => (await order()).length === 0, 'every toast to go', 5000)
  })

  it("shows the service's failure in the error box and drops the previous result", async () => {
    await setCode('demo-html')
    await app.clickTestId('fetch-button')
    await waitFor(async () => (await errorBox()).startsWith('Network error: '), 'the error box')
    expect(await app.session.findAll('[data-testid="author-card"]')).toHaveLength(0)
  })

  it("says what failed in a sentence and keeps the parser's words in the log", async () => {
    // An HTML page where a face file belongs: decoded by the native side.
    await setCode('demo-html')
    await app.clickTestId('fetch-button')
    await waitFor(async () => (await errorBox()) !== '', 'the error box')
    expect(await errorBox()).toBe(
      'Network error: the face-file host answered with something that is not a face file (the details are in the log)',
    )
    // Face data that is not JSON: decoded by the page.
    await setCode('ARTdemo-badview')
    await app.clickTestId('fetch-button')
    await waitFor(async () => (await errorBox()).includes('not a face plan'), 'the error box')
    expect(await errorBox()).toBe(
      'Error: The face-plan service answered with something that is not a face plan (the details are in the log)',
    )
    await waitFor(
      () => fs.existsSync(app.logFile) && fs.readFileSync(app.logFile, 'utf8').includes('the face plan is not JSON'),
      "the page's note in the log",
    )
    const log = fs.readFileSync(app.logFile, 'utf8')
    expect(log).toMatch(/Failed to parse face file response for demo-html: .*parse error at line 1, column 1/)
    expect(log).toMatch(
      /\[Zyphor_lib::commands::log\]\[WARN\] Page: Face Fetcher: the face plan is not JSON: SyntaxError: /,
    )
  })

  it('reads the code from a picked QR picture without fetching by itself', async () => {
    await app.session.type(await app.session.find('[data-testid="file-input"]'), qrPicture('face_url: 1a2b3c'))
    await waitFor(async () => (await app.session.property(input, 'value')) === 'face_url: 1a2b3c', 'the field to fill')
    expect(await errorBox()).toBe('')
    expect(await app.session.findAll('[data-testid="author-card"]')).toHaveLength(0)
    await app.clickTestId('fetch-button')
    await app.find('[data-testid="author-card"]')
  })

  it('reads a dropped QR picture, and says what is wrong with other drops', async () => {
    await drop('share.png', 'image/png', fs.readFileSync(qrPicture('ART12345')))
    await waitFor(async () => (await app.session.property(input, 'value')) === 'ART12345', 'the field to fill')

    await drop('notes.txt', 'text/plain', Buffer.from('not a picture'))
    await waitFor(async () => (await dropMessage()) === 'Please upload an image file', 'the drop message')

    const blank = path.join(app.home, 'blank.png')
    execFileSync('qrencode', ['-o', blank, '-s', '1', 'x'])
    const pixel = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
      'base64',
    )
    await drop('pixel.png', 'image/png', pixel)
    await waitFor(async () => (await dropMessage()) === 'No QR code found in image', 'the drop message')
    expect(await app.session.property(input, 'value')).toBe('ART12345')
  })
})
